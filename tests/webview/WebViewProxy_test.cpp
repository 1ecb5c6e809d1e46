#include "pipeline/webview/WebViewProxy.h"

#include "net/HttpTestRouting.h"
#include "net/LinkVideoError.h"
#include "pipeline/webview/ProxyServer.h"
#include "pipeline/webview/WebViewPageFetcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "tests/webview/LoopbackPages.h"
#include "tests/webview/WebViewTesting.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stashwick {
namespace {

using test::kGuardLimit;
using test::pages;

constexpr int kGuardMilliseconds = int(kGuardLimit * 1000);

// The suite's routing with stand-in DNS answers or routes added, for one test.
class FakeNames {
public:
    explicit FakeNames(QList<HttpTestRouting::FakeName> names, QList<HttpTestRouting::Route> routes = {})
        : m_suite(HttpTestRouting::installed())
    {
        auto routing = std::make_shared<HttpTestRouting>(*m_suite);
        routing->names = std::move(names);
        routing->routes += routes;
        HttpTestRouting::install(routing);
    }
    ~FakeNames() { HttpTestRouting::install(m_suite); }

private:
    const std::shared_ptr<const HttpTestRouting> m_suite;
};

QByteArray readExactly(QTcpSocket &socket, qsizetype count)
{
    QByteArray read;
    while (read.size() < count && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(kGuardMilliseconds)))
        read += socket.read(count - read.size());
    return read;
}

QByteArray domainTarget(const QByteArray &name)
{
    return QByteArray(1, '\x03') + char(name.size()) + name;
}

QByteArray ipv4Target(quint32 address)
{
    QByteArray target(1, '\x01');
    for (int shift = 24; shift >= 0; shift -= 8)
        target += char(address >> shift);
    return target;
}

// A SOCKS5 client of the proxy, as the web engine is one.
class ProxyClient {
public:
    // A client of the application's proxy, or of the one on `port`.
    explicit ProxyClient(std::optional<quint16> port = WebViewProxy::install())
    {
        EXPECT_TRUE(port);
        m_socket.setProxy(QNetworkProxy::NoProxy);
        m_socket.connectToHost(QHostAddress::LocalHost, port.value_or(0));
        EXPECT_TRUE(m_socket.waitForConnected(kGuardMilliseconds));
    }

    // The method the proxy chose from those offered, or nothing when it closed.
    std::optional<char> greet(const QByteArray &methods)
    {
        m_socket.write(QByteArray("\x05", 1) + char(methods.size()) + methods);
        const QByteArray choice = readExactly(m_socket, 2);
        return choice.size() == 2 ? std::optional(choice[1]) : std::nullopt;
    }

    // The reply code to a request for `target` (address type and address) and `port`.
    std::optional<int> request(char command, const QByteArray &target, quint16 port)
    {
        m_socket.write(QByteArray("\x05", 1) + command + '\0' + target + char(port >> 8) + char(port & 0xFF));
        const QByteArray answer = readExactly(m_socket, 10);
        return answer.size() == 10 ? std::optional(int(quint8(answer[1]))) : std::nullopt;
    }

    std::optional<int> connectTo(const QByteArray &target, quint16 port)
    {
        if (greet(QByteArray(1, '\0')) != '\0')
            return std::nullopt;
        return request('\x01', target, port);
    }

    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

constexpr int kSucceeded = 0;
constexpr int kNotAllowed = 2;

// A listener that no route names: whatever reaches it came past the check.
class UnroutedListener : public testing::Test {
protected:
    void SetUp() override
    {
        m_listener.setProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(m_listener.listen(QHostAddress::LocalHost, 0));
    }
    quint16 port() const { return m_listener.serverPort(); }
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
    ProxyClient onlyPassword;
    EXPECT_EQ(onlyPassword.greet(QByteArray(1, '\x02')), '\xFF');

    ProxyClient binding;
    ASSERT_EQ(binding.greet(QByteArray(1, '\0')), '\0');
    EXPECT_EQ(binding.request('\x02', domainTarget("www.example.com"), 443), 7);

