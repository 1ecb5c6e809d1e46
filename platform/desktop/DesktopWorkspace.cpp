#include "platform/desktop/DesktopWorkspace.h"

#include "platform/desktop/DesktopSignals.h"

#include <QDBusConnection>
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

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kQueryTimeLimit = 5000ms;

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

// How a desktop tool run by runDesktopTool() ended: what it wrote, when it exited in time.
struct ToolEnd {
    enum class Way { Exited, NotStarted, TimedOut } way;
    QByteArray output;
};

enum class ToolOutput { Read, Discarded };

// Runs one of the desktop's tools without waiting for it. `ended` is called once, on this
// thread, when the tool exits, cannot start, or is still running at the time limit (it is then
// stopped), unless `context` goes first. A tool that starts a program, such as the opener, hands
// its output on to it: that output must be discarded, not read, for a pipe closed when the tool
// ends would end the program at its first line of log.
void runDesktopTool(QObject *context, const QString &program, const QStringList &arguments,
                    std::chrono::milliseconds timeLimit, ToolOutput output, std::function<void(ToolEnd)> ended)
{
    auto *tool = new QProcess(context);
    tool->setStandardInputFile(QProcess::nullDevice());
    tool->setStandardErrorFile(QProcess::nullDevice());
    if (output == ToolOutput::Discarded)
        tool->setStandardOutputFile(QProcess::nullDevice());
    auto answered = std::make_shared<bool>(false);
    const auto end = [tool, answered, ended = std::move(ended)](ToolEnd how) {
        if (std::exchange(*answered, true))
            return;
        // One past its time limit goes once it is stopped.
        if (tool->state() == QProcess::NotRunning) {
            tool->deleteLater();
        } else {
            QObject::connect(tool, &QProcess::finished, tool, &QObject::deleteLater);
            tool->kill();
        }
        ended(std::move(how));
    };
    QObject::connect(tool, &QProcess::finished, tool, [tool, output, end] {
        end({ToolEnd::Way::Exited, output == ToolOutput::Read ? tool->readAllStandardOutput() : QByteArray()});
    });
    QObject::connect(tool, &QProcess::errorOccurred, tool, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end({ToolEnd::Way::NotStarted, {}});
    });
    QTimer::singleShot(timeLimit, tool, [end] { end({ToolEnd::Way::TimedOut, {}}); });
    tool->start(program, arguments);
}

} // namespace

DesktopWorkspace::DesktopWorkspace(QDBusConnection bus, RevealTimeLimits timeLimits)
    : m_bus(std::move(bus)), m_revealTimeLimits(timeLimits), m_signals(std::make_unique<DesktopSignals>())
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

void DesktopWorkspace::reveal(const QString &path, std::function<void()> unconfirmed)
{
    const QDBusPendingCall shown = m_bus.asyncCall(showItemsCall(path), int(m_revealTimeLimits.fileManager.count()));
    auto *watcher = new QDBusPendingCallWatcher(shown, &m_inFlight);
    // No file manager service, or one that failed or kept silent: the desktop's opener shows the
    // folder. It never says whether anything came up (it may hand the folder to that same silent
    // file manager, or to nothing), so the user learns where the file is once it has had its time.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, path, unconfirmed = std::move(unconfirmed)](QDBusPendingCallWatcher *answered) {
                         answered->deleteLater();
                         if (answered->isError())
                             runDesktopTool(&m_inFlight, QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()},
                                            m_revealTimeLimits.opener, ToolOutput::Discarded,
                                            [unconfirmed](const ToolEnd &) { unconfirmed(); });
                     });
}

void DesktopWorkspace::askForDefaultProgram(QObject *context, const QString &mimeType,
                                            std::function<void(DefaultProgram)> answer)
{
    runDesktopTool(context, QStringLiteral("xdg-mime"), defaultProgramQuery(mimeType), kQueryTimeLimit,
                   ToolOutput::Read, [answer = std::move(answer)](const ToolEnd &end) {
                       switch (end.way) {
                       case ToolEnd::Way::Exited:
                           answer(end.output.trimmed().isEmpty() ? DefaultProgram::NotNamed : DefaultProgram::Named);
                           return;
                       case ToolEnd::Way::NotStarted: answer(DefaultProgram::CannotAsk); return;
                       case ToolEnd::Way::TimedOut: answer(DefaultProgram::Named); return;
                       }
                   });
}

} // namespace stashwick
