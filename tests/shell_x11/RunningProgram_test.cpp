#include "core/ShareInbox.h"
#include "platform/PreferencesStore.h"
#include "platform/instance/InstanceChannel.h"
#include "tests/shell_x11/ProgramUnderTest.h"
#include "tests/shell_x11/X11Display.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <string>

namespace stashwick::test {
namespace {

// A whole program starting (its libraries, fonts, first windows) can take tens of seconds on a
// machine running a full test suite on two cores; the guard is only there to end a hang.
constexpr int kProgramStartGuardMs = 90'000;

// The state letter of a process (R, S, Z, ...), none once it is gone.
std::optional<char> stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A process that ends between the open and the read leaves nothing to read.
    const QByteArray line = stat.readAll();
    const qsizetype at = line.lastIndexOf(')') + 2;
    if (at < 2 || at >= line.size())
        return std::nullopt;
    return line.at(at);
}

// Whether the process has ended (gone, or a zombie nobody has reaped yet).
bool hasEnded(qint64 pid)
{
    const std::optional<char> state = stateOf(pid);
    return !state || *state == 'Z';
}

// The processes running `program` with `home` for their home folder.
QList<qint64> copiesOf(const QString &program, const QString &home)
{
    QList<qint64> pids;
    const QByteArray homeEntry = "HOME=" + home.toUtf8();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != program)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(homeEntry))
            pids << pid;
    }
    return pids;
}

// What a process is doing, for a test that finds it without a window: its state and where
// in the kernel it waits.
std::string processState(qint64 pid)
{
    const std::optional<char> state = stateOf(pid);
    if (!state)
        return "gone";
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    const QByteArray waits = wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray("?");
    return "state " + std::string(1, *state) + ", waiting in " + waits.toStdString();
}

// The program (built or installed) on the test's X display, as tools/run-app.sh starts it,
// with its own home, data and runtime folders. With no tray host on a bare X server, it shows
// its panel as a window of its own.
class RunningProgram : public ::testing::Test {
protected:
    RunningProgram()
    {
        QDir().mkpath(dir.filePath("runtime"));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("HOME", dir.path());
        m_environment.insert("XDG_DATA_HOME", dir.filePath("data"));
        m_environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        m_environment.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
        m_environment.remove("QT_QPA_PLATFORM");
    }
    ~RunningProgram() override
    {
        m_program.kill();
        m_program.waitForFinished(10000);
        // A copy the share command started is no child of ours: it goes by its process id.
        if (m_startedElsewhere) {
            ::kill(pid_t(*m_startedElsewhere), SIGKILL);
            waitUntil([&] { return hasEnded(*m_startedElsewhere); });
        }
    }
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display: the program is tested under Xvfb (package xvfb); this run had none";
    }

    void start()
    {
        m_program.setProcessEnvironment(m_environment);
        m_program.start(appProgram(), {});
        ASSERT_TRUE(m_program.waitForStarted(30000)) << appProgram().toStdString();
    }
    int share(const QString &link)
    {
        QProcess command;
        command.setProcessEnvironment(m_environment);
        command.start(shareProgram(), {link});
        return command.waitForFinished(30000) ? command.exitCode() : -1;
    }
    // A second start of the program: its exit code, or -1 when it did not end.
    int startAgain()
    {
        QProcess second;
        second.setProcessEnvironment(m_environment);
        second.start(appProgram(), {});
        return second.waitForFinished(30000) && second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }
    // Asks the program to look at its share inbox: a request that moves no window.
    bool answers() const
    {
        return InstanceChannel::send(
            InstanceChannel::socketPath(InstanceChannel::instanceFolder(dir.filePath("runtime"), appFolder())),
            InstanceChannel::Request::TakeSharedLinks);
    }
    bool listens() const
    {
        return waitUntil([&] { return m_program.state() == QProcess::Running && answers(); }, kProgramStartGuardMs);
    }
    bool showsWindow(qint64 pid) const
    {
        return waitUntil([&] { return !display.viewableWindowsOf(pid).isEmpty(); }, kProgramStartGuardMs);
    }
    QString appFolder() const { return dir.filePath("data/Stashwick"); }
    // The copies of `program` this test's commands started, each with what it is doing; a
    // copy found without a window is ended with the test.
    std::string startedCopies(const QString &program)
    {
        const QList<qint64> copies = copiesOf(program, dir.path());
        if (copies.isEmpty())
            return "no copy is running: it ended, or never started";
        std::string described;
        for (const qint64 pid : copies) {
            described += "copy " + std::to_string(pid) + ": " + processState(pid) + "; ";
            m_startedElsewhere = pid;
        }
        return described;
    }
    void acceptTerms() const
    {
        PreferencesStore(appFolder() + "/preferences.json").setNumber("terms.acceptedAt", 789000000.0);
    }

    TempDir dir;
    X11Display display;
    QProcess m_program;
    std::optional<qint64> m_startedElsewhere;