    ProxyClient oddAddress;
    ASSERT_EQ(oddAddress.greet(QByteArray(1, '\0')), '\0');
    EXPECT_EQ(oddAddress.request('\x01', QByteArray("\x09\x00\x00", 3), 443), 8);
}

TEST(ProxyHandshake, ClosesOnAnotherProtocol)
{
    ProxyClient client;
    client.socket().write("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(readExactly(client.socket(), 1).isEmpty());
    EXPECT_TRUE(client.socket().state() == QAbstractSocket::UnconnectedState ||
                client.socket().waitForDisconnected(kGuardMilliseconds));
}

bool closedByProxy(QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(kGuardMilliseconds);
}

// Waits until the proxy's census satisfies `condition`; false when it never did.
bool censusReaches(const ProxyThread &proxy, const std::function<bool(const ProxyServer::Census &)> &condition)
{
    for (QDeadlineTimer guard(kGuardMilliseconds); !guard.hasExpired(); QThread::yieldCurrentThread())
        if (condition(proxy.census()))
            return true;
    return false;
}

// A routed host that takes connections and never reads or closes them: a tunnel to it ends
// only by the proxy's doing.
class QuietHost {
public:
    QuietHost()
    {
        m_listener.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(m_listener.listen(QHostAddress::LocalHost, 0));
        m_route.emplace(
            QList<HttpTestRouting::FakeName>{},
            QList<HttpTestRouting::Route>{{QStringLiteral("quiet.example.com"), 443, m_listener.serverPort()}});
    }
    static inline const QByteArray target = domainTarget("quiet.example.com");

private:
    QTcpServer m_listener;
    std::optional<FakeNames> m_route;
};

TEST(ProxyBounds, ATunnelBeyondTheLimitClosesTheQuietestOne)
{
    const QuietHost host;
    ProxyServer::Limits limits;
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

TEST(ProxyBounds, ATunnelThatPassesNothingIsClosedAtTheIdleLimit)
{
    const QuietHost host;
    ProxyServer::Limits limits;
    limits.tunnel.idle = std::chrono::milliseconds(50);
    ProxyThread proxy(limits);
    ProxyClient client(proxy.port());
    ASSERT_EQ(client.connectTo(QuietHost::target, 443), kSucceeded);
    EXPECT_TRUE(closedByProxy(client.socket()));
    EXPECT_TRUE(censusReaches(proxy, [](const ProxyServer::Census &census) { return census.tunnels == 0; }));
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
    for (QDeadlineTimer guard(kGuardMilliseconds);
         proxy.census().heldBytes < limits.tunnel.relayWindow && !guard.hasExpired();)
        client.socket().waitForBytesWritten(10);

    EXPECT_EQ(proxy.census().heldBytes, limits.tunnel.relayWindow);
    EXPECT_GT(client.socket().bytesToWrite(), 0);
}

// A host that reads its request to the end before it answers, as a client that half-closes
// expects.
class AnswerAfterEnd {
public:
    AnswerAfterEnd()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        EXPECT_EQ(::listen(m_listener, 1), 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_serving = std::async(std::launch::async, [this] { serve(); });
    }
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
    ASSERT_TRUE(client.socket().waitForBytesWritten(kGuardMilliseconds));
    ::shutdown(int(client.socket().socketDescriptor()), SHUT_WR);
    QByteArray answer;
    while (client.socket().waitForReadyRead(kGuardMilliseconds))
        answer += client.socket().readAll();
    answer += client.socket().readAll();
    EXPECT_EQ(answer, "answer to question");
}

TEST(ProxyTunnels, EndingTheProxyClosesEveryTunnel)
{
    const QuietHost host;
    auto proxy = std::make_unique<ProxyThread>();
    ProxyClient relaying(proxy->port());
    ASSERT_EQ(relaying.connectTo(QuietHost::target, 443), kSucceeded);
    ProxyClient greeting(proxy->port());
    proxy.reset();
    EXPECT_TRUE(closedByProxy(relaying.socket()));
    EXPECT_TRUE(closedByProxy(greeting.socket()));
}

TEST(ProxyTunnels, AnotherUsersProcessesAreClosedUnanswered)
{
    ProxyServer::Limits limits;
    limits.owner = ::getuid() + 1;
    ProxyThread proxy(limits);
    ProxyClient client(proxy.port());
    EXPECT_EQ(client.greet(QByteArray(1, '\0')), std::nullopt);
    EXPECT_TRUE(closedByProxy(client.socket()));
}

// The engine's own resolver sends every name of example.com to the suite's server: only the
// proxy's check stands between a page and these names.
TEST(WebViewProxyPages, APublicNameThatAnswersWithAPrivateAddressLoadsNothing)
{
    const FakeNames names({{QStringLiteral("rebind.example.com"), 443, QStringLiteral("127.0.0.1")},
                           {QStringLiteral("intranet.example.com"), 443, QStringLiteral("10.1.2.3")}});
    pages().page("/rebinding", "<html><body><img src='https://other.example.com/routed.png'>"
                               "<img src='https://rebind.example.com/rebound.png'>"
                               "<script>fetch('https://intranet.example.com/inside').catch(() => {});</script>"
                               "</body></html>");
    const int routedBefore = pages().hits("/routed.png");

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
        EXPECT_EQ(error, LinkVideoError::network());
    }
    EXPECT_EQ(pages().hits("/rebound-page"), 0);
}

} // namespace
} // namespace stashwick
