/*
 * Drives the web view's SOCKS5 proxy over real loopback sockets and checks whom it answers, where
 * it connects, what it holds and when it hangs up. Tests act as clients through ProxyClient or raw
 * descriptors, while fake names and routes decide what a requested host leads to. The proxy works
 * on its own while a test runs, so tests wait for its census to reach a state before they go on.
 * Time limits run on a FakeScheduler where a test needs exact deadlines; the real-time guards only
 * keep a failing test from hanging.
 */
#include "pipeline/webview/WebViewProxy.h"

#include "net/LinkVideoError.h"
#include "pipeline/webview/WebViewPageFetcher.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "tests/webview/LoopbackPages.h"
#include "tests/webview/ProxyTesting.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stashwick {
namespace {

using test::censusReaches;
using test::closedByProxy;
using test::domainTarget;
using test::FakeNames;
using test::ipv4Target;
using test::kGuardLimit;
using test::kGuardMilliseconds;
using test::kNotAllowed;
using test::kSucceeded;
using test::pages;
using test::ProxyClient;
using test::QuietHost;
using test::readExactly;
using test::waitUntil;

// A listener that no route names: whatever reaches it came past the check.
class UnroutedListener : public testing::Test {
protected:
    void SetUp() override
    {
        // Without NoProxy the listener could follow an application-wide proxy setting instead of
        // binding a plain local socket. Port 0 lets the system pick a free port, and a failed
        // assertion here keeps the test body from running.
        m_listener.setProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(m_listener.listen(QHostAddress::LocalHost, 0));
    }
    quint16 port() const { return m_listener.serverPort(); }
    // Does not wait, so it means something only once the proxy has answered: a connection made
    // before that answer is already in the queue.
    bool reached() { return m_listener.waitForNewConnection(0); }

    QTcpServer m_listener;
};

struct RefusalCase {
    const char *name;
    const char *host; // empty: the IPv4 loopback address itself
    const char *answer;
};
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

// Takes WithParamInterface rather than TestWithParam, because the latter would bring in
// testing::Test a second time beside the one from UnroutedListener.
class ProxyRefusal : public UnroutedListener, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ProxyRefusal, RefusesAnAddressThatIsNotPublicAndConnectsNothing)
{
    const FakeNames names({{QLatin1String(GetParam().host), port(), QLatin1String(GetParam().answer)}});
    ProxyClient client;
    const QByteArray target = *GetParam().host ? domainTarget(GetParam().host)
                                               : ipv4Target(QHostAddress(QHostAddress::LocalHost).toIPv4Address());
    EXPECT_EQ(client.connectTo(target, port()), kNotAllowed);
    EXPECT_FALSE(reached());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProxyRefusal,
    testing::Values(RefusalCase{"a name answering loopback", "rebind.example.com", "127.0.0.1"},
                    RefusalCase{"a name answering a private address", "intranet.example.com", "10.1.2.3"},
                    RefusalCase{"a name answering the metadata address", "metadata.example.com", "169.254.169.254"},
                    RefusalCase{"a name answering mapped loopback", "mapped.example.com", "[::ffff:127.0.0.1]"},
                    RefusalCase{"a name answering a benchmarking address", "bench.example.com", "198.18.0.1"},
                    RefusalCase{"loopback written as a name", "127.0.0.1", ""},
                    RefusalCase{"the loopback address itself", "", ""}));

TEST_F(UnroutedListener, OnlyTheRoutedLoopbackTargetIsLetThrough)
{
    // The control: the name passes on 443, so the refusal further down is due to the missing route
    // for that port and not to the name.
    ProxyClient routed;
    EXPECT_EQ(routed.connectTo(domainTarget("www.example.com"), 443), kSucceeded);
    // The same name on the unrouted port has no route and no answer that passes.
    const FakeNames names({{QStringLiteral("www.example.com"), port(), QStringLiteral("127.0.0.1")}});
    ProxyClient unrouted;
    EXPECT_EQ(unrouted.connectTo(domainTarget("www.example.com"), port()), kNotAllowed);
    EXPECT_FALSE(reached());
}

