// The resolver that makes its own requests, over real HTTPS to a loopback server that
// plays the services' pages: its default transport, its cookies and status checks.
#include "links/InstagramGraphResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/QtPrinters.h"

#include <QUrlQuery>
#include <gtest/gtest.h>
#include <httplib.h>

namespace stashwick::test {
namespace {

WebUrl url(const char *text)
{
    // The parse result is dereferenced unchecked, so pass only addresses that parse.
    return *WebUrl::parse(QString::fromUtf8(text));
}

class ResolverTransports : public ::testing::Test {
protected:
    void SetUp() override
    {
        httplib::Server &routes = server.routes();
        const std::string reelPage = fixtureText(QStringLiteral("pages/instagram-reel-page-lsd.html")).toStdString();
        const std::string reply = fixtureText(QStringLiteral("pages/instagram-graphql-reply.json")).toStdString();
        // The handler sits under /reel/ although the first test asks for /p/DAbc-12_x/, so the
        // resolver has to fetch the reel form of the address to get this page.
        routes.Get("/reel/DAbc-12_x/", [reelPage](const httplib::Request &, httplib::Response &response) {
            response.set_header("Set-Cookie", "csrftoken=tok123; Path=/; Domain=.instagram.com");
            response.set_content(reelPage, "text/html");
        });
        // The same page goes out with status 404, so its token is still there to read while the
        // status says the page is missing.
        routes.Get("/reel/Hidden1/", [reelPage](const httplib::Request &, httplib::Response &response) {
            response.status = 404;
            response.set_content(reelPage, "text/html");
        });
        routes.Post("/api/graphql", [reply](const httplib::Request &, httplib::Response &response) {
            response.set_content(reply, "application/json");
        });
        server.start();
        routing.emplace(QList<HttpTestRouting::Route>{server.route()});
    }

    LoopbackHttpsServer server;
    // Declared after the server, so it is destroyed first and the routes are gone before the
    // server they point to. It is filled only once the server has started.
    std::optional<ScopedHttpRouting> routing;
};

TEST_F(ResolverTransports, GraphResolverCarriesThePageCookiesToTheQuery)
{
    const ResolvedLinkVideo video = InstagramGraphResolver().resolve(url("https://www.instagram.com/p/DAbc-12_x/"), {});
    EXPECT_EQ(video.mediaURL, url("https://scontent.cdninstagram.com/o1/v/t16/f2/m86/reel.mp4?efg=1&oh=00"));

    const auto seen = server.seenRequests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].method, QStringLiteral("GET"));
    // The first request has nothing to send back yet; the cookie arrives with its answer.
    EXPECT_FALSE(seen[0].headers.contains(QStringLiteral("cookie")));
    EXPECT_EQ(seen[1].method, QStringLiteral("POST"));
    EXPECT_EQ(seen[1].headers.value(QStringLiteral("cookie")), QStringLiteral("csrftoken=tok123"));
    // The cookie's value is repeated in a header of its own. The lsd value is in no header the
    // server sets, which leaves the page body as its source.
    EXPECT_EQ(seen[1].headers.value(QStringLiteral("x-csrftoken")), QStringLiteral("tok123"));
    EXPECT_EQ(seen[1].headers.value(QStringLiteral("x-fb-lsd")), QStringLiteral("AVq-Lz9Pr3c"));
}

TEST_F(ResolverTransports, GraphResolverReportsAMissingPageByItsStatus)
{
    // No handler matches /reel/Gone1/, so httplib answers 404 by itself, without a page or token.
    // The single request seen shows that no query followed.
    EXPECT_EQ(errorOf([] { InstagramGraphResolver().resolve(url("https://www.instagram.com/reel/Gone1/"), {}); }),
              LinkVideoError::httpStatus(404));
    EXPECT_EQ(server.seenRequests().size(), 1);
}

TEST_F(ResolverTransports, GraphResolverQueriesWithTheTokenOfANotFoundPage)
{
    const ResolvedLinkVideo video =
        InstagramGraphResolver().resolve(url("https://www.instagram.com/reel/Hidden1/"), {});
    EXPECT_EQ(video.mediaURL, url("https://scontent.cdninstagram.com/o1/v/t16/f2/m86/reel.mp4?efg=1&oh=00"));
    // Page and query: here the 404 did not end the work, because the body carried a token.
    EXPECT_EQ(server.seenRequests().size(), 2);
}

} // namespace
} // namespace stashwick::test
