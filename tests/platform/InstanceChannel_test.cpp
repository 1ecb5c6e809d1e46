#include "platform/FileSystem.h"
#include "platform/instance/InstanceChannel.h"
#include "platform/instance/PrivateSocket.h"
#include "tests/support/LockWaiters.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace stashwick {
namespace {

using test::ScopedVariable;
using test::waitUntil;
using test::whileEventsRun;
using Message = InstanceChannel::Message;
using Request = InstanceChannel::Request;
using Delivery = InstanceChannel::Delivery;
using namespace std::chrono_literals;

// A turn limit no test waits out: the test itself lets the turn go.
constexpr std::chrono::milliseconds kNoTurnLimit = 1h;

void writeFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A copy that has claimed a socket in a folder of its own, and what it was asked.
class RunningCopy : public testing::Test {
protected:
    RunningCopy() { EXPECT_TRUE(running.claim()); }

    test::TempDir dir;
    const QString path = InstanceChannel::socketPath(dir.path());
    InstanceChannel running{path, dir.filePath("data")};
    QSignalSpy requests{&running, &InstanceChannel::requested};
};

TEST_F(RunningCopy, SecondClaimLosesAndItsRequestArrives)
{
    InstanceChannel second(path, dir.filePath("data"));
    EXPECT_FALSE(second.claim());
    ASSERT_TRUE(whileEventsRun([&] { return InstanceChannel::send(path, Request::Activate); }));
    ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
    EXPECT_EQ(requests[0][0].value<Request>(), Request::Activate);
    EXPECT_EQ(requests[0][1].toString(), QString());
}

// Someone removed the running copy's lock file: the next start makes a new one that no one
// holds, but the copy still answers on its socket, and keeps it.
TEST_F(RunningCopy, ACopyWhoseLockFileWasRemovedKeepsRunningAlone)
{
    ASSERT_TRUE(QFile::remove(dir.filePath("data/.instance-running.lock")));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        InstanceChannel next(path, dir.filePath("data"));
        EXPECT_FALSE(next.claim());
        QSignalSpy taken(&next, &InstanceChannel::requested);
        requests.clear();
        ASSERT_TRUE(whileEventsRun([&] { return InstanceChannel::send(path, Request::TakeSharedLinks); }));
        ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; })) << "the socket was taken over";
        EXPECT_EQ(taken.count(), 0);
    }
}

