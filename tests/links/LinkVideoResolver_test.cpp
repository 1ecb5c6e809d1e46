/*
 * Tests how LinkVideoResolver picks a resolver for a link and what it does with that resolver's
 * answer. The tests that resolve links script a FakePageFetcher with pages or failures, call
 * resolve, resolvePhotos or details, and compare the result or thrown error. The fetcher's
 * recorded requests then show how far the walk through the ordered resolver list got. An
 * unsupported-link error hands the link to the next matching resolver, while the other errors
 * tested here end the walk.
 */
#include "links/InstagramReelResolver.h"
#include "links/LinkVideoResolver.h"
#include "links/OpenGraphVideoResolver.h"
#include "links/ShortFormHostResolver.h"
#include "links/ThreadsResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ResolverSamples.h"
#include "tests/support/TestUrls.h"

#include <functional>
#include <gtest/gtest.h>
#include <typeinfo>

using namespace stashwick;

namespace {

// The expected type is held by reference because std::type_info cannot be copied; a typeid result
// lives until the program ends, so the stored test parameters stay valid.
struct HostCase {
    const char *host;
    const std::type_info &resolver;
};
// GoogleTest finds this through the argument's namespace; without it a failing case would be shown
// as raw bytes rather than its host.
void PrintTo(const HostCase &c, std::ostream *out)
{
    *out << c.host;
}

class DispatcherRegistry : public testing::TestWithParam<HostCase> {};

TEST_P(DispatcherRegistry, FirstMatchingResolverTakesTheHost)
{
    for (const HostVideoResolving *resolver : LinkVideoResolver::resolvers()) {
        if (resolver->matches(QString::fromUtf8(GetParam().host))) {
            // Dereferencing inside typeid gives the object's dynamic type, not the
            // HostVideoResolving interface.
            EXPECT_EQ(typeid(*resolver), GetParam().resolver);
            return;
        }
    }
    FAIL() << "no resolver";
}

INSTANTIATE_TEST_SUITE_P(Hosts, DispatcherRegistry,
                         testing::Values(HostCase{"www.tiktok.com", typeid(ShortFormHostResolver)},
                                         HostCase{"vm.tiktok.com", typeid(ShortFormHostResolver)},
                                         HostCase{"m.instagram.com", typeid(InstagramReelResolver)},
                                         HostCase{"instagram.com", typeid(InstagramReelResolver)},
                                         HostCase{"www.threads.com", typeid(ThreadsResolver)},
                                         HostCase{"threads.net", typeid(ThreadsResolver)},
                                         HostCase{"x.com", typeid(OpenGraphVideoResolver)},
                                         HostCase{"www.example.org", typeid(OpenGraphVideoResolver)}));

// The hostile-page tests and the resolvers benchmark read every resolver through its sample:
// one registered without a sample would go unchecked.
TEST(LinkVideoResolver, EveryRegisteredResolverHasOneSampleLink)
{
    for (const HostVideoResolving *resolver : LinkVideoResolver::resolvers()) {
        int samples = 0;
        // Compares addresses, so a sample counts only if it leads to the very object in the list,
        // not to another of the same type. A sum of 0 means a missing sample, 2 a duplicate.
        for (const ResolverSample &sample : resolverSamples())
            samples += registeredResolver(sample) == resolver ? 1 : 0;
        EXPECT_EQ(samples, 1) << typeid(*resolver).name();
    }
}

TEST(LinkVideoResolver, SupportsEveryPublicAddressAndNothingElse)
{
    EXPECT_TRUE(LinkVideoResolver::supports(testUrl("https://www.example.org/a")));
    EXPECT_TRUE(LinkVideoResolver::supports(testUrl("https://WWW.TikTok.com/@a/video/1")));
    // Each link breaks one rule: a private IPv4 address, localhost, a .local name, an explicit
    // port, a user name, and a scheme other than http or https.
    for (const char *link : {"http://192.168.1.10/v", "https://localhost/v", "https://printer.local/v",
                             "https://example.org:8443/v", "https://user@example.org/v", "ftp://example.org/v"})
        EXPECT_FALSE(LinkVideoResolver::supports(testUrl(QString::fromUtf8(link)))) << link;
}

TEST(LinkVideoResolver, RefusesNonPublicLinksBeforeAnyFetch)
{
    FakePageFetcher fetcher;
    // Covers private IPv4, IPv6 loopback and a home-network name; the last link shows that a host
    // with its own resolver gets no exemption from the port rule.
    for (const char *link : {"http://10.0.0.2/video.html", "https://[::1]/v", "https://nas.home.arpa/v",
                             "https://www.tiktok.com:8080/@a/video/1"}) {
        const WebUrl address = testUrl(QString::fromUtf8(link));
        EXPECT_EQ(errorOf([&] { LinkVideoResolver::resolve(address, fetcher, {}); }), LinkVideoError::unsupportedLink())
            << link;
        EXPECT_EQ(errorOf([&] { LinkVideoResolver::resolvePhotos(address, fetcher, {}); }),
                  LinkVideoError::unsupportedLink())
            << link;
        // details reports a refusal by returning nothing, where the two calls above throw.
        EXPECT_FALSE(LinkVideoResolver::details(address, fetcher, {})) << link;
    }
    // One fetcher serves the whole loop, so this single check covers all twelve calls, three for
    // each of four links.
    EXPECT_TRUE(fetcher.requests().isEmpty());
}

TEST(LinkVideoResolver, KnownServiceGoesToItsOwnResolver)
{
    FakePageFetcher fetcher;
    const QString link = QStringLiteral("https://m.tiktok.com/@harbour.walks/video/7301234567890123456");
    fetcher.serve(link, fixturePage("tiktok-video.html"));
    const auto video = LinkVideoResolver::resolve(testUrl(link), fetcher, {});
    EXPECT_EQ(video.sourceID, QStringLiteral("7301234567890123456"));
    // An assertion that stops the test, because the next check reads the first request.
    ASSERT_EQ(fetcher.requests().size(), 1);
    // The Referer names the www host although the link is on m.tiktok.com.
    EXPECT_EQ(fetcher.requests()[0].headers.value(QStringLiteral("Referer")),
              QStringLiteral("https://www.tiktok.com/"));
}

TEST(LinkVideoResolver, UnsupportedAnswerFallsThroughToTheOpenGraphResolver)
{
    // The short-form resolver sees a photo post; the same page read as a plain page has a video tag.
    const QString link = QStringLiteral("https://www.tiktok.com/@harbour.walks/photo/7310000000000000002");
    FakePageFetcher fetcher;
    fetcher.serve(link, fixturePage("tiktok-photo.html") +
                            QStringLiteral(R"(<meta property="og:video" content="https://v.example/p.mp4">)"));
    const auto video = LinkVideoResolver::resolve(testUrl(link), fetcher, {});
    EXPECT_EQ(video.mediaURL, testUrl("https://v.example/p.mp4"));
    // The second resolver fetches the link again rather than reusing the page the first one read.
    ASSERT_EQ(fetcher.requests().size(), 2);
    // The open-graph default headers identify who made the second request.
    EXPECT_EQ(fetcher.requests()[1].headers, OpenGraphVideoResolver::defaultHeaders());
}

TEST(LinkVideoResolver, UnsupportedWhenEveryMatchingResolverDeclines)
{
    const QString link = QStringLiteral("https://www.instagram.com/p/DAbc12xyz/");
    FakePageFetcher fetcher;
    fetcher.serve(link, fixturePage("og-none.html"));
    EXPECT_EQ(errorOf([&] { LinkVideoResolver::resolve(testUrl(link), fetcher, {}); }),
              LinkVideoError::unsupportedLink());
    // The embed page (404 here), the post's page, then the open-graph resolver's own fetch.
    EXPECT_EQ(fetcher.requests().size(), 3);
}

TEST(LinkVideoResolver, OtherErrorsStopTheWalk)
{
    FakePageFetcher fetcher;
    // Three ways to stop: a failed fetch, a page that says the video is unavailable, and a
    // cancellation, which leaves as its own exception type.
    fetcher.fail(QStringLiteral("https://www.tiktok.com/@a/video/1"), LinkVideoError::httpStatus(404));
    fetcher.serve(QStringLiteral("https://www.tiktok.com/@a/video/2"), fixturePage("tiktok-unavailable.html"));
    fetcher.failCancelled(QStringLiteral("https://www.example.org/cancel"));
    EXPECT_EQ(errorOf([&] { LinkVideoResolver::resolve(testUrl("https://www.tiktok.com/@a/video/1"), fetcher, {}); }),
              LinkVideoError::httpStatus(404));
    EXPECT_EQ(errorOf([&] { LinkVideoResolver::resolve(testUrl("https://www.tiktok.com/@a/video/2"), fetcher, {}); }),
              LinkVideoError::videoUnavailable());
    EXPECT_THROW(LinkVideoResolver::resolve(testUrl("https://www.example.org/cancel"), fetcher, {}), CancelledError);
    // One request per link. Had either of the first two errors fallen through, the open-graph
    // resolver would have fetched that link again and the count would exceed 3.
    EXPECT_EQ(fetcher.requests().size(), 3);
}

// A genuine page whose video address is made too long to fetch as it is sent: every resolver
// says so, rather than that the page has no video or that it failed for now. 30,000 "é" are
// fewer characters than the limit but six times as many once escaped; 65,537 letters are too
// long as they stand.
TEST(LinkVideoResolver, AVideoAddressTooLongToFetchIsSaidToBeSo)
{
    for (const QString &padding : {QString(30'000, QChar(0xe9)), QString(65'537, u'a')}) {
        for (const ResolverSample &sample : resolverSamples()) {
            // All rounds fail at the same line, so the trace names the sample and the padding.
            SCOPED_TRACE(QStringLiteral("%1, %2 characters of %3")
                             .arg(QString::fromUtf8(sample.name))
                             .arg(padding.size())
                             .arg(padding.front())
                             .toStdString());
            const QString file = sample.media.section(u'?', 0, 0).section(u'/', -1);
            QString html = fixturePage(sample.genuinePage);
            // Without this, a sample whose file name is not in the page would be tested unpadded.
            ASSERT_TRUE(html.contains(file));
            // Pads each occurrence, so no short copy of the address is left to find, and puts the
            // padding in front so that the file name keeps its ending.
            html.replace(file, padding + file);
            FakePageFetcher fetcher;
            for (const QString &address : sample.pageAddresses)
                fetcher.serve(address, html);
            EXPECT_EQ(errorOf([&] { LinkVideoResolver::resolve(testUrl(sample.link), fetcher, {}); }),
                      LinkVideoError::addressTooLong());
        }
    }
}

TEST(LinkVideoResolver, DetailsOnlyForInstagram)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/embed/captioned/"),
                  fixturePage("instagram-embed-meta.html"));
    const auto details = LinkVideoResolver::details(testUrl("https://m.instagram.com/reel/DAbc12xyz/"), fetcher, {});
    // Stops the test before an empty result is dereferenced.
    ASSERT_TRUE(details);
    EXPECT_EQ(details->creator, QStringLiteral("harbour.walks"));
    EXPECT_FALSE(LinkVideoResolver::details(testUrl("https://www.tiktok.com/@a/video/1"), fetcher, {}));
    // Ends in the same letters as instagram.com but is another domain, so a plain suffix
    // comparison would wrongly accept it.
    EXPECT_FALSE(LinkVideoResolver::details(testUrl("https://notinstagram.com/reel/DAbc12xyz/"), fetcher, {}));
    // The one request is for the embed page; both refusals came without a fetch.
    EXPECT_EQ(fetcher.requests().size(), 1);
}

TEST(LinkVideoResolver, PhotosOnlyForTheShortFormService)
{
    const QString link = QStringLiteral("https://vt.tiktok.com/ZSphoto/");
    FakePageFetcher fetcher;
    fetcher.serve(link, fixturePage("tiktok-photo.html"));
    EXPECT_EQ(LinkVideoResolver::resolvePhotos(testUrl(link), fetcher, {}).imageURLs.size(), 3);
    EXPECT_EQ(
        errorOf([&] { LinkVideoResolver::resolvePhotos(testUrl("https://www.instagram.com/p/X/"), fetcher, {}); }),
        LinkVideoError::unsupportedLink());
    // Only the photo page was fetched: the Instagram link was refused by its host alone.
    EXPECT_EQ(fetcher.requests().size(), 1);
}

} // namespace
