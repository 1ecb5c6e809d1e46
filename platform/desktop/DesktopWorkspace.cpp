#include "platform/desktop/DesktopWorkspace.h"

#include "platform/desktop/DesktopSignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <memory>
#include <utility>

namespace stashwick {

namespace {

constexpr int kQueryTimeLimitMs = 5000;
QStringList defaultProgramQuery(const QString &mimeType)
{
    return {QStringLiteral("query"), QStringLiteral("default"), mimeType};
}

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
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), defaultProgramQuery(kMailLinks));
    if (!query.waitForFinished(kQueryTimeLimitMs))
        return false;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

void DesktopWorkspace::askForDefaultProgram(QObject *context, const QString &mimeType,
                                            std::function<void(DefaultProgram)> answer)
{
    auto *query = new QProcess(context);
    auto answered = std::make_shared<bool>(false);
    const auto reply = [query, answered, answer = std::move(answer)](DefaultProgram program) {
        if (std::exchange(*answered, true))
            return;
        query->kill();
        query->deleteLater();
        answer(program);
    };
    QObject::connect(query, &QProcess::finished, query, [query, reply] {
        reply(query->readAllStandardOutput().trimmed().isEmpty() ? DefaultProgram::NotNamed : DefaultProgram::Named);
    });
    QObject::connect(query, &QProcess::errorOccurred, query, [reply](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            reply(DefaultProgram::CannotAsk);
    });
    QTimer::singleShot(kQueryTimeLimitMs, query, [reply] { reply(DefaultProgram::Named); });
    query->start(QStringLiteral("xdg-mime"), defaultProgramQuery(mimeType));
}

} // namespace stashwick
