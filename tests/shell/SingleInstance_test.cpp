#include "platform/instance/InstanceChannel.h"
#include "tests/shell/ProgramEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

using test::waitUntil;

TEST(InstanceChannel, SecondClaimLosesAndItsRequestArrives)
{
    test::TempDir dir;
    const QString path = InstanceChannel::socketPath(dir.path());
    InstanceChannel first(path);
    ASSERT_TRUE(first.claim());
    QSignalSpy requests(&first, &InstanceChannel::requested);
    InstanceChannel second(path);
    EXPECT_FALSE(second.claim());
    ASSERT_TRUE(InstanceChannel::send(path, InstanceChannel::Request::Activate));
    ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
    EXPECT_EQ(requests[0][0].value<InstanceChannel::Request>(), InstanceChannel::Request::Activate);
}

TEST(InstanceChannel, DropsUnknownOversizedAndUnfinishedRequests)
{
    test::TempDir dir;
    const QString path = InstanceChannel::socketPath(dir.path());
    InstanceChannel running(path);
    ASSERT_TRUE(running.claim());
    QSignalSpy requests(&running, &InstanceChannel::requested);
    const QByteArray cases[] = {"quit\n", QByteArray(4096, 'a') + "activate\n", "activate"};
    for (const QByteArray &bytes : cases) {
        QLocalSocket client;
        client.connectToServer(path);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(bytes);
        client.flush();
        // The copy hangs up on each of them: at once, or when the time limit ends.
        EXPECT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }))
            << bytes.left(16).data();
    }
    EXPECT_EQ(requests.count(), 0);
}

TEST(InstanceChannel, RequestWordsRoundTrip)
{
    for (const auto request : {InstanceChannel::Request::Activate, InstanceChannel::Request::TakeSharedLinks})
        EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(request)), request);
    EXPECT_EQ(InstanceChannel::decode("activate"), std::nullopt);
    EXPECT_EQ(InstanceChannel::decode("ACTIVATE\n"), std::nullopt);
}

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

    // The copy listens once its socket answers; an exited process never will.
    bool listens(const QProcess &process) const
    {
        return waitUntil([&] {
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            return process.state() != QProcess::NotRunning && probe.waitForConnected(100);
        });
    }

    QString socketPath() const
    {
        return InstanceChannel::socketPath(
            InstanceChannel::instanceFolder(dir.filePath("runtime"), dir.filePath("data/Stashwick")));
    }

    test::TempDir dir;

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(TwoProcesses, SecondStartHandsOverAndExits)
{
    QProcess &first = start();
    ASSERT_TRUE(listens(first));
    QProcess &second = start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(TwoProcesses, SocketOfAKilledCopyDoesNotStopTheNextStart)
{
    QProcess &killed = start();
    ASSERT_TRUE(listens(killed));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(socketPath())) << "a killed copy leaves its socket behind";

    QProcess &next = start();
    ASSERT_TRUE(listens(next));
    QProcess &another = start();
    ASSERT_TRUE(another.waitForFinished(30000));
    EXPECT_EQ(another.exitCode(), 0);
    EXPECT_EQ(next.state(), QProcess::Running);
}

} // namespace
} // namespace stashwick
