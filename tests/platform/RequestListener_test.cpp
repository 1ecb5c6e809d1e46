#include "platform/instance/PrivateSocket.h"
#include "platform/instance/RequestListener.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace stashwick {
namespace {

using test::runWhatIsQueued;
using test::waitUntil;

constexpr qsizetype kMaxLineBytes = 16;
const QByteArray kAnswer = "ok\n";
// A time limit that no test sees end: what hangs a client up is then what it sent.
constexpr int kNever = 3600 * 1000;

// Whether the listener's end of the connection has gone by now, as the client finds out.
bool hungUpAlready(const FileDescriptor &client)
{
    char byte;
    const ssize_t received = ::recv(client.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Whether the listener's end of the connection goes.
bool hungUp(const FileDescriptor &client)
{
    return waitUntil([&] { return hungUpAlready(client); });
}

// Whether the thread is inside connect(), as the kernel tells of each of this process's threads.
bool connecting(pid_t thread)
{
    QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    return call.open(QIODevice::ReadOnly) && call.readAll().split(' ').value(0) == QByteArray::number(SYS_connect);
}

// A listener on a socket in a private folder of its own, and the lines its clients sent.
class Listening : public testing::Test {
protected:
    void listen(int timeLimitMs, ConnectionAcceptor::AcceptCall accept = {})
    {
        listener = std::make_unique<RequestListener>(makePrivateFolder(dir.filePath("instance")), "stashwick.socket",
                                                     kMaxLineBytes, timeLimitMs, kAnswer, scheduler, std::move(accept));
        ASSERT_TRUE(listener->isListening());
        lines = std::make_unique<QSignalSpy>(listener.get(), &RequestListener::lineArrived);
    }

    FileDescriptor connectClient() const
    {
        FileDescriptor client = connectPrivately(path, kNever);
        EXPECT_TRUE(client.isOpen());
        return client;
    }

    test::TempDir dir;
    test::FakeScheduler scheduler;
    const QString path = dir.filePath("instance/stashwick.socket");
    std::unique_ptr<RequestListener> listener;
    std::unique_ptr<QSignalSpy> lines;
};

TEST_F(Listening, TakesOneLineAndDropsTheRestOfWhatAClientSends)
{
    listen(kNever);
    struct Case {
        const char *name;
        QByteArray sent;
        bool thenStopsWriting;
        QByteArray arrives; // none: nothing is handed on
    };
    const QByteArray longest = QByteArray(kMaxLineBytes - 1, 'a') + '\n';
    const Case cases[] = {
        {"a line", "share\n", false, "share\n"},
        {"a second line is not read", "share\nactivate\n", false, "share\n"},
        {"a line as long as may be", longest, false, longest},
        {"a line one byte longer", 'a' + longest, false, {}},
        {"as long as a line may be, without a line feed", QByteArray(kMaxLineBytes, 'a'), false, {}},
        {"far more, without a line feed", QByteArray(4096, 'a'), false, {}},
        {"gone before the line feed", "activate", true, {}},
        {"gone without a word", {}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lines->clear();
        const FileDescriptor client = connectClient();
        ASSERT_TRUE(sendWithin(client, c.sent, kNever));
        if (c.thenStopsWriting) {
            ASSERT_EQ(::shutdown(client.get(), SHUT_WR), 0);
        }
        // A line taken is answered, so that the client knows; nothing else is.
        const std::optional<QByteArray> answer =
            test::whileEventsRun([&] { return receiveLine(client, kAnswer.size(), kNever); });
        EXPECT_EQ(answer, c.arrives.isEmpty() ? std::nullopt : std::optional(kAnswer));
        ASSERT_TRUE(hungUp(client));
        if (c.arrives.isEmpty()) {
            EXPECT_EQ(lines->count(), 0);
        } else {
            ASSERT_EQ(lines->count(), 1);
            EXPECT_EQ(lines->at(0).at(0).toByteArray(), c.arrives);
        }
    }
}

TEST_F(Listening, AClientWithoutAWholeLineIsDroppedAtTheTimeLimit)
{
    listen(1);
    for (const QByteArray &sent : {QByteArray(), QByteArray("activate")}) {
        SCOPED_TRACE(sent.data());
        const FileDescriptor client = connectClient();
        ASSERT_TRUE(sendWithin(client, sent, kNever));
        EXPECT_TRUE(hungUp(client));
    }
    EXPECT_EQ(lines->count(), 0);
}

// Clients that connect and say nothing are held side by side, never one after another.
TEST_F(Listening, SilentClientsHoldUpNoOtherAndGoWithTheListener)
{
    listen(kNever);
    std::vector<FileDescriptor> silent;
    for (int i = 0; i < 40; ++i)
        silent.push_back(connectClient());
    const FileDescriptor speaking = connectClient();
    ASSERT_TRUE(sendWithin(speaking, "share\n", kNever));
    ASSERT_TRUE(waitUntil([&] { return lines->count() == 1; }));

    listener.reset();
    for (const FileDescriptor &client : silent)
        EXPECT_TRUE(hungUp(client));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the socket outlived its listener";
}

// Bytes still in the client's socket, not yet read by the listener.
int unread(const FileDescriptor &client)
{
    int queued = -1;
    return ::ioctl(client.get(), SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// A line may arrive in pieces, each read as it comes: they make one line.
TEST_F(Listening, ALineThatArrivesInPiecesIsReadWhole)
{
    listen(kNever);
    const FileDescriptor client = connectClient();
    for (const QByteArray &piece : {QByteArray("sh"), QByteArray("ar"), QByteArray("e\n")}) {
        ASSERT_TRUE(sendWithin(client, piece, kNever));
        ASSERT_TRUE(waitUntil([&] { return unread(client) == 0; })) << "the listener never read " << piece.data();
    }
    ASSERT_TRUE(waitUntil([&] { return lines->count() == 1; }));
    EXPECT_EQ(lines->at(0).at(0).toByteArray(), "share\n");
}

// An accept that stands for the system's: it counts the clients taken, and fails as the system
// does when the process has no descriptor to spare as many times as it is told.
struct CountedAccept {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> taken = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> failures = std::make_shared<std::atomic<int>>(0);

    ConnectionAcceptor::AcceptCall call() const
    {
        return [calls = calls, taken = taken, failures = failures](int socket) {
            ++*calls;
            if (*failures > 0) {
                --*failures;
                errno = EMFILE;
                return -1;
            }
            const int client = ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client >= 0)
                ++*taken;
            return client;
        };
    }
};

// Clients that say nothing hold at most so many descriptors: a new one takes the place of the
// one silent the longest. A client that has begun its line is kept over a silent one.
TEST_F(Listening, TheClientSilentTheLongestMakesRoom)
{
    CountedAccept accept;
    listen(kNever, accept.call());
    const FileDescriptor speaking = connectClient();
    ASSERT_TRUE(sendWithin(speaking, "sha", kNever));
    ASSERT_TRUE(waitUntil([&] { return unread(speaking) == 0; }));
    std::vector<FileDescriptor> silent;
    for (int i = 0; i < RequestListener::kMaxClients - 1; ++i)
        silent.push_back(connectClient());
    ASSERT_TRUE(waitUntil([&] { return *accept.taken == RequestListener::kMaxClients; }));
    for (const FileDescriptor &client : silent)
        EXPECT_FALSE(hungUpAlready(client));
    const FileDescriptor last = connectClient();
    EXPECT_TRUE(hungUp(silent.front()));
    ASSERT_TRUE(sendWithin(speaking, "re\n", kNever));
    ASSERT_TRUE(sendWithin(last, "activate\n", kNever));
    ASSERT_TRUE(waitUntil([&] { return lines->count() == 2; }));
}

// Out of descriptors with no client to let go of, the listener rests rather than spinning on a
// socket that stays readable, and takes the waiting client once its rest is over.
TEST_F(Listening, RestsWhileThereIsNoDescriptorToSpare)
{
    CountedAccept accept;
    *accept.failures = 1;
    listen(kNever, accept.call());
    const FileDescriptor client = connectClient();
    ASSERT_TRUE(sendWithin(client, "share\n", kNever));
    ASSERT_TRUE(waitUntil([&] { return *accept.calls >= 1; }));
    for (int turn = 0; turn < 5; ++turn)
        runWhatIsQueued();
    EXPECT_EQ(*accept.calls, 1) << "the listener spun on its socket";
    EXPECT_EQ(scheduler.pendingCount(), 1) << "no rest";
    EXPECT_EQ(lines->count(), 0);

    scheduler.advance(ConnectionAcceptor::kRestSeconds);
    ASSERT_TRUE(waitUntil([&] { return lines->count() == 1; }));
}

// Out of descriptors with clients held, the one silent the longest is let go of, and the
// waiting client is taken at once.
TEST_F(Listening, OutOfDescriptorsTheSilentClientMakesRoom)
{
    CountedAccept accept;
    listen(kNever, accept.call());
    const FileDescriptor speaking = connectClient();
    ASSERT_TRUE(sendWithin(speaking, "sha", kNever));
    ASSERT_TRUE(waitUntil([&] { return unread(speaking) == 0; }));
    const FileDescriptor silent = connectClient();
    ASSERT_TRUE(waitUntil([&] { return *accept.taken == 2; }));

    *accept.failures = 1;
    const FileDescriptor next = connectClient();
    ASSERT_TRUE(sendWithin(next, "activate\n", kNever));
    ASSERT_TRUE(waitUntil([&] { return lines->count() == 1; }));
    EXPECT_TRUE(hungUp(silent));
    EXPECT_EQ(scheduler.pendingCount(), 0) << "a rest where room was made";
    ASSERT_TRUE(sendWithin(speaking, "re\n", kNever));
    ASSERT_TRUE(waitUntil([&] { return lines->count() == 2; }));
}

// A sender blocks its own thread only: while the listener's backlog is full it waits for room
// until its time limit, and gets in once the listener takes the clients before it.
TEST_F(Listening, ASenderWaitsForRoomAtAFullBacklogOnlyUntilItsLimit)
{
    listen(kNever);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(name.size(), qsizetype(sizeof address.sun_path));
    std::memcpy(address.sun_path, name.constData(), name.size());
    std::vector<FileDescriptor> waiting;
    for (bool full = false; !full;) {
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        full = ::connect(client.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0;
        ASSERT_TRUE(!full || errno == EAGAIN) << std::strerror(errno);
        waiting.push_back(std::move(client));
        ASSERT_LT(waiting.size(), 10000u) << "the backlog never filled";
    }

    EXPECT_FALSE(connectPrivately(path, 1).isOpen());
    std::atomic<pid_t> patientsThread = 0;
    auto patient = std::async(std::launch::async, [&] {
        patientsThread = ::gettid();
        return connectPrivately(path, kNever).isOpen();
    });
    const auto ended = [&] { return patient.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    // Only then may the listener take the clients before it: this thread runs no events till then.
    const QDeadlineTimer guard(30000);
    while (!ended() && !connecting(patientsThread) && !guard.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil(ended));
    EXPECT_TRUE(patient.get());
}

} // namespace
} // namespace stashwick
