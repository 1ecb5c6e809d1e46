/*
 * Tests the open-graph resolver from its parts up to a whole resolve. videoURL looks for a video
 * address in page text, and cleanedMediaURL turns a raw address into a fetchable one, resolved
 * against the page's own address. An address that does not clean is passed over for the next,
 * while one that is too long raises an error. The later tests run resolve with a FakePageFetcher
 * and check the headers meant for the media request, above all when the page's cookies may go
 * along, and which errors reach the caller.
 */
#include "links/OpenGraphVideoResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "web/PublicWebUrl.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// finalURL is the address the page ended up at after redirects, which relative addresses in it are
// resolved against.
struct PageCase {
    const char *fixture;
    const char *finalURL;
    const char *expected; // nullptr: no video
};
void PrintTo(const PageCase &c, std::ostream *out)
{
    *out << c.fixture;
}

class OpenGraphPages : public testing::TestWithParam<PageCase> {};

TEST_P(OpenGraphPages, FindsTheVideoAddress)
{
    const PageCase &c = GetParam();
    const auto found = OpenGraphVideoResolver::videoURL(fixtureText(QStringLiteral("pages/") + c.fixture),
                                                        testUrl(QString::fromUtf8(c.finalURL)));
    // The message after << is evaluated only when the check fails, which is when found holds a
    // value, so dereferencing it there is valid.
    if (!c.expected)
        EXPECT_FALSE(found) << found->toString().toStdString();
    else
        EXPECT_EQ(found, testUrl(QString::fromUtf8(c.expected)));
}

// The first case expects the whole query, with both token and expires, to survive. Both truncated
// pages expect no video rather than a partial address.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpenGraphPages,
    testing::Values(PageCase{"og-video.html", "https://www.example.org/watch/1",
                             "https://media.example.org/clips/sunrise.mp4?token=abc&expires=99"},
                    PageCase{"og-player-page.html", "https://www.example.net/demo",
                             "https://cdn.example.net/v/4711/demo.mp4"},
                    PageCase{"video-element-blob.html", "https://other.example.com/after/redirect",
                             "https://other.example.com/media/clip.mp4"},
                    PageCase{"og-none.html", "https://www.example.com/a", nullptr},
                    PageCase{"og-video-truncated.html", "https://www.example.org/watch/1", nullptr},
                    PageCase{"video-element-truncated.html", "https://www.example.org/watch/1", nullptr}));

TEST(OpenGraphVideoURL, SkipsTagsThatDoNotCleanAndTriesTheNext)
{
    // The data: address is refused although its tag comes first. The second has no scheme and
    // takes https from the page.
    const QString html = QStringLiteral(R"(<meta property="og:video:secure_url" content="data:video/mp4;base64,AAAA">
<meta property="og:video:url" content="//cdn.example.com/v/a.mp4">)");
    EXPECT_EQ(OpenGraphVideoResolver::videoURL(html, testUrl("https://page.example.com/x")),
              testUrl("https://cdn.example.com/v/a.mp4"));
}

TEST(OpenGraphVideoURL, ThousandsOfUnclosedTagsReadAsNoVideoAndHideNoGenuineOne)
{
    // 26 characters repeated 20,000 times make 520,000 without one closing bracket. A reader that
    // scanned to the end from each opening would do work growing with the square of the count.
    const QString hostile = QStringLiteral(R"(<meta property="og:video" )").repeated(20000);
    const WebUrl page = testUrl("https://page.example.com/x");
    EXPECT_FALSE(OpenGraphVideoResolver::videoURL(hostile, page));
    // The leading > closes the last of the open tags, so the genuine tag after it must still be
    // found and its path resolved against the page's host.
    EXPECT_EQ(OpenGraphVideoResolver::videoURL(
                  hostile + QStringLiteral(R"(><meta property="og:video" content="/v/a.mp4">)"), page),
              testUrl("https://page.example.com/v/a.mp4"));
}

TEST(OpenGraphCleanedMediaURL, ResolvesAgainstThePageAndKeepsOnlyWebSchemes)
{
    const WebUrl base = testUrl("https://page.example.com/dir/post");
    // Outer whitespace goes, &amp; becomes &, and the relative name replaces "post", the last
    // segment of the base, while /dir/ stays.
    EXPECT_EQ(OpenGraphVideoResolver::cleanedMediaURL(QStringLiteral("  clip.mp4?a=1&amp;b=2\n"), base),
              testUrl("https://page.example.com/dir/clip.mp4?a=1&b=2"));
    // Plain http is kept as it is, not raised to the page's https.
    EXPECT_EQ(OpenGraphVideoResolver::cleanedMediaURL(QStringLiteral("http://x.example.com/v.mp4"), base),
              testUrl("http://x.example.com/v.mp4"));
    // Two schemes that are not web addresses and a host with a space in it; each gives an empty
    // result, not an error.
    EXPECT_FALSE(OpenGraphVideoResolver::cleanedMediaURL(QStringLiteral("blob:https://page.example.com/1"), base));
    EXPECT_FALSE(OpenGraphVideoResolver::cleanedMediaURL(QStringLiteral("javascript:alert(1)"), base));
    EXPECT_FALSE(OpenGraphVideoResolver::cleanedMediaURL(QStringLiteral("https://bad host/v.mp4"), base));
}

