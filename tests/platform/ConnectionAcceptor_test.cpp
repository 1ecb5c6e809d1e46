// The acceptor over real listening sockets and the system's own accept(): clients taken in
// rounds, a rest while the process has no descriptor to spare, and a listener shut down.
#include "platform/ConnectionAcceptor.h"
#include "platform/FileSystem.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace stashwick {
namespace {

using test::runWhatIsQueued;
using test::waitUntil;

// Enough for every client a test connects, all waiting at once.
constexpr int kBacklog = 64;

// A listening socket of the test's own, local or on the loopback, and its address.
struct Listener {
    FileDescriptor socket;
    sockaddr_storage address{};
    socklen_t addressLength = 0;

    static Listener local(const QString &path)
    {
        Listener listener{FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))};
        auto &address = reinterpret_cast<sockaddr_un &>(listener.address);
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(),
                    std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
        listener.addressLength = sizeof address;
        listener.listen();
        return listener;
    }

    static Listener loopback()
    {
        Listener listener{FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))};
        auto &address = reinterpret_cast<sockaddr_in &>(listener.address);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listener.addressLength = sizeof address;
        listener.listen();
        return listener;
    }

    void listen()
    {
        auto *at = reinterpret_cast<sockaddr *>(&address);
        EXPECT_EQ(::bind(socket.get(), at, addressLength), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(socket.get(), kBacklog), 0) << std::strerror(errno);
        EXPECT_EQ(::getsockname(socket.get(), at, &addressLength), 0) << std::strerror(errno);
    }

    // A client that waits in the backlog until the acceptor takes it.
    FileDescriptor connectClient() const
    {
        FileDescriptor client(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        EXPECT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr *>(&address), addressLength), 0)
            << std::strerror(errno);
        return client;
    }
};

// Every descriptor the process may open is taken, under a limit lowered for the test, until it
// lets go of them.
class AllDescriptorsTaken {
public:
    AllDescriptorsTaken()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_limit);
        rlimit lowered = m_limit;
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, 4096);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int held; (held = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_held.emplace_back(held);
        EXPECT_EQ(errno, EMFILE);
    }
    ~AllDescriptorsTaken()
    {
        m_held.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    void letOneGo() { m_held.pop_back(); }

private:
    rlimit m_limit{};
    std::vector<FileDescriptor> m_held;
};

// What the acceptor hands its owner, and how often the process had no room for a client.
class Accepting : public testing::Test {
protected:
    void accept(
        int socket, std::function<bool()> makeRoom = [] { return false; })
    {
        acceptor = std::make_unique<ConnectionAcceptor>(
            socket, scheduler,
            ConnectionAcceptor::Owner{.take = [this](int descriptor) { taken.emplace_back(descriptor); },
                                      .makeRoom = std::move(makeRoom),
                                      .exhausted = [this] { ++exhausted; }},
            [this](int listening) {
                ++acceptCalls;
                return ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            });
    }

    test::TempDir dir;
    test::FakeScheduler scheduler;
    std::unique_ptr<ConnectionAcceptor> acceptor;
    std::vector<FileDescriptor> taken;
    int exhausted = 0;
    int acceptCalls = 0;
};

// However many wait, a round takes at most so many before the thread serves anything else: a
// call put off to the thread's next turn by the first client taken runs after that many.
TEST_F(Accepting, TakesTheWaitingClientsInRounds)
{
    const Listener listener = Listener::local(dir.filePath("listening"));
    std::vector<FileDescriptor> clients;
    for (int i = 0; i < 2 * ConnectionAcceptor::kAcceptsPerRound + 5; ++i)
        clients.push_back(listener.connectClient());
    std::optional<std::size_t> takenBeforeTheNextTurn;
    QObject turn;
    acceptor = std::make_unique<ConnectionAcceptor>(
        listener.socket.get(), scheduler, ConnectionAcceptor::Owner{.take = [&](int descriptor) {
            if (taken.empty())
                QMetaObject::invokeMethod(
                    &turn, [&] { takenBeforeTheNextTurn = taken.size(); }, Qt::QueuedConnection);
            taken.emplace_back(descriptor);
        }});
    ASSERT_TRUE(waitUntil([&] { return taken.size() == clients.size(); }));
    EXPECT_EQ(takenBeforeTheNextTurn, std::size_t(ConnectionAcceptor::kAcceptsPerRound));
    acceptor.reset();
}

// With no descriptor to spare, the acceptor asks its owner for room; where the owner makes
// some, the client is taken at once. Where it cannot, the acceptor rests, rather than spin on
// a socket that stays readable, and takes the client once its rest is over.
TEST_F(Accepting, OutOfDescriptorsItMakesRoomOrRests)
{
    for (const bool ownerMakesRoom : {true, false}) {
        SCOPED_TRACE(ownerMakesRoom ? "the owner makes room" : "the owner has none to make");
        taken.clear();
        exhausted = 0;
        const Listener listener = Listener::local(dir.filePath(ownerMakesRoom ? "room made" : "resting"));
        const FileDescriptor client = listener.connectClient();
        std::optional<AllDescriptorsTaken> full;
        accept(listener.socket.get(), [&] {
            if (!ownerMakesRoom)
                return false;
            full->letOneGo();
            return true;
        });
        full.emplace();
        if (ownerMakesRoom) {
            ASSERT_TRUE(waitUntil([&] { return taken.size() == 1; }));
            EXPECT_EQ(exhausted, 1);
            EXPECT_EQ(scheduler.pendingCount(), 0) << "a rest where room was made";
        } else {
            ASSERT_TRUE(waitUntil([&] { return exhausted > 0; }));
            for (int turn = 0; turn < 5; ++turn)
                runWhatIsQueued();
            EXPECT_EQ(exhausted, 1) << "the acceptor spun on its socket";
            EXPECT_TRUE(taken.empty());
            ASSERT_EQ(scheduler.pendingCount(), 1) << "no rest";

            full.reset();
            scheduler.advance(ConnectionAcceptor::kRestSeconds);
            ASSERT_TRUE(waitUntil([&] { return taken.size() == 1; }));
        }
        // It goes before the socket it watches.
        acceptor.reset();
    }
}

// A listener shut down stays readable, but no client ever comes: the acceptor stops watching
// it, rather than spin on it, rest on it, or report the process out of room.
TEST_F(Accepting, LetsAListenerShutDownBe)
{
    const struct {
        const char *name;
        bool local;
    } cases[] = {{"a local socket", true}, {"a loopback port", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        acceptCalls = 0;
        exhausted = 0;
        const Listener listener = c.local ? Listener::local(dir.filePath("shut down")) : Listener::loopback();
        accept(listener.socket.get());
        ASSERT_EQ(::shutdown(listener.socket.get(), SHUT_RDWR), 0) << std::strerror(errno);
        ASSERT_TRUE(waitUntil([&] { return acceptCalls > 0; }));
        for (int turn = 0; turn < 5; ++turn)
            runWhatIsQueued();
        EXPECT_EQ(acceptCalls, 1) << "the acceptor goes on at a listener shut down";
        EXPECT_EQ(exhausted, 0);
        EXPECT_EQ(scheduler.pendingCount(), 0);
        // It goes before the socket it watches.
        acceptor.reset();
    }
}

} // namespace
} // namespace stashwick
