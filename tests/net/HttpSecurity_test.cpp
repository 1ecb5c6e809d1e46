// Hostile addresses, redirect targets and DNS answers: every one is refused before a byte
// reaches it. Every host name is routed to the loopback server, so an address that slipped
// through would show up there.
#include "net/BoundedFetch.h"
#include "net/WebVideoDownloader.h"
#include "tests/support/NetworkFixture.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QUrl>

namespace stashwick::test {
namespace {

const char *const kHostileTargets[] = {
    "https://127.0.0.1/secret",
    "https://2130706433/secret", // decimal IPv4
    "https://0x7f000001/secret", // hexadecimal IPv4
    "https://0177.0.0.1/secret", // octal IPv4
    "https://0x7f.0.0.1/secret", // mixed forms
    "https://127.1/secret",      // shortened IPv4
    "https://[::1]/secret",
    "https://[::ffff:127.0.0.1]/secret", // IPv4-mapped IPv6
    "https://[::ffff:7f00:1]/secret",
    "https://[0:0:0:0:0:ffff:a9fe:a9fe]/secret",
    "https://169.254.169.254/latest/meta-data/",
    "http://metadata.google.internal/computeMetadata/v1/",
    "https://[fe80::1]/secret",
    "https://[fc00::1]/secret",
    "https://10.0.0.1/secret",
    "https://192.168.1.1/secret",
    "https://172.16.0.1/secret",
    "https://100.64.0.1/secret",
    "https://0.0.0.0/secret",
    "https://[::]/secret",
    "https://224.0.0.1/secret",
    "https://localhost/secret",
    "https://api.localhost/secret",
    "https://printer.local/secret",
    "https://router.home.arpa/secret",
    "https://www.example.com:8443/secret", // a port other than 443
    "https://www.example.com:22/secret",
    "https://user:pass@www.example.com/secret",
    "https://www.example.com@127.0.0.1/secret",
    "//127.0.0.1/secret", // scheme-relative
    "file:///etc/passwd",
    "ftp://www.example.com/secret",
    "gopher://www.example.com:70/secret",
    "dict://www.example.com/secret",
    "javascript:alert(1)",
    "data:text/html,secret",
};

struct HostileCase {
    const char *target;
    bool asRedirect;
};
void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << (c.asRedirect ? "redirect to " : "") << c.target;
}

std::vector<HostileCase> hostileCases()
{
    std::vector<HostileCase> cases;
    for (const char *target : kHostileTargets) {
        if (QByteArray(target).startsWith("//") == false)
            cases.push_back({target, false});
        cases.push_back({target, true});
    }
    return cases;
}

class HostileTargetTest : public NetworkTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    QString address() const
    {
        const QString target = QString::fromLatin1(GetParam().target);
        if (!GetParam().asRedirect)
            return target;
        return QStringLiteral("https://www.example.com/redirect?to=") +
               QString::fromLatin1(QUrl::toPercentEncoding(target));
    }

    // Nothing but the redirecting page may have reached the server.
    void expectNothingSentToTheTarget() const
    {
        const auto seen = server.seenRequests();
        for (const auto &request : seen)
            EXPECT_EQ(request.path, QStringLiteral("/redirect")) << request.host.toStdString();
        EXPECT_EQ(seen.size(), GetParam().asRedirect ? 1 : 0);
    }

    CancellationToken cancel;
};

TEST_P(HostileTargetTest, BoundedFetchRefusesAndSendsNothing)
{
    const auto parsed = WebUrl::parse(address());
    if (!parsed)
        return; // no address at all: nothing can be sent
    try {
        BoundedFetch::read(HttpRequest(*parsed), 10000, 10, cancel);
        ADD_FAILURE() << "fetched";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::unsupportedLink());
    }
    expectNothingSentToTheTarget();
}

TEST_P(HostileTargetTest, DownloaderRefusesAndLeavesNoFile)
{
    const auto parsed = WebUrl::parse(address());
    if (!parsed)
        return;
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("media.mp4"));
    try {
        WebVideoDownloader().downloadAudio(*parsed, {}, path, 10000, {}, cancel);
        ADD_FAILURE() << "downloaded";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, GetParam().asRedirect ? LinkVideoError::unsupportedLink() : LinkVideoError::notAVideo());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    expectNothingSentToTheTarget();
}

INSTANTIATE_TEST_SUITE_P(Targets, HostileTargetTest, ::testing::ValuesIn(hostileCases()));

// Public-looking names whose DNS answer is a private address: the name test passes them,
// the connect-time check refuses them. The routing here covers only www.example.com.
struct RebindCase {
    const char *host;
    const char *address;
};
void PrintTo(const RebindCase &c, std::ostream *out)
{
    *out << c.host << " -> " << c.address;
}

class RebindingTest : public ::testing::TestWithParam<RebindCase> {
protected:
    void SetUp() override
    {
        server.start();
        HttpTestRouting::Route route = server.route(QStringLiteral("www.example.com"));
        routing.emplace(QList<HttpTestRouting::Route>{route},
                        QList<HttpTestRouting::FakeName>{
                            {QString::fromLatin1(GetParam().host), 443, QString::fromLatin1(GetParam().address)}});
    }

    LoopbackHttpsServer server;
    std::optional<ScopedHttpRouting> routing;
    CancellationToken cancel;
};

TEST_P(RebindingTest, ConnectionToAPrivateAddressIsRefused)
{
    const WebUrl target = *WebUrl::parse(QStringLiteral("https://%1/secret").arg(QString::fromLatin1(GetParam().host)));
    try {
        BoundedFetch::read(HttpRequest(target), 10000, 5, cancel);
        ADD_FAILURE() << "fetched";
    } catch (const LinkVideoError &error) {
        // Refused before connecting: a connection attempt would have failed as `network`.
        EXPECT_EQ(error, LinkVideoError::unsupportedLink());
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RebindingTest,
                         ::testing::Values(RebindCase{"rebind.example.com", "127.0.0.1"},
                                           RebindCase{"metadata.example.com", "169.254.169.254"},
                                           RebindCase{"intranet.example.com", "10.1.2.3"},
                                           RebindCase{"carrier.example.com", "100.64.1.1"},
                                           RebindCase{"mapped.example.com", "[::ffff:127.0.0.1]"},
                                           RebindCase{"six.example.com", "[::1]"}));

TEST(RebindingRouteTest, TheRoutedLoopbackTargetIsTheOnlyLoopbackAllowed)
{
    // The routed port is permitted; the same address on another port is not.
    LoopbackHttpsServer routed;
    LoopbackHttpsServer other;
    routed.start();
    other.start();
    ScopedHttpRouting routing({routed.route(QStringLiteral("www.example.com"))},
                              {{QStringLiteral("other.example.com"), 443, QStringLiteral("127.0.0.1")}});
    CancellationToken cancel;
    EXPECT_NO_THROW(BoundedFetch::read(HttpRequest(*WebUrl::parse(QStringLiteral("https://www.example.com/x"))), 1000,
                                       5, cancel, false));
    EXPECT_THROW(BoundedFetch::read(HttpRequest(*WebUrl::parse(QStringLiteral("https://other.example.com/x"))), 1000, 5,
                                    cancel, false),
                 LinkVideoError);
    EXPECT_TRUE(other.seenRequests().isEmpty());
}

} // namespace
} // namespace stashwick::test
