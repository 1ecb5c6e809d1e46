// The live inspection as the application builds it, against the resolver service's
// loopback stand-in and a loopback page server.
#include "pipeline/Inspection.h"

#include "tests/links/ResolverServiceFixture.h"
#include "tests/support/TestUrls.h"

#include <QJsonArray>

namespace stashwick::test {
namespace {

using SavePipeline::Prepared;

const QString kStoryLink = QStringLiteral("https://www.instagram.com/stories/some.user/345/");
const QString kPageLink = QStringLiteral("https://www.example.com/posts/1");

// The service's answer for one story with a single video item. The id 345 matches the one in
// kStoryLink, and the test expects it again in the identity "story:345".
QJsonObject storyAnswer()
{
    const QJsonObject item{{QStringLiteral("id"), QStringLiteral("345")},
                           {QStringLiteral("url"), QStringLiteral("https://resolver.example.com/v1/stream?id=345")},
                           {QStringLiteral("filename"), QStringLiteral("instagram_345.mp4")},
                           {QStringLiteral("contentType"), QStringLiteral("video/mp4")},
                           {QStringLiteral("type"), QStringLiteral("video")}};
    return QJsonObject{{QStringLiteral("source"), QJsonObject{{QStringLiteral("platform"), QStringLiteral("instagram")},
                                                              {QStringLiteral("kind"), QStringLiteral("story")},
                                                              {QStringLiteral("username"), QStringLiteral("some.user")},
                                                              {QStringLiteral("id"), QStringLiteral("345")},
                                                              {QStringLiteral("url"), kStoryLink}}},
                       {QStringLiteral("items"), QJsonArray{item}}};
}

// Builds the real inspection around the fake service of the base fixture. Tests set the service's
// answers first, then call inspect, then look at the result and at what the service and the page
// server were asked.
class LiveInspectTest : public ResolverServiceTest {
protected:
    // The web-view parts are never reached by these links.
    SavePipeline::Operations::Inspect live(std::optional<WebUrl> serviceBase)
    {
        // Both callbacks throw, so a link that wrongly took the web-view or sound-capture path
        // could not quietly produce a result.
        return SavePipeline::liveInspect(
            std::move(serviceBase),
            [](double) -> std::unique_ptr<WebPageFetching> { throw std::logic_error("no web view here"); },
            [](const ShortFormSoundLink &, const CancellationToken &) -> ResolvedLinkAudio {
                throw std::logic_error("no sound capture here");
            });
    }

    // The service is configured unless a test passes nullopt explicitly. Each call builds a new
    // inspection, while the cancel token is shared across the whole test.
    Prepared inspect(const QString &link, std::optional<WebUrl> serviceBase = FakeResolverService::base())
    {
        return live(std::move(serviceBase))(SourceLink::fromUrl(*WebUrl::parse(link)), cancel);
    }

    // Keeps call order and repeats, so comparing with a one-element list also proves that the
    // service was asked exactly once.
    QStringList routesCalled() const
    {
        QStringList routes;
        for (const auto &call : service.calls())
            routes.append(call.route);
        return routes;
    }
};

TEST_F(LiveInspectTest, StoryLinkIsResolvedByTheServiceUnderItsBaseAddress)
{
    service.answer(QStringLiteral("/v1/instagram/stories/resolve"), {200, json(storyAnswer())});
    const Prepared prepared = inspect(kStoryLink);
    ASSERT_TRUE(prepared.video());
    EXPECT_TRUE(prepared.usedServer);
    EXPECT_EQ(prepared.source.identity(), QStringLiteral("story:345"));
    // The stream address from the service's answer is expected back unchanged, query included.
    EXPECT_EQ(prepared.video()->mediaURL, testUrl("https://resolver.example.com/v1/stream?id=345"));
}

TEST_F(LiveInspectTest, PageAnsweringWithAnHttpErrorFallsBackToTheServiceGeneralRoute)
{
    // Only the general route gets an answer, and nothing is set up for the page itself, whose
    // request ends in a 404.
    service.answer(QStringLiteral("/v1/resolve"),
                   {200, R"({"status":"redirect","url":"https://cdn.example.net/v.mp4","filename":"clip.mp4"})"});
    const Prepared prepared = inspect(kPageLink);
    ASSERT_TRUE(prepared.video());
    EXPECT_TRUE(prepared.usedServer);
    // The source stays the page the user gave, although the media address is on another host.
    EXPECT_EQ(prepared.source.url(), testUrl("https://www.example.com/posts/1"));
    EXPECT_EQ(prepared.video()->mediaURL, testUrl("https://cdn.example.net/v.mp4"));
    // The page's own server must have been asked as well; the service is the fallback, not a
    // replacement for that request.
    EXPECT_TRUE(server.sawPath(QStringLiteral("/posts/1")));
    EXPECT_EQ(routesCalled(), QStringList{QStringLiteral("/v1/resolve")});
}

// Without a base address the two links fail differently. A story link depends on the service and
// is reported as unsupported, while a page link is still fetched, so its own 404 comes through
// instead of being hidden by the fallback.
TEST_F(LiveInspectTest, WithoutTheServiceAddressNothingAsksTheService)
{
    EXPECT_EQ(errorOf([&] { inspect(kStoryLink, std::nullopt); }), LinkVideoError::unsupportedLink());
    EXPECT_EQ(errorOf([&] { inspect(kPageLink, std::nullopt); }), LinkVideoError::httpStatus(404));
    EXPECT_TRUE(service.calls().isEmpty());
}

} // namespace
} // namespace stashwick::test
