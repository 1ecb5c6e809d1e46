// Another local program opening connections to the proxy by the thousand, as this user or as
// another: the engine's tunnels keep relaying, new clients and page loads are served, and the
// proxy holds no more descriptors than its limits allow.
#include "pipeline/webview/ProxyThread.h"
#include "pipeline/webview/WebViewPageFetcher.h"
#include "tests/support/TestUrls.h"
#include "tests/webview/LoopbackPages.h"
#include "tests/webview/ProxyTesting.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace stashwick {
namespace {

using test::becomeUser;
using test::closeAllBut;
using test::closedByProxy;
using test::EchoHost;
using test::kGuardMilliseconds;
using test::kSucceeded;
using test::pages;
using test::ProxyClient;
using test::unusedUserId;

constexpr int kFloodSize = 4000;

enum class Kind { Idle, Greeting };

// `count` connections to the proxy on `port` from a child process, each idle or with a
// greeting, made as `user` when one is given (which takes root). The child makes them
// all, then holds them until the flood ends.
class Flood {
public:
    Flood(quint16 port, int count, Kind kind, std::optional<uid_t> user) : m_descriptors(std::size_t(count), -1)
    {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        sockaddr_in proxy{};
        proxy.sin_family = AF_INET;
        proxy.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        proxy.sin_port = htons(port);
        m_child = ::fork();
        if (m_child == 0) {
            // Only system calls from here on: the test process has many threads.
            closeAllBut(toChild[0], fromChild[1]);
            runChild(proxy, kind, user, toChild[0], fromChild[1]);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_commands = toChild[1];
        m_answers = fromChild[0];
        if (m_child > 0)
            m_connected = answer().value_or(0);
    }

    ~Flood()
    {
        ::close(m_commands);
        ::close(m_answers);
        if (m_child > 0)
            ::waitpid(m_child, nullptr, 0);
    }
    Flood(const Flood &) = delete;
    Flood &operator=(const Flood &) = delete;

    int connected() const { return m_connected; }

    // Waits until the proxy has closed every connection but the newest `kept`; how many of
    // those it answered with any byte first, or nothing when one stayed open.
    std::optional<int> closedAllBut(int kept)
    {
        if (::write(m_commands, &kept, sizeof kept) != sizeof kept)
            return std::nullopt;
        const std::optional<int> answered = answer();
        return answered && *answered >= 0 ? answered : std::nullopt;
    }

private:
    std::optional<int> answer() const
    {
        int value = 0;
        if (::read(m_answers, &value, sizeof value) != sizeof value)
            return std::nullopt;
        return value;
    }

    [[noreturn]] void runChild(const sockaddr_in &proxy, Kind kind, std::optional<uid_t> user, int commands,
                               int answers)
    {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (user && !becomeUser(*user))
            ::_exit(2);
        int made = 0;
        for (int &descriptor : m_descriptors) {
            descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (descriptor < 0 || ::connect(descriptor, reinterpret_cast<const sockaddr *>(&proxy), sizeof proxy) != 0)
                break;
            if (kind == Kind::Greeting)
                ::send(descriptor, "\x05\x01\x00", 3, MSG_NOSIGNAL);
            ++made;
        }
        ::write(answers, &made, sizeof made);
        for (int kept; ::read(commands, &kept, sizeof kept) == sizeof kept;) {
            int answered = 0;
            for (int i = 0; i + kept < made && answered >= 0; ++i) {
                const int result = waitForClose(m_descriptors[std::size_t(i)]);
                answered = result < 0 ? -1 : answered + result;
            }
            ::write(answers, &answered, sizeof answered);
        }
        ::_exit(0);
    }

    // 1 when the proxy sent bytes before it closed, 0 when it closed unanswered, -1 when the
    // connection stayed open.
    static int waitForClose(int descriptor)
    {
        int answered = 0;
        char chunk[64];
        for (pollfd readable{descriptor, POLLIN, 0}; ::poll(&readable, 1, kGuardMilliseconds) == 1;) {
            const ssize_t got = ::recv(descriptor, chunk, sizeof chunk, 0);
            if (got <= 0)
                return answered;
            answered = 1;
        }
        return -1;
    }

    std::vector<int> m_descriptors;
    pid_t m_child = -1;
    int m_commands = -1;
    int m_answers = -1;
    int m_connected = 0;
};

int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

struct FloodCase {
    const char *name;
    Kind kind;
    bool anotherUser;
};
void PrintTo(const FloodCase &c, std::ostream *out)
{
    *out << c.name;
}
std::string caseName(const testing::TestParamInfo<FloodCase> &info)
{
    return info.param.name;
}

const auto kFloods = testing::Values(FloodCase{"IdleClientsOfThisUser", Kind::Idle, false},
                                     FloodCase{"GreetingOnlyClientsOfThisUser", Kind::Greeting, false},
                                     FloodCase{"GreetingClientsOfAnotherUser", Kind::Greeting, true});

class ProxyFlood : public testing::TestWithParam<FloodCase> {
protected:
    void SetUp() override
    {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_max < rlim_t(kFloodSize + 64))
            GTEST_SKIP() << "a child process may not open " << kFloodSize << " connections here";
        if (GetParam().anotherUser) {
            if (::geteuid() != 0)
                GTEST_SKIP() << "acting as another user takes root";
            m_user = unusedUserId();
            ASSERT_TRUE(m_user) << "no free user id";
        }
    }
    // The proxy closes every connection of another user unanswered, and holds as many of this
    // user's as it holds handshakes.
    std::optional<int> answeredOnceTaken(Flood &flood, int handshakes) const
    {
        return flood.closedAllBut(GetParam().anotherUser ? 0 : handshakes);
    }