TEST(ProxyHandshake, RefusesClientsThatWantMoreThanAnAnonymousConnect)
{
    // Each refusal gets a client of its own, since a SOCKS5 connection goes through its handshake
    // only once. Method 2 is a password login, and FF is the protocol's answer when none of the
    // offered methods is accepted.
    ProxyClient onlyPassword;
    EXPECT_EQ(onlyPassword.greet(QByteArray(1, '\x02')), '\xFF');

    ProxyClient binding;
    ASSERT_EQ(binding.greet(QByteArray(1, '\0')), '\0');
    EXPECT_EQ(binding.request('\x02', domainTarget("www.example.com"), 443), 7);

    // SOCKS5 knows address types 1, 3 and 4. With type 9 the length of the address is unknown, so
    // the proxy has to refuse on the type byte, without waiting for a complete request.
    ProxyClient oddAddress;
    ASSERT_EQ(oddAddress.greet(QByteArray(1, '\0')), '\0');
    EXPECT_EQ(oddAddress.request('\x01', QByteArray("\x09\x00\x00", 3), 443), 8);
}

TEST(ProxyHandshake, ClosesOnAnotherProtocol)
{
    ProxyClient client;
    // The first byte is 'G' (0x47) where a SOCKS5 client sends its version, 5.
    client.socket().write("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(readExactly(client.socket(), 1).isEmpty());
    // The state is checked first because waitForDisconnected() returns false on a socket that is
    // already unconnected.
    EXPECT_TRUE(client.socket().state() == QAbstractSocket::UnconnectedState ||
                client.socket().waitForDisconnected(kGuardMilliseconds));
}

TEST(ProxyBounds, ATunnelBeyondTheLimitClosesTheQuietestOne)
{
    const QuietHost host;
    ProxyServer::Limits limits;
    // With room for two, the third connect must still succeed. The first tunnel has been quiet
    // longest, so it is the one closed, and the census settles at two again.
    limits.tunnels = 2;
    ProxyThread proxy(limits);
    ProxyClient first(proxy.port());
    ASSERT_EQ(first.connectTo(QuietHost::target, 443), kSucceeded);
    ProxyClient second(proxy.port());
    ASSERT_EQ(second.connectTo(QuietHost::target, 443), kSucceeded);
    ProxyClient third(proxy.port());
    EXPECT_EQ(third.connectTo(QuietHost::target, 443), kSucceeded);
    EXPECT_TRUE(closedByProxy(first.socket()));
    EXPECT_TRUE(censusReaches(proxy, [](const ProxyServer::Census &census) { return census.tunnels == 2; }));
}

// Returns fewer bytes than asked for when the peer ends, an error comes or nothing arrives within
// the guard, so callers compare the result with what they expect. The guard starts afresh before
// each read. 64 KiB takes at least four rounds of 16 KiB.
QByteArray receiveExactly(int descriptor, qsizetype count)
{
    QByteArray received;
    char chunk[16 * 1024];
    for (pollfd readable{descriptor, POLLIN, 0};
         received.size() < count && ::poll(&readable, 1, kGuardMilliseconds) == 1;) {
        // Asking for no more than what is still missing leaves later bytes in the socket for the
        // next call.
        const ssize_t got =
            ::recv(descriptor, chunk, size_t(std::min<qsizetype>(sizeof chunk, count - received.size())), 0);
        if (got <= 0)
            break;
        received.append(chunk, got);
    }
    return received;
}

// The proxy has closed the client's connection: its end has come, or an error.
bool closedByPeer(QTcpSocket &socket)
{
    char byte;
    // Looks at the descriptor directly, so the answer does not depend on Qt having processed
    // events, and MSG_PEEK leaves a waiting byte in place. If Qt has already dropped the socket
    // the descriptor is -1, and the resulting error counts as closed too.
    const ssize_t got = ::recv(int(socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN);
}

TEST(ProxyBounds, AClientBeyondTheHandshakeLimitClosesTheOnesWaitingLongest)
{
    // Time stands still: only the limit closes anyone, never a deadline.
    test::FakeScheduler clock;
    ProxyServer::Limits limits;
    limits.handshakes = 2;
    ProxyThread proxy(limits, &clock);
    std::vector<std::unique_ptr<ProxyClient>> clients;
    // With two handshakes allowed, client 3 pushes out client 1 and client 4 pushes out client 2,
    // which gives the expected true, true, false, false.
    for (int came = 1; came <= 4; ++came) {
        clients.push_back(std::make_unique<ProxyClient>(proxy.port()));
        // Each taken before the next comes: the order they came in is the order they waited.
        ASSERT_TRUE(
            censusReaches(proxy, [came](const ProxyServer::Census &census) { return census.accepted == came; }));
    }
    const auto closed = [&clients] {
        QList<bool> closed;
        for (const auto &client : clients)
            closed << closedByPeer(client->socket());
        return closed;
    };
    // The closes reach the clients some time after the accepts are counted, so the number is
    // awaited first and which clients they were is compared afterwards.
    ASSERT_TRUE(waitUntil([&] { return closed().count(true) == 2; }, kGuardMilliseconds)) << closed().count(true);
    EXPECT_EQ(closed(), (QList<bool>{true, true, false, false}));
    EXPECT_EQ(proxy.census().handshakes, 2);
}

TEST(ProxyBounds, WithNoDescriptorToSpareTheListenerRestsAndThenTakesTheWaitingClient)
{
    test::FakeScheduler clock;
    ProxyThread proxy({}, &clock);
    const auto advance = [&](double seconds) { proxy.call([&] { clock.advance(seconds); }); };
    // The client's socket is made first: from here on only the proxy wants a descriptor.
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_NE(client, -1);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Only the soft limit is lowered, so the saved value can be put back without privileges. The
    // limit holds for the whole process and therefore for the proxy too.
    rlimit none = saved;
    // Every number below the lowest free one is taken, so no new descriptor can be had.
    const int lowestFree = ::dup(client);
    ::close(lowestFree);
    // The limit is one more than the highest number allowed. If dup() returned 37, then 0 to 36
    // are in use and a limit of 37 leaves nothing to hand out.
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(*proxy.port());
    // From here until the limit is restored, results are only stored. An ASSERT would return at
    // once and leave every later test without descriptors.
    const bool connected = ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // An accept ends the wait as well, so a proxy that wrongly got a descriptor fails the checks
    // below at once instead of running into the guard.
    const bool tried = connected && censusReaches(proxy, [](const ProxyServer::Census &census) {
                           return census.exhausted > 0 || census.accepted > 0;
                       });
    // Turns of the proxy's event loop in which a listener left readable would be tried again.
    ProxyServer::Census resting;
    for (int turn = 0; turn < 3; ++turn)
        resting = proxy.census();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(tried);
    EXPECT_EQ(resting.exhausted, 1) << "the listener was tried again while it should rest";
    EXPECT_EQ(resting.accepted, 0);

    // The kernel completed the connection without an accept, so the client has been sitting in the
    // listening queue. Once the rest is over it must be taken without connecting again.
    advance(0.1);
    EXPECT_TRUE(censusReaches(proxy, [](const ProxyServer::Census &census) { return census.accepted == 1; }));
    // A greeting in version 5 with one method, no login. MSG_NOSIGNAL turns a closed peer into a
    // failed send instead of a signal that ends the program.
    ASSERT_EQ(::send(client, "\x05\x01\x00", 3, MSG_NOSIGNAL), 3);
    // The length is given because the zero byte would otherwise end the string after one
    // character.
    EXPECT_EQ(receiveExactly(client, 2), QByteArray("\x05\x00", 2));
    ::close(client);
}

TEST(ProxyBounds, AHostThatReadsNothingMakesTheTunnelHoldNoMoreThanItsWindow)
{
    const QuietHost host;
    ProxyServer::Limits limits;
    limits.tunnel.relayWindow = 64 * 1024;
    ProxyThread proxy(limits);
    ProxyClient client(proxy.port());
    ASSERT_EQ(client.connectTo(QuietHost::target, 443), kSucceeded);

    // Far more than every socket buffer on the way can take.
    client.socket().write(QByteArray(64 * 1024 * 1024, 'x'));
    // No event loop runs for the client, so waitForBytesWritten() is what moves its data along.
    // The short wait lets the loop look at the census again when nothing can be sent.
    for (QDeadlineTimer guard(kGuardMilliseconds);
         proxy.census().heldBytes < limits.tunnel.relayWindow && !guard.hasExpired();)
        client.socket().waitForBytesWritten(10);

    // The loop also ends when the window is exceeded, so equality is what catches a tunnel that
    // reads too much. The bytes left in the client show that the pressure reaches back to the
    // sender.
    EXPECT_EQ(proxy.census().heldBytes, limits.tunnel.relayWindow);
    EXPECT_GT(client.socket().bytesToWrite(), 0);
}

// A routed host whose listening queue is full, so that a connection to it stays in the making
// until the test takes the connection that fills it.
class StalledHost {
public:
    StalledHost()
    {
        // The kernel queues one connection beyond a backlog of none; the next one waits.
        const test::LoopbackListener listener = test::listenOnLoopback(0);
        m_listener = listener.descriptor;
        m_filler = test::connectToLoopback(listener.port);
        // A constructor cannot use ASSERT, which returns from the function, so a failure here is
        // recorded and construction goes on.
        EXPECT_NE(m_filler, -1);
        // The route is optional because it can be built only once the listener's port is known.
        m_route.emplace(QList<HttpTestRouting::FakeName>{},
                        QList<HttpTestRouting::Route>{{QStringLiteral("stalled.example.com"), 443, listener.port}});
    }
    ~StalledHost()
    {
        for (const int descriptor : {m_listener, m_filler, m_taken})
            if (descriptor != -1)
                ::close(descriptor);
    }
    StalledHost(const StalledHost &) = delete;
    StalledHost &operator=(const StalledHost &) = delete;
    static inline const QByteArray target = domainTarget("stalled.example.com");

    // Frees the queue and takes the connection that was waiting; -1 when none came.
    int acceptWaiting()
    {
        // This takes the filler's connection, which is already queued, and so makes room. The
        // waiting one may need a moment to get in, hence the poll. The returned descriptor belongs
        // to the caller, while m_taken is closed by the destructor.
        m_taken = ::accept(m_listener, nullptr, nullptr);
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, kGuardMilliseconds) != 1)
            return -1;
        return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_taken = -1;
    std::optional<FakeNames> m_route;
};

TEST(ProxyHandshake, WhatFollowsTheRequestWaitsInTheClientsSocketAndReachesTheHostWhole)
{
    StalledHost host;
    ProxyThread proxy;
    ProxyClient client(proxy.port());
    // The values run 0, 7, 14 and so on, and pass through all 256 before repeating, so a lost or
    // swapped piece shows up in the comparison.
    QByteArray early(64 * 1024, '\0');
    for (qsizetype i = 0; i < early.size(); ++i)
        early[i] = char(i * 7);
    // Greeting, request and payload go out together without waiting for a reply, so the proxy has
    // to find the end of each handshake message itself.
    client.socket().write(QByteArray("\x05\x01\x00", 3) + test::connectRequest('\x01', StalledHost::target, 443) +
                          early);
    ASSERT_TRUE(client.socket().waitForBytesWritten(kGuardMilliseconds));
    ASSERT_TRUE(censusReaches(proxy, [](const ProxyServer::Census &census) { return census.tunnels == 1; }));
    // The handshake was read to its last byte, and not one byte past it.
    EXPECT_EQ(proxy.census().heldBytes, 0);

    const int connection = host.acceptWaiting();
    ASSERT_NE(connection, -1);
    EXPECT_EQ(readExactly(client.socket(), 2), QByteArray("\x05\x00", 2));
    // The reply is 10 bytes long: version, code, a reserved byte, address type, four address bytes
    // and two for the port. Only the version and the success code matter here.
    EXPECT_EQ(readExactly(client.socket(), 10).left(2), QByteArray("\x05\x00", 2));
    EXPECT_EQ(receiveExactly(connection, early.size()), early);
    ::close(connection);
}

// The proxy with its time limits on a clock the test moves.
class ProxyClock : public testing::Test {
protected:
    // Keep both limits whole numbers: limits() casts them to int, so 9.5 would become 9 in the
    // proxy while advance() still moved by 9.5.
    static constexpr double kHandshake = 10;
    static constexpr double kIdle = 60;

    static ProxyServer::Limits limits()
    {
        ProxyServer::Limits limits;
        limits.tunnel.handshake = std::chrono::seconds(int(kHandshake));
        limits.tunnel.idle = std::chrono::seconds(int(kIdle));
        return limits;
    }
    void advance(double seconds)
    {
        // The proxy uses this clock as well, so it is moved through the proxy's call() and not
        // directly from the test.
        m_proxy.call([this, seconds] { m_clock.advance(seconds); });
    }
    // The proxy has not closed the client: nothing to read, and no end either.
    static bool open(QTcpSocket &socket)
    {
        char byte;
        // Not the exact opposite of closedByPeer(): an unread byte also gives false here. Read the
        // proxy's answers before asking.
        return ::recv(int(socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }

    // Must stay above m_proxy, which is given its address: members are built in this order and
    // destroyed in reverse, so the clock outlives the proxy.
    test::FakeScheduler m_clock;
    ProxyThread m_proxy{limits(), &m_clock};
};

struct StallCase {
    const char *name;
    int step; // 0 says nothing, 1 sends half a greeting, 2 greets, 3 asks for a host that never answers
};
void PrintTo(const StallCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProxyStall : public ProxyClock, public testing::WithParamInterface<StallCase> {};

TEST_P(ProxyStall, AClientStuckInItsHandshakeIsClosedAtTheDeadline)
{
    StalledHost host;
    ProxyClient client(m_proxy.port());
    if (GetParam().step == 1)
        client.socket().write("\x05");
    if (GetParam().step >= 2) {
        ASSERT_EQ(client.greet(QByteArray(1, '\0')), '\0');
    }
    if (GetParam().step == 3)
        client.socket().write(test::connectRequest('\x01', StalledHost::target, 443));
    // A client that has sent its request counts as a tunnel, even while its host has not answered;
    // the other steps still count as handshakes. Waiting for that count also makes sure the proxy
    // has taken the client before the clock moves.
    const int stage = GetParam().step == 3 ? 1 : 0;
    ASSERT_TRUE(censusReaches(m_proxy, [stage](const ProxyServer::Census &census) {
        return census.handshakes + census.tunnels == 1 && census.tunnels == stage;
    }));

    // After 9.5 seconds the client must still be there; the next half second completes the 10 and
    // must close it.
    advance(kHandshake - 0.5);
    EXPECT_TRUE(open(client.socket()));
    advance(0.5);
    EXPECT_TRUE(closedByProxy(client.socket()));
}

INSTANTIATE_TEST_SUITE_P(Stalls, ProxyStall,
                         testing::Values(StallCase{"silent", 0}, StallCase{"half a greeting", 1},
                                         StallCase{"greeted only", 2}, StallCase{"host never answers", 3}));

TEST_F(ProxyClock, AClientThatTricklesItsHandshakeIsClosedAtTheDeadlineAllTheSame)
{
    ProxyClient client(m_proxy.port());
    // A greeting that offers ten methods, sent a byte at a time over the whole time allowed.
    const QByteArray greeting = QByteArray("\x05\x0A", 2) + QByteArray(10, '\x02');
    // The greeting is 12 bytes long and only 10 are sent, one per second, so it is never complete.
    // A deadline renewed by each byte would leave the client open at the end.
    constexpr int kSteps = 10;
    for (int sent = 0; sent < kSteps; ++sent) {
        EXPECT_TRUE(open(client.socket())) << "closed after " << sent << " bytes";
        client.socket().write(greeting.mid(sent, 1));
        ASSERT_TRUE(client.socket().waitForBytesWritten(kGuardMilliseconds));
        // The byte must have been read before time moves on, or the trickle would not be spread
        // over the whole deadline.
        ASSERT_TRUE(
            censusReaches(m_proxy, [sent](const ProxyServer::Census &census) { return census.heldBytes == sent + 1; }));
        advance(kHandshake / kSteps);
    }
    EXPECT_TRUE(closedByProxy(client.socket()));
}

TEST_F(ProxyClock, ARunningRelayIsHeldToItsIdleLimitAlone)
{
    const test::EchoHost host;
    ProxyClient client(m_proxy.port());
    ASSERT_EQ(client.connectTo(test::EchoHost::target, 443), kSucceeded);

    // At 11 seconds the handshake's limit of 10 has passed, so a relay still bound by it would be
    // closed here.
    advance(kHandshake + 1);
    ASSERT_EQ(client.echo("past the handshake's deadline"), "past the handshake's deadline");
    // Each exchange moves the idle limit: two stretches of just under it, back to back.
    advance(kIdle - 1);
    ASSERT_EQ(client.echo("still in use"), "still in use");
    // The two stretches add up to 118 seconds, well over the limit of 60, so the relay survives
    // only if the exchange between them restarted the count.
    advance(kIdle - 1);
    ASSERT_EQ(client.echo("in use again"), "in use again");
    EXPECT_TRUE(open(client.socket()));

    advance(kIdle);
    EXPECT_TRUE(closedByProxy(client.socket()));
    EXPECT_TRUE(censusReaches(m_proxy, [](const ProxyServer::Census &census) { return census.tunnels == 0; }));
}

// A host that reads its request to the end before it answers, as a client that half-closes
// expects.
class AnswerAfterEnd {
public:
    AnswerAfterEnd()
    {
        const test::LoopbackListener listener = test::listenOnLoopback(1);
        m_listener = listener.descriptor;
        m_port = listener.port;
        // Started last, since serve() reads m_listener from the other thread.
        m_serving = std::async(std::launch::async, [this] { serve(); });
    }
    // The shutdown wakes serve() if no client ever came, instead of waiting out the guard. The
    // listener is closed only after the thread has finished, so the thread never works on a
    // descriptor number that has been given away again.
    ~AnswerAfterEnd()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_serving.wait();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, kGuardMilliseconds) != 1)
            return;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string request;
        char chunk[4096];
        // Ends only when the client's sending side is closed or an error comes, so no answer is
        // sent unless the proxy passes the half-close on.
        for (ssize_t got; (got = ::recv(connection, chunk, sizeof chunk, 0)) > 0;)
            request.append(chunk, size_t(got));
        const std::string answer = "answer to " + request;
        ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::future<void> m_serving;
};

TEST(ProxyTunnels, AClientThatHalfClosesStillGetsTheAnswer)
{
    AnswerAfterEnd host;
    const FakeNames route({}, {{QStringLiteral("answer.example.com"), 443, host.port()}});
    ProxyThread proxy;
    ProxyClient client(proxy.port());
    ASSERT_EQ(client.connectTo(domainTarget("answer.example.com"), 443), kSucceeded);

    client.socket().write("question");
    // The shutdown below goes past Qt to the descriptor, so the question must have left Qt's
    // buffer first. Qt's own disconnect would close both directions.
    ASSERT_TRUE(client.socket().waitForBytesWritten(kGuardMilliseconds));
    ::shutdown(int(client.socket().socketDescriptor()), SHUT_WR);
    QByteArray answer;
    // Runs until the far end closes, which makes the wait fail; the read after the loop picks up
    // anything that came together with that end.
    while (client.socket().waitForReadyRead(kGuardMilliseconds))
        answer += client.socket().readAll();
    answer += client.socket().readAll();
    EXPECT_EQ(answer, "answer to question");
}

TEST(ProxyTunnels, EndingTheProxyClosesEveryTunnel)
{
    const QuietHost host;
    // Held by pointer so that the proxy can be ended while both clients are still there to see it.
    auto proxy = std::make_unique<ProxyThread>();
    ProxyClient relaying(proxy->port());
    ASSERT_EQ(relaying.connectTo(QuietHost::target, 443), kSucceeded);
    // Connected but silent, so the shutdown is also tested on a client that has no tunnel yet.
    ProxyClient greeting(proxy->port());
    proxy.reset();
    EXPECT_TRUE(closedByProxy(relaying.socket()));
    EXPECT_TRUE(closedByProxy(greeting.socket()));
}

// Clients from processes of a real other user, and the proxy's owner set to that user: the
// owner is the one of the client's end of the connection, never of the proxy's own end.
struct OwnerCase {
    const char *name;
    bool ownedByTheOtherUser;
    bool clientIsTheOtherUser;
};
void PrintTo(const OwnerCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProxyOwner : public testing::TestWithParam<OwnerCase> {};

TEST_P(ProxyOwner, OnlyTheOwnersProcessesAreAnswered)
{
    // Only the cases with a client of another user need root. Setting the proxy's owner to another
    // user does not, so that refusal is tested in ordinary runs too.
    if (GetParam().clientIsTheOtherUser && ::geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    const std::optional<uid_t> other = test::unusedUserId();
    ASSERT_TRUE(other) << "no free user id";
    ProxyServer::Limits limits;
    if (GetParam().ownedByTheOtherUser)
        limits.owner = *other;
    ProxyThread proxy(limits);
    const std::optional<uid_t> client = GetParam().clientIsTheOtherUser ? other : std::nullopt;
    // The client is the owner's when both flags agree: both set or both clear.
    const bool owners = GetParam().ownedByTheOtherUser == GetParam().clientIsTheOtherUser;

    EXPECT_EQ(test::greetingAnswerFrom(*proxy.port(), client), owners ? std::optional('\0') : std::nullopt);
    const ProxyServer::Census census = proxy.census();
    // A refused client is counted as accepted as well: its connection is taken first and then
    // dropped without an answer.
    EXPECT_EQ(census.accepted, 1);
    EXPECT_EQ(census.refused, owners ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Users, ProxyOwner,
                         testing::Values(OwnerCase{"another user's client", false, true},
                                         OwnerCase{"this user's client, another user's proxy", true, false},
                                         OwnerCase{"the owning other user's client", true, true},
                                         OwnerCase{"this user's client, this user's proxy", false, false}));

// The engine looks up no name itself: only the proxy's check stands between a page and these
// names.
TEST(WebViewProxyPages, APublicNameThatAnswersWithAPrivateAddressLoadsNothing)
{
    const FakeNames names({{QStringLiteral("rebind.example.com"), 443, QStringLiteral("127.0.0.1")},
                           {QStringLiteral("intranet.example.com"), 443, QStringLiteral("10.1.2.3")}});
    // The image from other.example.com is the control: its load shows that the page fetches its
    // parts at all, so zero hits for the other two come from the proxy's check.
    pages().page("/rebinding", "<html><body><img src='https://other.example.com/routed.png'>"
                               "<img src='https://rebind.example.com/rebound.png'>"
                               "<script>fetch('https://intranet.example.com/inside').catch(() => {});</script>"
                               "</body></html>");
    // The page server is shared by the suite and keeps counting, so this path is compared with its
    // earlier number.
    const int routedBefore = pages().hits("/routed.png");

    // fetch() blocks until the page is done, while the engine needs the test's thread to go on
    // handling events, so the call runs on a worker.
    const FetchedWebPage page = test::offGuiThread([] {
        return WebViewPageFetcher(kGuardLimit)
            .fetch(testUrl("https://www.example.com/rebinding"), {}, CancellationToken());
    });

    EXPECT_TRUE(page.html.contains(u"rebound.png"));
    EXPECT_EQ(pages().hits("/routed.png"), routedBefore + 1);
    EXPECT_EQ(pages().hits("/rebound.png"), 0);
    EXPECT_EQ(pages().hits("/inside"), 0);
    try {
        WebViewPageFetcher(kGuardLimit)
            .fetch(testUrl("https://rebind.example.com/rebound-page"), {}, CancellationToken());
        ADD_FAILURE() << "the page loaded";
    } catch (const LinkVideoError &error) {
        // A refused address reaches the caller as the ordinary network error, with nothing that
        // sets it apart.
        EXPECT_EQ(error, LinkVideoError::network());
    }
    EXPECT_EQ(pages().hits("/rebound-page"), 0);
}

} // namespace
} // namespace stashwick
