// The session ends, a service manager stops the program or Ctrl+C is pressed while it is
// still loading the library: SIGTERM, SIGINT and SIGHUP must end it as Quit does, with the load
// stopped rather than awaited, the library file as it was and nothing of a write left behind.
//
// The test keeps the program inside its load for as long as it needs, whatever the machine's
// speed: it holds the library folder's lock as another copy would, and the load, which has
// read the library by then, waits for it before its clean-up. The signal comes while it
// waits, and the program must end with the lock still held: another copy may hold it for
// long, or for ever. The lock goes only once the program has ended, so that a load that had
// gone on would have been seen cleaning up.
#include "model/AppModel.h"
#include "platform/FileSystem.h"
#include "platform/PreferencesStore.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/shell/ProgramEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

namespace stashwick {
namespace {

using test::waitUntil;

QByteArray someLibrary()
{
    LibrarySnapshot library;
    for (const char *identity : {"video:1", "video:2", "video:3"})
        library.items.append(test::makeItem(identity));
    return library.toJson();
}

TEST(QuitSignals, TermOrInterruptDuringALongLoadQuitsCleanlyAndLeavesTheLibraryAsItWas)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        test::TempDir dir;
        const QString root = dir.filePath("data/Stashwick");
        QDir().mkpath(root + "/Media");
        static const QByteArray library = someLibrary();
        {
            QFile file(root + "/library.json");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(library), library.size());
        }
        PreferencesStore(root + "/preferences.json").setNumber(AppModel::kTermsAcceptedKey, 789000000.0);
        // The clean-up after a finished load removes what no item names: this stays only
        // when the load was stopped.
        QFile orphan(root + "/Media/orphan.mp4");
        ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
        orphan.close();

        std::optional<LibraryLock::Held> anotherCopysTurn(LibraryLock(root).hold());
        QProcess program;
        program.setProcessEnvironment(test::programEnvironment(dir));
        program.start(QStringLiteral(STASHWICK_APP_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return test::waitsForTheLock(program.processId(), root); }, 60000))
            << "the load never came to its clean-up";

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000))
            << "signal " << signal << " waited for the other copy";
        anotherCopysTurn.reset();
        // Reported, not checked: how long it takes depends on the machine.
        testing::Test::RecordProperty(signal == SIGTERM  ? "msAfterSigterm"
                                      : signal == SIGINT ? "msAfterSigint"
                                                         : "msAfterSighup",
                                      int(sinceSignal.elapsed()));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "signal " << signal;
        EXPECT_EQ(program.exitCode(), 0) << "signal " << signal;

        EXPECT_TRUE(QFile::exists(root + "/Media/orphan.mp4")) << "the load ran to its end";
        EXPECT_TRUE(test::readAll(root + "/library.json") == library) << "signal " << signal;
        // An interrupted write would leave its hidden temporary file.
        EXPECT_EQ(
            QDir(root).entryList(QDir::Files | QDir::Hidden, QDir::Name).filter(QRegularExpression("^\\..*\\.tmp$")),
            QStringList())
            << "signal " << signal;
        EXPECT_TRUE(test::entries(root + "/Staging").isEmpty());
    }
}

// A copy already runs where this start cannot reach it: the start says so in an alert, before
// the application's own event loop ever runs, and a signal must still end it.
TEST(QuitSignals, EachEndsAStartThatShowsAnAlertBeforeItsEventLoop)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        test::TempDir dir;
        const QString folder = dir.filePath("data/Stashwick");
        QDir().mkpath(folder);
        // The running copy's mark, held by a copy that listens nowhere this start can reach.
        const FileDescriptor running(::open(QFile::encodeName(folder + "/.instance-running.lock").constData(),
                                            O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_EQ(::flock(running.get(), LOCK_EX | LOCK_NB), 0);
        QProcess program;
        program.setProcessEnvironment(test::programEnvironment(dir));
        program.start(QStringLiteral(STASHWICK_APP_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        QByteArray said;
        ASSERT_TRUE(waitUntil(
            [&] {
                said += program.readAllStandardError();
                return said.contains("can't reach it");
            },
            60000))
            << said.toStdString();
        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000))
            << "signal " << signal << " left the alert up";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "signal " << signal;
    }
}

} // namespace
} // namespace stashwick