// A text longer than any address the program asks for goes no further, even one that would
// resolve to a short address; so does an address longer than that as it is sent, where
// "é" goes as "%C3%A9". Either is too long to fetch.
TEST(OpenGraphCleanedMediaURL, RefusesATextOrAnAddressLongerThanAnyAddress)
{
    const WebUrl base = testUrl("https://page.example.com/dir/post");
    const QString clip = QStringLiteral("/v.mp4");
    // Each "/." is two characters that vanish when the path is resolved, so the text fills the
    // limit exactly yet leads to /v.mp4. The division comes out even only for an even limit, which
    // the assertion below checks.
    const QString longest = QStringLiteral("/.").repeated((PublicWebUrl::kMaxLength - clip.size()) / 2) + clip;
    ASSERT_EQ(longest.size(), PublicWebUrl::kMaxLength);
    EXPECT_EQ(OpenGraphVideoResolver::cleanedMediaURL(longest, base), testUrl("https://page.example.com/v.mp4"));
    // One more "/." puts the text two characters over. It would still resolve to the same short
    // address, so the refusal rests on the text's own length.
    EXPECT_EQ(errorOf([&] { OpenGraphVideoResolver::cleanedMediaURL(QStringLiteral("/.") + longest, base); }),
              LinkVideoError::addressTooLong());
    EXPECT_EQ(errorOf([&] {
                  // The text is 30,001 characters, but its path takes 1 + 30,000 × 6 = 180,001
                  // once escaped.
                  OpenGraphVideoResolver::cleanedMediaURL(QStringLiteral("/") + QString(30'000, QChar(0xe9)), base);
              }),
              LinkVideoError::addressTooLong());
}

TEST(OpenGraphFileStem, DropsTheLastExtensionOfTheDecodedLastSegment)
{
    // Percent escapes are decoded first, and the extension goes whatever its case.
    EXPECT_EQ(fileStem(testUrl("https://a.example/v/My%20Clip%20(1).MOV")), QStringLiteral("My Clip (1)"));
    EXPECT_EQ(fileStem(testUrl("https://a.example/v/clip.MP4.mp4")), QStringLiteral("clip.MP4"));
    // No last segment gives an empty name; QString treats null and empty as equal.
    EXPECT_EQ(fileStem(testUrl("https://a.example/")), QString());
    // A trailing slash is ignored, and a name without a dot is kept whole.
    EXPECT_EQ(fileStem(testUrl("https://a.example/v/name/")), QStringLiteral("name"));
}

TEST(OpenGraphVideoResolver, ResolvesWithBrowserHeadersRefererAndCookies)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://short.example.com/s/1"), fixtureText(QStringLiteral("pages/og-video.html")),
                  QStringLiteral("https://www.example.org/watch/1"),
                  cookieJar({{QStringLiteral(".example.org"), true, QStringLiteral("/"), false, 0,
                              QStringLiteral("sid"), QStringLiteral("42")}}));
    const ResolvedLinkVideo video =
        OpenGraphVideoResolver().resolve(testUrl("https://short.example.com/s/1"), fetcher, CancellationToken());

    EXPECT_EQ(video.mediaURL, testUrl("https://media.example.org/clips/sunrise.mp4?token=abc&expires=99"));
    // The name comes from the last path segment, without the query.
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("sunrise.mp4"));
    EXPECT_EQ(video.contentType, QStringLiteral("public.mpeg-4"));
    // Starting from the defaults and comparing whole maps catches an extra header as well as a
    // missing one. The Referer is the final address, not the short link.
    HeaderMap expected = OpenGraphVideoResolver::defaultHeaders();
    expected.insert(QStringLiteral("Referer"), QStringLiteral("https://www.example.org/watch/1"));
    expected.insert(QStringLiteral("Cookie"), QStringLiteral("sid=42"));
    EXPECT_EQ(video.httpHeaders, expected);
    // A resolver reading only page tags leaves these unset, so callers must cope with their
    // absence.
    EXPECT_FALSE(video.posterURL || video.duration || video.sourceID || video.canonicalURL || video.creator ||
                 video.caption || video.stats || video.subtitle || video.audioURL);
    ASSERT_EQ(fetcher.requests().size(), 1);
    // The page request carries the defaults alone; Referer and Cookie are added only for the
    // media.
    EXPECT_EQ(fetcher.requests()[0].headers, OpenGraphVideoResolver::defaultHeaders());
}

