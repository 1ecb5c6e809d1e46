#include "platform/FileSystem.h"
#include "platform/instance/InstanceChannel.h"
#include "tests/shell/ProgramEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

namespace stashwick {
namespace {

using test::waitUntil;

// The built program, run with its own home, data and runtime folders.
class TwoProcesses : public ::testing::Test {
protected:
    ~TwoProcesses() override
    {
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    QProcess &start()
    {
        auto &process = m_processes.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(test::programEnvironment(dir));
        process->start(QStringLiteral(STASHWICK_APP_PROGRAM), {});
        return *process;
    }

    // The copy is up once it answers a request; an exited process never will. Its socket
    // takes connections earlier, while the copy still holds the turn that starts take: one
    // stopped then would hold up the next start instead of leaving it unanswered.
    bool answers(const QProcess &process) const
    {
        return waitUntil([&] {
            return process.state() != QProcess::NotRunning &&
                   InstanceChannel::send(socketPath(), InstanceChannel::Request::TakeSharedLinks);
        });
    }

    QString socketPath() const
    {
        return InstanceChannel::socketPath(
            InstanceChannel::instanceFolder(dir.filePath("runtime"), dir.filePath("data/Stashwick")));
    }

    // What the share command and a second start say of a copy they cannot hand over to.
    struct Telling {
        int shareExitCode;
        const char *shareSays;
        const char *startSays;
        const char *neitherSays;
    };

    // The share command and a second start say why they could not hand over, and end with a
    // failure (the start once its alert, which waits, is answered), rather than report the link
    // taken or the start handed over, or wait on for ever.
    void bothSay(const Telling &telling)
    {
        QProcess share;
        share.setProcessEnvironment(test::programEnvironment(dir));
        share.start(QStringLiteral(STASHWICK_SHARE_PROGRAM), {"https://example.com/post/1"});
        ASSERT_TRUE(share.waitForFinished(30000)) << "the share command waits on";
        EXPECT_EQ(share.exitCode(), telling.shareExitCode);
        const QString said = QString::fromUtf8(share.readAllStandardError());
        EXPECT_TRUE(said.contains(QLatin1String(telling.shareSays))) << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String(telling.neitherSays))) << said.toStdString();

        // The second start says so on its error output too, and then in an alert that waits.
        QProcess &second = start();
        QString alert;
        EXPECT_TRUE(waitUntil([&] {
            alert += QString::fromUtf8(second.readAllStandardError());
            return alert.contains(QLatin1String(telling.startSays));
        })) << alert.toStdString();
        EXPECT_FALSE(alert.contains(QLatin1String(telling.neitherSays))) << alert.toStdString();
    }

    static constexpr Telling kDidNotAnswer{4, "Stashwick didn't answer", "already running, but it didn't answer",
                                           "another session"};

    test::TempDir dir;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(TwoProcesses, SecondStartHandsOverAndExits)
{
    QProcess &first = start();
    ASSERT_TRUE(answers(first));
    QProcess &second = start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(TwoProcesses, SocketOfAKilledCopyDoesNotStopTheNextStart)
{
    QProcess &killed = start();
    ASSERT_TRUE(answers(killed));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(socketPath())) << "a killed copy leaves its socket behind";

    QProcess &next = start();
    ASSERT_TRUE(answers(next));
    QProcess &another = start();
    ASSERT_TRUE(another.waitForFinished(30000));
    EXPECT_EQ(another.exitCode(), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
}

// Someone removes the running copy's lock file: the next start still hands over and ends, and
// the running copy keeps its socket.
TEST_F(TwoProcesses, ARemovedLockFileLetsNoSecondCopyRun)
{
    QProcess &first = start();
    ASSERT_TRUE(answers(first));
    ASSERT_TRUE(QFile::remove(dir.filePath("data/Stashwick/.instance-running.lock")));

    QProcess &second = start();
    ASSERT_TRUE(second.waitForFinished(30000)) << "a second copy runs";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(answers(first));
}

// A stopped copy's socket still takes connections into its backlog, and answers none: the share
// command and a second start say that it did not answer, and end with a failure, rather than
// reporting the link taken or the start handed over.
TEST_F(TwoProcesses, AStoppedCopyIsSaidNotToAnswer)
{
    QProcess &first = start();
    ASSERT_TRUE(answers(first));
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);

    bothSay(kDidNotAnswer);
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
}

// Someone removed the running copy's socket: it still runs and shows its windows, but no start
// or share command can reach it until it starts again. Both say so, each in its own words and
// the share command with its own exit code, rather than that it is busy or stopped.
TEST_F(TwoProcesses, ACopyWhoseSocketWasRemovedIsSaidToNeedAStart)
{
    QProcess &first = start();
    ASSERT_TRUE(answers(first));
    ASSERT_TRUE(QFile::remove(socketPath()));

    bothSay({5, "someone removed the socket it is reached through",
             "already running, but this start can't reach it: someone removed the socket", "didn't answer"});
    EXPECT_EQ(first.state(), QProcess::Running);
}

// A start stopped (or hung) inside its own start keeps the turn that starts and the share
// command take, before it listens: both say that Stashwick didn't answer, and end with a
// failure once the turn's time limit has passed, rather than wait for it for ever. The turn is
// held here as such a start holds it; the two cannot tell who holds it.
TEST_F(TwoProcesses, AStartStoppedWithItsTurnIsSaidNotToAnswer)
{
    const QString data = dir.filePath("data/Stashwick");
    QDir().mkpath(data);
    const FileDescriptor stoppedStartsTurn(
        ::open(QFile::encodeName(data + "/.instance-starting.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(stoppedStartsTurn.get(), LOCK_EX | LOCK_NB), 0);

    bothSay(kDidNotAnswer);
    EXPECT_FALSE(QFile::exists(socketPath())) << "the second start runs beside the stopped one";
}

} // namespace
} // namespace stashwick