// Two starts at once: the one that loses the running copy's lock waits while the winner is
// still on its way to listening, and then finds it listening.
TEST(InstanceChannel, TwoStartsAtOnceTakeTurns)
{
    test::TempDir dir;
    const QString data = dir.filePath("data");
    const QString path = InstanceChannel::socketPath(dir.filePath("runtime"));
    QDir().mkpath(data);
    ASSERT_EQ(::mkdir(QFile::encodeName(dir.filePath("runtime")).constData(), 0700), 0);
    // Made first, so that it is waited for only after the locks have gone.
    std::future<bool> second;
    const auto lockFile = [&](const char *name) {
        FileDescriptor file(
            ::open(QFile::encodeName(data + "/" + name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        EXPECT_EQ(::flock(file.get(), LOCK_EX | LOCK_NB), 0) << name;
        return file;
    };
    // The first start, inside its claim: it holds both locks and listens only in a moment.
    FileDescriptor firstsTurn = lockFile(".instance-starting.lock");
    const FileDescriptor firstRuns = lockFile(".instance-running.lock");

    second = std::async(std::launch::async, [&] { return InstanceChannel(path, data).claim(kNoTurnLimit); });
    const auto waitsForItsTurn = [&] {
        return test::waitsForLockOn(QCoreApplication::applicationPid(), data + "/.instance-starting.lock");
    };
    ASSERT_TRUE(waitUntil(
        [&] { return waitsForItsTurn() || second.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(waitsForItsTurn()) << "the second start went on without waiting for its turn";
    QLocalServer first;
    ASSERT_TRUE(first.listen(path));
    firstsTurn = FileDescriptor();

    EXPECT_FALSE(second.get());
    EXPECT_TRUE(connectPrivately(path, InstanceChannel::kRequestTimeLimitMs).isOpen());
    EXPECT_TRUE(first.waitForNewConnection(0));
}

// A start stopped (or hung) inside its own start keeps the turn for ever, with or without the
// running copy's lock by then: the next start loses to it rather than run beside it, and a
// sender says it got no answer, not that no copy runs, once the turn's limit has passed.
TEST(InstanceChannel, ATurnKeptForEverEndsInNoAnswer)
{
    for (const bool runsAlready : {false, true}) {
        SCOPED_TRACE(runsAlready ? "the stopped start holds the running lock" : "it stopped before that");
        test::TempDir dir;
        const QString data = dir.filePath("data");
        const QString path = InstanceChannel::socketPath(dir.filePath("runtime"));
        QDir().mkpath(data);
        ASSERT_EQ(::mkdir(QFile::encodeName(dir.filePath("runtime")).constData(), 0700), 0);
        const auto lockFile = [&](const char *name) {
            FileDescriptor file(
                ::open(QFile::encodeName(data + "/" + name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            return ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 ? std::move(file) : FileDescriptor();
        };
        // Made first, so that a call that waits on goes on once the stopped start's locks go.
        std::future<std::tuple<bool, Delivery, Delivery>> next;
        const FileDescriptor stoppedStartsTurn = lockFile(".instance-starting.lock");
        const FileDescriptor stoppedStartRuns = runsAlready ? lockFile(".instance-running.lock") : FileDescriptor();
        ASSERT_TRUE(stoppedStartsTurn.isOpen());
        ASSERT_EQ(stoppedStartRuns.isOpen(), runsAlready);

        next = std::async(std::launch::async, [&] {
            return std::tuple(InstanceChannel(path, data).claim(1ms),
                              InstanceChannel::deliver(path, data, Request::Activate, {}, 1ms),
                              InstanceChannel::deliver(path, data, Request::TakeSharedLinks, {}, 1ms));
        });
        ASSERT_TRUE(waitUntil([&] { return next.wait_for(0s) == std::future_status::ready; }))
            << "waits for the turn for ever";
        EXPECT_EQ(next.get(), std::tuple(false, Delivery::NoAnswer, Delivery::NoAnswer));
    }
}

// Where the copy cannot be reached at the socket (a start with another runtime folder) only
// the lock file tells that it runs: the copy makes it again once someone removes it.
TEST_F(RunningCopy, ARemovedLockFileIsMadeAgainAndHeld)
{
    const QString lockFile = dir.filePath("data/.instance-running.lock");
    ASSERT_TRUE(QFile::remove(lockFile));
    ASSERT_TRUE(waitUntil([&] {
        const FileDescriptor file(::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC));
        return file.isOpen() && ::flock(file.get(), LOCK_SH | LOCK_NB) != 0;
    })) << "no one holds the lock file";
    const QString elsewhere = InstanceChannel::socketPath(dir.filePath("another session's runtime"));
    EXPECT_FALSE(InstanceChannel(elsewhere, dir.filePath("data")).claim());
    EXPECT_EQ(InstanceChannel::deliver(elsewhere, dir.filePath("data"), Request::Activate), Delivery::Unreachable);
}

TEST_F(RunningCopy, DropsUnknownOversizedAndUnfinishedRequests)
{
    const QByteArray cases[] = {"quit\n", QByteArray(4096, 'a') + "activate\n", "activate",
                                "activate " + QByteArray(InstanceChannel::kMaxActivationTokenBytes + 1, 't') + '\n'};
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

TEST(InstanceChannel, RequestLinesRoundTripAndOddOnesAreDropped)
{
    const QString longest(InstanceChannel::kMaxActivationTokenBytes, u'k');
    const Message messages[] = {
        {Request::Activate, {}},
        {Request::TakeSharedLinks, {}},
        {Request::Activate, "gnome-shell/stashwick/2718-3-host_TIME1234"},
        {Request::Activate, "{5e1d2c3b-0a9f-4e8d-b7c6-a5f4e3d2c1b0}"},
        {Request::Activate, longest},
    };
    for (const Message &message : messages) {
        SCOPED_TRACE(message.activationToken.toStdString());
        const QByteArray line = InstanceChannel::encode(message);
        EXPECT_LE(line.size(), InstanceChannel::kMaxRequestBytes);
        EXPECT_EQ(InstanceChannel::decode(line), message);
    }
    const QByteArray dropped[] = {
        "activate",
        "ACTIVATE\n",
        "activate \n",
        "activate two words\n",
        "activate tab\there\n",
        "activate caf\xc3\xa9\n",
        "activate " + QByteArray(InstanceChannel::kMaxActivationTokenBytes + 1, 'k') + '\n',
        "share token\n",
        "activate token\r\n",
    };
    for (const QByteArray &line : dropped)
        EXPECT_EQ(InstanceChannel::decode(line), std::nullopt) << line.left(40).data();
}

TEST_F(RunningCopy, TheLaunchersTokenGoesWithActivateOnly)
{
    struct Case {
        const char *name;
        Request request;
        QString token;
        QString arrives;
    };
    const Case cases[] = {
        {"activate with a token", Request::Activate, "launcher-42_TIME7", "launcher-42_TIME7"},
        {"activate without one", Request::Activate, {}, {}},
        {"a token with a space is not passed on", Request::Activate, "two words", {}},
        {"a token too long is not passed on", Request::Activate, QString(300, u'k'), {}},
        {"shared links take no token", Request::TakeSharedLinks, "launcher-42_TIME7", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        ASSERT_TRUE(whileEventsRun([&] { return InstanceChannel::send(path, c.request, c.token); }));
        ASSERT_TRUE(waitUntil([&] { return requests.count() == 1; }));
        EXPECT_EQ(requests[0][0].value<Request>(), c.request);
        EXPECT_EQ(requests[0][1].toString(), c.arrives);
    }
}

TEST(InstanceChannel, TheLaunchersTokenIsReadFromTheEnvironment)
{
    struct Case {
        const char *name;
        QByteArray activation;
        QByteArray startup;
        QString token;
    };
    const Case cases[] = {
        {"none given", {}, {}, {}},
        {"a Wayland launcher's", "wl-token-1", {}, "wl-token-1"},
        {"an X11 launcher's", {}, "launcher-1-host-stashwick-0_TIME99", "launcher-1-host-stashwick-0_TIME99"},
        {"the Wayland one first", "wl-token-1", "launcher-1_TIME99", "wl-token-1"},
        {"one that is not acceptable is dropped", "bad token", "launcher-1_TIME99", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedVariable activation("XDG_ACTIVATION_TOKEN", c.activation);
        const ScopedVariable startup("DESKTOP_STARTUP_ID", c.startup);
        EXPECT_EQ(InstanceChannel::launcherActivationToken(), c.token);
    }
}

// Where the socket's folder cannot be kept the user's alone, or there is none, a copy still
// runs, only no one can ask it to come forward; a second start for the same data folder
// still never runs, and finds the copy out of its reach.
TEST(InstanceChannel, ACopyWithoutASafeSocketFolderStillRunsAlone)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder)> spoil; // none: no runtime folder at all
    };
    const Case cases[] = {
        {"no runtime folder at all", nullptr},
        {"the folder's name taken by a file", [](const QString &folder) { writeFile(folder); }},
        {"the folder someone else's",
         [](const QString &folder) {
             QDir().mkpath(folder);
             // Root may give it away; anyone else finds it someone else's by making it as root cannot.
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString folder = dir.filePath("runtime/stashwick-instance");
        QDir().mkpath(dir.filePath("runtime"));
        if (c.spoil)
            c.spoil(folder);
        const QString path = c.spoil ? InstanceChannel::socketPath(folder) : QString();
        auto first = std::make_unique<InstanceChannel>(path, dir.filePath("data"));
        EXPECT_TRUE(first->claim());
        // Someone else could replace a socket in a folder of theirs: the copy listens in none.
        EXPECT_FALSE(QFileInfo::exists(path)) << "the copy listens in a folder that is not the user's alone";
        EXPECT_FALSE(InstanceChannel(path, dir.filePath("data")).claim());
        EXPECT_EQ(InstanceChannel::deliver(path, dir.filePath("data"), Request::Activate), Delivery::Unreachable);
        EXPECT_TRUE(InstanceChannel(path, dir.filePath("other data")).claim()) << "another data folder's copy";
        // Its lock goes with it.
        first.reset();
        EXPECT_EQ(InstanceChannel::deliver(path, dir.filePath("data"), Request::Activate), Delivery::NoCopyRuns);
        EXPECT_TRUE(InstanceChannel(path, dir.filePath("data")).claim());
    }
}

// A start or the share command whose request no copy takes tells a copy that runs out of
// its reach (started with another runtime folder) from no copy at all.
TEST(InstanceChannel, DeliveryTellsACopyOutOfReachFromNone)
{
    test::TempDir dir;
    const QString data = dir.filePath("data");
    const QString here = InstanceChannel::socketPath(dir.filePath("runtime"));
    const QString elsewhere = InstanceChannel::socketPath(dir.filePath("another session's runtime"));
    EXPECT_EQ(InstanceChannel::deliver(here, data, Request::TakeSharedLinks), Delivery::NoCopyRuns);

    InstanceChannel running(elsewhere, data);
    ASSERT_TRUE(running.claim());
    QSignalSpy requests(&running, &InstanceChannel::requested);
    EXPECT_EQ(InstanceChannel::deliver(here, data, Request::TakeSharedLinks), Delivery::Unreachable);
    EXPECT_EQ(whileEventsRun([&] { return InstanceChannel::deliver(elsewhere, data, Request::TakeSharedLinks); }),
              Delivery::Delivered);
    EXPECT_TRUE(waitUntil([&] { return requests.count() == 1; }));
}

// A copy that takes no request, or answers none in time, is busy or hung (stopped, say): its
// socket's backlog still takes connections. It is told from a copy out of reach, and from a
// copy of this session whose socket someone removed, which can be reached again only once it
// starts again.
TEST(InstanceChannel, DeliveryTellsACopyThatDoesNotAnswer)
{
    test::TempDir dir;
    const QString data = dir.filePath("data");
    const QString here = InstanceChannel::socketPath(dir.filePath("runtime"));
    {
        const FileDescriptor folder = makePrivateFolder(dir.filePath("runtime"));
        const FileDescriptor stopped = listenIn(folder, "stashwick.socket");
        ASSERT_TRUE(stopped.isOpen());
        EXPECT_EQ(InstanceChannel::deliver(here, data, Request::TakeSharedLinks), Delivery::NoAnswer);
        EXPECT_FALSE(InstanceChannel::send(here, Request::Activate));
    }

    InstanceChannel running(here, data);
    ASSERT_TRUE(running.claim());
    ASSERT_TRUE(QFile::remove(here));
    EXPECT_EQ(InstanceChannel::deliver(here, data, Request::TakeSharedLinks), Delivery::SocketGone);
    // Another file where the socket was is not the copy's socket gone: the copy is out of reach.
    ASSERT_FALSE(dir.write("runtime/stashwick.socket", "not a socket").isEmpty());
    EXPECT_EQ(InstanceChannel::deliver(here, data, Request::TakeSharedLinks), Delivery::Unreachable);
    const QString elsewhere = InstanceChannel::socketPath(dir.filePath("another session's runtime"));
    EXPECT_EQ(InstanceChannel::deliver(elsewhere, data, Request::TakeSharedLinks), Delivery::Unreachable);
}

// Someone else may have made the socket's folder, or left it open to others: a request, which
// may carry a launcher's token or ask for a shared link to be taken, never goes to a socket there.
TEST(InstanceChannel, RequestsGoOnlyToASocketInAFolderOfTheUsersAlone)
{
    struct Case {
        const char *name;
        mode_t mode;
        bool someoneElses;
    };
    const Case cases[] = {
        {"open to everyone", 0755, false},
        {"open to the group", 0750, false},
        {"someone else's", 0700, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.someoneElses && ::geteuid() != 0)
            continue; // only root can make a folder that is someone else's
        test::TempDir dir;
        const QString folder = dir.filePath("stashwick-instance");
        const QByteArray name = QFile::encodeName(folder);
        ASSERT_EQ(::mkdir(name.constData(), 0700), 0);
        QLocalServer planted;
        ASSERT_TRUE(planted.listen(InstanceChannel::socketPath(folder)));
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        if (c.someoneElses) {
            ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
        }

        EXPECT_FALSE(InstanceChannel::send(InstanceChannel::socketPath(folder), Request::TakeSharedLinks));
        EXPECT_FALSE(planted.waitForNewConnection(0)) << "the request reached the socket";
    }
}

// Without $XDG_RUNTIME_DIR the socket goes into Qt's stand-in, "runtime-" and the user's name
// in the temporary folder, which Qt makes or takes only as the user's alone: one absolute path
// from any working folder. Where that name is taken there is no socket, rather than one in a
// folder someone else may have made first.
TEST(InstanceChannel, WithoutARuntimeFolderTheSocketIsOnlyInAFolderOfTheUsersOwn)
{
    const passwd *user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    struct Case {
        const char *name;
        std::function<void(const QString &standIn)> take; // none: the stand-in's name is free
        bool takenAsRoot = false;
    };
    const Case cases[] = {
        {"the stand-in's name free", nullptr},
        {"a file in its place", [](const QString &standIn) { writeFile(standIn); }},
        {"someone else's folder in its place",
         [](const QString &standIn) {
             QDir().mkpath(standIn);
             ASSERT_EQ(::chown(QFile::encodeName(standIn).constData(), 65534, 65534), 0);
         },
         true},
    };
    const QString home = QDir::currentPath();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.takenAsRoot && ::geteuid() != 0)
            continue; // only root can make a folder that is someone else's
        test::TempDir dir;
        const ScopedVariable runtime("XDG_RUNTIME_DIR", QByteArray());
        const ScopedVariable temporary("TMPDIR", QFile::encodeName(dir.path()));
        const QString standIn = dir.filePath("runtime-" + QString::fromLocal8Bit(user->pw_name));
        if (c.take)
            c.take(standIn);

        const QString here = InstanceChannel::socketPath();
        if (c.take) {
            EXPECT_TRUE(here.isEmpty()) << here.toStdString();
            continue;
        }
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        const QString elsewhere = InstanceChannel::socketPath();
        ASSERT_TRUE(QDir::setCurrent(home));
        EXPECT_TRUE(here.startsWith(standIn + "/")) << here.toStdString();
        EXPECT_EQ(here, elsewhere);
        struct stat status;
        ASSERT_EQ(::stat(QFile::encodeName(standIn).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700);
    }
}

} // namespace
} // namespace stashwick