private:
    QProcessEnvironment m_environment;
};

TEST_F(RunningProgram, ShowsItsPanelWindowAndLoadsTheLibraryOnceTheTermsAreAccepted)
{
    acceptTerms();
    start();
    ASSERT_TRUE(listens());
    EXPECT_TRUE(showsWindow(m_program.processId())) << "no tray host: the panel is a window of its own";
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(appFolder() + "/Media").isDir(); })) << "the library was opened";
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

// A window manager lays a window that comes up without the focus under the active one.
// Without a tray the panel window comes up beside the library window: it must end above it
// and whole on the screen, its footer not hidden under the library window.
TEST_F(RunningProgram, UnderAWindowManagerThePanelWindowComesUpWholeAboveTheLibraryWindow)
{
    QProcess manager;
    manager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!manager.waitForStarted(30000))
        GTEST_SKIP() << "openbox (package openbox) did not start: the windows under a window manager are not tested";
    const auto endManager = qScopeGuard([&] {
        manager.terminate();
        manager.waitForFinished(10000);
    });
    ASSERT_TRUE(waitUntil([&] { return display.hasWindowManager(); }));
    acceptTerms();
    start();
    ASSERT_TRUE(listens());
    const qint64 pid = m_program.processId();
    const auto programStack = [&] {
        QList<xcb_window_t> stack;
        for (const xcb_window_t window : display.managedStack())
            if (display.pidOf(window) == pid)
                stack << window;
        return stack;
    };
    ASSERT_TRUE(waitUntil([&] { return programStack().size() == 2; }, kProgramStartGuardMs))
        << "the library window and the panel window";
    // The panel window is the narrow one; the window manager raises the window it activates.
    const auto panelWindow = [&] {
        for (const xcb_window_t window : programStack())
            if (display.placeOf(window).width() == 340)
                return window;
        return xcb_window_t(XCB_NONE);
    };
    EXPECT_TRUE(waitUntil([&] {
        const xcb_window_t panel = panelWindow();
        return display.activeWindow() == panel && programStack().last() == panel;
    })) << "the library window is the active one, over the panel window";
    EXPECT_TRUE(display.rootPlace().contains(display.placeOf(panelWindow())));
}

TEST_F(RunningProgram, ShareCommandHandsTheLinkToTheRunningProgram)
{
    // The terms are not accepted: the program takes the request but loads and saves nothing,
    // so no link is fetched from the internet.
    start();
    ASSERT_TRUE(listens());
    EXPECT_EQ(share("https://example.com/post/1"), 0);
    EXPECT_TRUE(ShareInbox::oldest(appFolder()).has_value());
    EXPECT_EQ(m_program.state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo(appFolder() + "/Media").exists());
}

TEST_F(RunningProgram, SecondStartHandsOverAndBringsTheFirstForward)
{
    acceptTerms();
    start();
    ASSERT_TRUE(listens());
    ASSERT_TRUE(showsWindow(m_program.processId()));
    // Over the panel, for as long as it takes the program to finish raising it at launch.
    const xcb_window_t cover = display.mapWindowOnTop();
    ASSERT_TRUE(waitUntil([&] {
        display.raise(cover);
        return !display.hasWindowAbove(m_program.processId(), cover);
    }));

    EXPECT_EQ(startAgain(), 0) << "the second start ends at once, handing over";
    EXPECT_TRUE(waitUntil([&] { return display.hasWindowAbove(m_program.processId(), cover); }))
        << "the first copy's panel came above the window laid over it";
    EXPECT_EQ(m_program.state(), QProcess::Running);
    EXPECT_TRUE(answers()) << "the first copy still holds the channel";
}

TEST_F(RunningProgram, ShareCommandStartsTheProgramBesideItWhenNoneIsRunning)
{
    EXPECT_EQ(share("https://example.com/post/2"), 0);
    EXPECT_TRUE(ShareInbox::oldest(appFolder()).has_value());
    // The copy it started is found by its window; it must be the program beside the command.
    const QString expected = QFileInfo(appProgram()).canonicalFilePath();
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const X11Display::TopLevel &window : display.topLevels()) {
                if (window.viewable && window.pid > 0 &&
                    QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(window.pid)) == expected) {
                    m_startedElsewhere = window.pid;
                    return true;
                }
            }
            return false;
        },
        kProgramStartGuardMs))
        << "no window of " << expected.toStdString() << "; " << startedCopies(expected);
    EXPECT_TRUE(waitUntil([&] { return answers(); }, kProgramStartGuardMs));
}

} // namespace
} // namespace stashwick::test