    std::optional<uid_t> m_user;
};

TEST_P(ProxyFlood, TunnelsAndNewClientsAreServedAndDescriptorsStayWithinTheLimits)
{
    const EchoHost host;
    const ProxyServer::Limits limits;
    ProxyThread proxy(limits);
    ProxyClient relaying(proxy.port());
    ASSERT_EQ(relaying.connectTo(EchoHost::target, 443), kSucceeded);
    ASSERT_EQ(relaying.echo("before"), "before");
    const int before = openDescriptors();

    Flood flood(*proxy.port(), kFloodSize, GetParam().kind, m_user);
    ASSERT_EQ(flood.connected(), kFloodSize);
    const std::optional<int> answered = answeredOnceTaken(flood, limits.handshakes);
    ASSERT_TRUE(answered) << "a connection the proxy should have closed stayed open";
    if (GetParam().anotherUser) {
        EXPECT_EQ(*answered, 0) << "another user's connections were answered";
    }

    const ProxyServer::Census census = proxy.census();
    EXPECT_EQ(census.accepted, kFloodSize + 1);
    EXPECT_EQ(census.refused, GetParam().anotherUser ? kFloodSize : 0);
    EXPECT_EQ(census.tunnels, 1);
    EXPECT_LE(census.handshakes, limits.handshakes);
    // The relaying tunnel's two sockets and a full set of handshakes, never more.
    EXPECT_LE(census.peakDescriptors, limits.handshakes + 2);
    // The flood's two pipes to its child and the handshakes held, and a few that the engine's
    // threads may open meanwhile.
    EXPECT_LE(openDescriptors(), before + 2 + census.handshakes + 4) << "descriptors were left open";

    EXPECT_EQ(relaying.echo("after"), "after") << "the flood closed a relaying tunnel";
    ProxyClient newcomer(proxy.port());
    ASSERT_EQ(newcomer.connectTo(EchoHost::target, 443), kSucceeded);
    EXPECT_EQ(newcomer.echo("newcomer"), "newcomer");
}

INSTANTIATE_TEST_SUITE_P(Floods, ProxyFlood, kFloods, caseName);

// The page's image is answered only once the flood has been taken, so the engine's tunnel that
// carries it waits through the whole flood.
class WebViewFlood : public ProxyFlood {};

TEST_P(WebViewFlood, APageLoadsWhileThousandsOfConnectionsArrive)
{
    const std::string name = GetParam().name;
    const std::string held = "/flood-" + name + ".png";
    struct Outcome {
        std::optional<Flood> flood;
        int connected = 0;
        std::optional<int> answered;
    };
    auto outcome = std::make_shared<Outcome>();
    const auto user = m_user;
    const bool anotherUser = GetParam().anotherUser;
    const Kind kind = GetParam().kind;
    pages().route(held, [outcome, user, anotherUser, kind](const httplib::Request &, httplib::Response &response) {
        if (!outcome->flood) {
            outcome->flood.emplace(*WebViewProxy::install(), kFloodSize, kind, user);
            outcome->connected = outcome->flood->connected();
            outcome->answered = outcome->flood->closedAllBut(anotherUser ? 0 : ProxyServer::Limits().handshakes);
        }
        response.set_content("<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>", "image/svg+xml");
    });
    pages().page("/flood-" + name, "<html><body><img src='" + held +
                                       "' onload='document.body.dataset.held = \"loaded\"'"
                                       " onerror='document.body.dataset.held = \"failed\"'></body></html>");

    const FetchedWebPage page = test::offGuiThread([&name] {
        return WebViewPageFetcher(test::kGuardLimit)
            .fetch(testUrl(QString::fromStdString("https://www.example.com/flood-" + name)), {}, CancellationToken());
    });

    EXPECT_EQ(outcome->connected, kFloodSize);
    EXPECT_TRUE(outcome->answered) << "a connection the proxy should have closed stayed open";
    if (anotherUser) {
        EXPECT_EQ(outcome->answered, 0) << "another user's connections were answered";
    }
    EXPECT_TRUE(page.html.contains(u"data-held=\"loaded\"")) << page.html.toStdString();
    EXPECT_EQ(pages().hits(held), 1) << "the engine had to ask again";
    ProxyClient newcomer;
    EXPECT_EQ(newcomer.connectTo(test::domainTarget("www.example.com"), 443), kSucceeded);
}

INSTANTIATE_TEST_SUITE_P(Floods, WebViewFlood, kFloods, caseName);

} // namespace
} // namespace stashwick