// In sent, nullopt means there must be no Cookie header at all, which differs from an empty one.
struct CookieCase {
    const char *name;
    const char *media;
    HttpCookieJar::Cookie cookie;
    std::optional<QString> sent;
};
void PrintTo(const CookieCase &c, std::ostream *out)
{
    *out << c.name;
}

// The cases share the cookie sid=42 with path "/", so only the domain, its reach over subdomains
// and the secure flag can change the outcome.
HttpCookieJar::Cookie pageCookie(const char *domain, bool subdomains, bool secure = false)
{
    return {QLatin1String(domain), subdomains,          QStringLiteral("/"), secure, 0,
            QStringLiteral("sid"), QStringLiteral("42")};
}

class OpenGraphCookies : public testing::TestWithParam<CookieCase> {};

TEST_P(OpenGraphCookies, GoOnlyToHostsTheyWereSetForAndOnlyOverHttps)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.example.org/watch/1"),
                  QStringLiteral("<meta property=\"og:video\" content=\"%1\">").arg(QLatin1String(GetParam().media)),
                  {}, cookieJar({GetParam().cookie}));
    const ResolvedLinkVideo video =
        OpenGraphVideoResolver().resolve(testUrl("https://www.example.org/watch/1"), fetcher, {});
    const auto cookie = video.httpHeaders.constFind(QStringLiteral("Cookie"));
    // Turns a missing header into nullopt, so one comparison covers both the sent and the withheld
    // cases.
    EXPECT_EQ(cookie == video.httpHeaders.constEnd() ? std::nullopt : std::optional(*cookie), GetParam().sent);
}

// The second and third cases differ only in the cookie's domain and reach, and only the former is
// sent. Over plain http the cookie is withheld even though it is not marked secure.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenGraphCookies,
    testing::Values(CookieCase{"the page's own host", "https://www.example.org/v.mp4",
                               pageCookie("www.example.org", false), QStringLiteral("sid=42")},
                    CookieCase{"a host under the cookie's domain", "https://media.example.org/v.mp4",
                               pageCookie(".example.org", true), QStringLiteral("sid=42")},
                    CookieCase{"a host cookie stays off a sibling host", "https://media.example.org/v.mp4",
                               pageCookie("www.example.org", false), std::nullopt},
                    CookieCase{"another site the page names", "https://tracker.example.net/v.mp4",
                               pageCookie(".example.org", true), std::nullopt},
                    CookieCase{"plain http, even to the cookie's own host", "http://www.example.org/v.mp4",
                               pageCookie("www.example.org", false), std::nullopt},
                    CookieCase{"a secure cookie over https", "https://www.example.org/v.mp4",
                               pageCookie("www.example.org", false, true), QStringLiteral("sid=42")}));

TEST(OpenGraphVideoResolver, LeavesCookieOutWhenThePageHadNone)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.example.net/demo"),
                  fixtureText(QStringLiteral("pages/og-player-page.html")));
    const auto video = OpenGraphVideoResolver().resolve(testUrl("https://www.example.net/demo"), fetcher, {});
    // The defaults and the Referer make four; even an empty Cookie header would make five.
    EXPECT_EQ(video.httpHeaders.size(), 4);
    EXPECT_FALSE(video.httpHeaders.contains(QStringLiteral("Cookie")));
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("demo.mp4"));
}

TEST(OpenGraphVideoResolver, PageWithoutVideoIsUnsupportedAndFetchErrorsPassThrough)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.example.com/a"), fixtureText(QStringLiteral("pages/og-none.html")));
    // The error carries a size, so the comparison below also shows that it arrives unchanged.
    fetcher.fail(QStringLiteral("https://www.example.com/big"), LinkVideoError::tooLarge(5000000));
    fetcher.failCancelled(QStringLiteral("https://www.example.com/cancel"));
    const OpenGraphVideoResolver resolver;
    try {
        resolver.resolve(testUrl("https://www.example.com/a"), fetcher, {});
        // Reached only if resolve returns normally, as a missing error would otherwise go
        // unnoticed. An exception of another type escapes the catch, and GoogleTest reports it as
        // a failure.
        FAIL() << "resolved a page without video";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::unsupportedLink());
    }
    try {
        resolver.resolve(testUrl("https://www.example.com/big"), fetcher, {});
        FAIL();
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::tooLarge(5000000));
    }
    // Cancellation is not a LinkVideoError, so a caller that handles only those will not catch it.
    EXPECT_THROW(resolver.resolve(testUrl("https://www.example.com/cancel"), fetcher, {}), CancelledError);
}

} // namespace
