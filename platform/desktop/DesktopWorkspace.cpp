#include "platform/desktop/DesktopWorkspace.h"

#include "platform/desktop/DesktopSignals.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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

QDBusMessage showItemsCall(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    return call;
}

// The file manager was there but gave no answer within the time limit.
bool keptSilent(const QDBusError &error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

} // namespace

DesktopWorkspace::DesktopWorkspace(QDBusConnection bus, std::chrono::milliseconds fileManagerTimeLimit)
    : m_bus(std::move(bus)), m_fileManagerTimeLimit(fileManagerTimeLimit), m_signals(std::make_unique<DesktopSignals>())
{
}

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
    return QDesktopServices::openUrl(address);
}

void DesktopWorkspace::openMail(const QUrl &address, std::function<void()> noMailProgram)
{
    askForDefaultProgram(&m_inFlight, kMailLinks,
                         [address, noMailProgram = std::move(noMailProgram)](DefaultProgram program) {
                             if (program == DefaultProgram::NotNamed || !QDesktopServices::openUrl(address))
                                 noMailProgram();
                         });
}

void DesktopWorkspace::reveal(const QString &path, std::function<void()> unanswered)
{
    const QDBusPendingCall shown = m_bus.asyncCall(showItemsCall(path), int(m_fileManagerTimeLimit.count()));
    auto *watcher = new QDBusPendingCallWatcher(shown, &m_inFlight);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path, unanswered = std::move(unanswered)](QDBusPendingCallWatcher *answered) {
                         answered->deleteLater();
                         if (!answered->isError())
                             return;
                         // No file manager service, or one that failed or kept silent: the
                         // desktop's opener shows the folder. A silent one may well be what the
                         // opener hands the folder to, and the opener never says whether
                         // anything came up: the user learns where the file is.
                         const bool opened =
                             QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
                         if (!opened || keptSilent(answered->error()))
                             unanswered();
                     });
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
