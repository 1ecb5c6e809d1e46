#include "platform/desktop/DesktopWorkspace.h"

#include "platform/desktop/DesktopSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace stashwick {

namespace {

constexpr int kQueryTimeLimitMs = 5000;

bool showInFileManager(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kQueryTimeLimitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

DesktopWorkspace::DesktopWorkspace() : m_signals(std::make_unique<DesktopSignals>()) {}

DesktopWorkspace::~DesktopWorkspace() = default;

bool DesktopWorkspace::reducesMotion() const
{
    return m_signals->reducesMotion();
}

void DesktopWorkspace::watchScreens(std::function<void(bool asleep)> handler)
{
    m_signals->setScreenHandler(std::move(handler));
}

bool DesktopWorkspace::openUrl(const QUrl &address)
{
    if (address.scheme() == QLatin1String("mailto") && !hasMailProgram())
        return false;
    return QDesktopServices::openUrl(address);
}

bool DesktopWorkspace::reveal(const QString &path)
{
    return showInFileManager(path) || QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

bool DesktopWorkspace::hasMailProgram()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime,
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForFinished(kQueryTimeLimitMs))
        return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace stashwick
