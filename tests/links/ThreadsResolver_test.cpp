#include "links/MobileBrowser.h"
#include "links/ThreadsResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace stashwick;

namespace {

struct PageCase {
    const char *fixture;
    const char *expected;                // the video address, when there is one
    std::optional<LinkVideoError> error; // otherwise the error
};
void PrintTo(const PageCase &c, std::ostream *out)
{
    *out << c.fixture;
}

class ThreadsPages : public testing::TestWithParam<PageCase> {};

TEST_P(ThreadsPages, FindTheFirstHttpsVersion)
{
    const PageCase &c = GetParam();
    try {
        const WebUrl found = ThreadsResolver::videoURL(fixturePage(c.fixture));
        ASSERT_TRUE(c.expected) << "found " << found.toString().toStdString();
        EXPECT_EQ(found, testUrl(QString::fromUtf8(c.expected)));
    } catch (const LinkVideoError &error) {
        ASSERT_TRUE(c.error) << error.what();
        EXPECT_EQ(error, *c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ThreadsPages,
    testing::Values(
        PageCase{"threads-post.html",
                 "https://scontent.cdninstagram.com/o1/v/t2/f2/m69/clip.mp4?efg=eyJ9&_nc_ht=scontent&oh=00_AY",
                 std::nullopt},
        // A null value is skipped over: the next array in the page is read.
        PageCase{"threads-null-versions.html", "https://scontent.cdninstagram.com/v/still.jpg", std::nullopt},
        PageCase{"threads-text-post.html", nullptr, LinkVideoError::notAVideo()},
        PageCase{"threads-truncated.html", nullptr, LinkVideoError::notAVideo()},
        PageCase{"threads-post-broken.html", nullptr,
                 LinkVideoError::parseFailed(QStringLiteral("no video url in versions"))},
        PageCase{"threads-versions-http-only.html", nullptr,
                 LinkVideoError::parseFailed(QStringLiteral("no video url in versions"))},
        // With the post's data block only the root post counts: the replies after a photo
        // post carry link previews that are no video of this post.
        PageCase{"threads-photo-with-replies.html", nullptr, LinkVideoError::notAVideo()},
        PageCase{"threads-carousel.html", "https://scontent.cdninstagram.com/o1/v/t16/second.mp4?oh=1&oe=2",
                 std::nullopt},
        // "%" and "@" come escaped in the block and must come out as the page means them.
        PageCase{"threads-escaped-address.html",
                 "https://scontent-lhr8-1.cdninstagram.com/o1/v/t16/f2/m69/"
                 "AQOfog.mp4?strext=1&_nc_cat=104&_nc_oc=Adm9%3D%3D&vs=fog@harbour&oh=00_AfB",
                 std::nullopt}));

TEST(ThreadsRootPost, VersionsWithoutAnAddressAreAParseFailure)
{
    const QString page = QStringLiteral(
        R"(<script type="application/json">{"data":{"edges":[{"node":{"thread_items":[{"post":)"
        R"({"video_versions":[{"type":101}]}}]}}]}}</script>)"
        R"(<script type="application/json">{"video_versions":[{"url":"https://v.example/other.mp4"}]}</script>)");
    try {
        ThreadsResolver::videoURL(page);
        FAIL();
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::parseFailed(QStringLiteral("no video url in versions")));
    }
}

// Without the post's data block, the first versions array of the page is read as text.
TEST(ThreadsVersionsText, DecodesEveryEscapeOfAJsonString)
{
    const auto found = [](const char *versions) {
        return ThreadsResolver::videoURL(QStringLiteral(R"({"video_versions":)") + QString::fromUtf8(versions) + u'}');
    };
    EXPECT_EQ(
        found(R"([{"URL":"https://no.example/"},{"url":"b"},{"url":"https:\/\/a.example\u002Fv.mp4?x=1\u0026y=2"}])"),
        testUrl("https://a.example/v.mp4?x=1&y=2"));
    EXPECT_EQ(found(R"([{"url":"https:\/\/a.example\/v.mp4?s=Q\u00253D\u0026u=a\u0040b"}])"),
              testUrl("https://a.example/v.mp4?s=Q%3D&u=a@b"));
    // An odd backslash at the end is no JSON string body: only the usual escapes are undone.
    EXPECT_EQ(found(R"([{"url":"https:\/\/a.example\/v.mp4?x=1\u0026y=\"}])"),
              testUrl("https://a.example/v.mp4?x=1&y=%5C"));
}

TEST(ThreadsCanonicalURL, CutsAfterThePostIdAndDropsQueryAndFragment)
{
    EXPECT_EQ(ThreadsResolver::canonicalURL(testUrl("https://www.threads.net/@walks/post/C9xYz/media?igsh=1#x")),
              testUrl("https://www.threads.net/@walks/post/C9xYz"));
    EXPECT_EQ(ThreadsResolver::canonicalURL(testUrl("https://www.threads.net/post/a/post/b/c")),
              testUrl("https://www.threads.net/post/a/post/b"));
    EXPECT_EQ(ThreadsResolver::canonicalURL(testUrl("https://threads.com/@walks?x=1")),
              testUrl("https://threads.com/@walks"));
    EXPECT_EQ(ThreadsResolver::canonicalURL(testUrl("https://threads.com/@w%20x/post/A%25B/z")),
              testUrl("https://threads.com/@w%20x/post/A%25B"));
}

TEST(ThreadsPostID, TakesThePieceAfterTheFirstPost)
{
    EXPECT_EQ(ThreadsResolver::postID(testUrl("https://www.threads.net/@walks/post/C9xYz/media")),
              QStringLiteral("C9xYz"));
    EXPECT_FALSE(ThreadsResolver::postID(testUrl("https://www.threads.net/@walks/post/")));
    EXPECT_FALSE(ThreadsResolver::postID(testUrl("https://www.threads.net/@walks")));
}

TEST(ThreadsResolver, MatchesBothDomainsAndTheirSubdomains)
{
    for (const char *host : {"threads.net", "www.threads.net", "threads.com", "www.threads.com", "m.threads.com"})
        EXPECT_TRUE(ThreadsResolver().matches(QString::fromUtf8(host))) << host;
    for (const char *host : {"fakethreads.net", "threads.net.example", "threads.org", ""})
        EXPECT_FALSE(ThreadsResolver().matches(QString::fromUtf8(host))) << host;
}

TEST(ThreadsResolver, RequestsTheCanonicalPageAsAMobileBrowser)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.threads.net/@walks/post/C9xYz"), fixturePage("threads-post.html"));
    const auto video =
        ThreadsResolver().resolve(testUrl("https://www.threads.net/@walks/post/C9xYz/media?x=1#f"), fetcher, {});

    EXPECT_EQ(video.suggestedFilename, QStringLiteral("post-C9xYz.mp4"));
    EXPECT_EQ(video.contentType, QStringLiteral("public.mpeg-4"));
    EXPECT_EQ(video.httpHeaders, (HeaderMap{{QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent()}}));
    EXPECT_FALSE(video.posterURL || video.sourceID || video.canonicalURL || video.creator || video.stats);
    ASSERT_EQ(fetcher.requests().size(), 1);
    const HeaderMap sent = fetcher.requests()[0].headers;
    EXPECT_EQ(sent.size(), 7);
    EXPECT_EQ(sent.value(QStringLiteral("sec-ch-ua")), QStringLiteral(R"("Chromium";v="149", "Not)A;Brand";v="24")"));
    EXPECT_EQ(sent.value(QStringLiteral("sec-ch-ua")).size(), 40);
    EXPECT_EQ(sent.value(QStringLiteral("sec-ch-ua-platform")), QStringLiteral("\"iOS\""));
    EXPECT_EQ(sent.value(QStringLiteral("User-Agent")), MobileBrowser::safari18UserAgent());
}

TEST(ThreadsResolver, LinkWithoutPostPieceStillResolves)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://threads.com/@walks"), fixturePage("threads-post.html"));
    EXPECT_EQ(ThreadsResolver().resolve(testUrl("https://threads.com/@walks"), fetcher, {}).suggestedFilename,
              QStringLiteral("post-video.mp4"));
}

TEST(ThreadsResolver, ErrorsOfTheFetchComeBackUnchanged)
{
    FakePageFetcher fetcher;
    fetcher.fail(QStringLiteral("https://www.threads.net/@a/post/Hidden"), LinkVideoError::httpStatus(403));
    fetcher.failCancelled(QStringLiteral("https://www.threads.net/@a/post/Stop"));
    EXPECT_EQ(
        errorOf([&] { ThreadsResolver().resolve(testUrl("https://www.threads.net/@a/post/Hidden"), fetcher, {}); }),
        LinkVideoError::httpStatus(403));
    EXPECT_THROW(ThreadsResolver().resolve(testUrl("https://www.threads.net/@a/post/Stop"), fetcher, {}),
                 CancelledError);
}

} // namespace
