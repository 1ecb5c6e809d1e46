/*
 * Checks how InstagramReelResolver reads a video and its post details out of Instagram's HTML,
 * first through its static functions on fixture or generated pages, then as a whole with a
 * FakePageFetcher that serves pages by address and records requests. A link yields a shortcode,
 * the shortcode yields candidate pages, and the pages are tried in order until one answers. Within
 * a page, the meta tags and embed data are preferred to the media record in its scripts. The two
 * builders, `pageWithRecord` and `contextPage`, make the smallest pages that hold one record, so
 * that a test can vary a single member.
 */
#include "links/InstagramReelResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "web/PublicWebUrl.h"
#include "web/Regex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// The first candidate for any link with this shortcode, whether the link says "p" or "reel".
const QString kEmbed = QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/embed/captioned/");

struct ShortcodeCase {
    const char *link;
    // Nothing when the link names no post.
    std::optional<QString> shortcode;
};
void PrintTo(const ShortcodeCase &c, std::ostream *out)
{
    *out << c.link;
}

class InstagramShortcode : public testing::TestWithParam<ShortcodeCase> {};

// The shortcode is the path piece after the first "reel", "reels", "p" or "tv", which need not
// open the path.
TEST_P(InstagramShortcode, FollowsTheFirstKindPiece)
{
    EXPECT_EQ(InstagramReelResolver::shortcode(testUrl(QString::fromUtf8(GetParam().link))), GetParam().shortcode);
}

// "/someone/tv/Tv1" shows a kind behind a user name. "/reels/audio/123/" has a piece after its
// kind, but "audio" is a section of the site and not a shortcode. "/reel/" has nothing after the
// kind, and "/Reel/X1/" fails because kinds are matched by case.
INSTANTIATE_TEST_SUITE_P(Cases, InstagramShortcode,
                         testing::Values(ShortcodeCase{"https://www.instagram.com/reel/DAbc12xyz/",
                                                       QString("DAbc12xyz")},
                                         ShortcodeCase{"https://instagram.com/p/Cx9/?igsh=1", QString("Cx9")},
                                         ShortcodeCase{"https://www.instagram.com/someone/tv/Tv1", QString("Tv1")},
                                         ShortcodeCase{"https://www.instagram.com/reels/R2/", QString("R2")},
                                         ShortcodeCase{"https://www.instagram.com/reels/audio/123/", std::nullopt},
                                         ShortcodeCase{"https://www.instagram.com/reel/", std::nullopt},
                                         ShortcodeCase{"https://www.instagram.com/Reel/X1/", std::nullopt},
                                         ShortcodeCase{"https://www.instagram.com/someone/", std::nullopt}));

// The embed address is rebuilt on the www host with the "reel" kind, while the second candidate
// keeps the link's own host and kind and loses only its query and fragment. A link without a
// shortcode has no embed page, so the list holds just the link.
TEST(InstagramPageURLs, EmbedPageThenTheLinkWithoutQueryOrFragment)
{
    EXPECT_EQ(InstagramReelResolver::pageURLs(testUrl("https://m.instagram.com/p/Cx9/?igsh=1#top")),
              (QList<WebUrl>{testUrl("https://www.instagram.com/reel/Cx9/embed/captioned/"),
                             testUrl("https://m.instagram.com/p/Cx9/")}));
    EXPECT_EQ(InstagramReelResolver::pageURLs(testUrl("https://www.instagram.com/someone/?hl=en")),
              (QList<WebUrl>{testUrl("https://www.instagram.com/someone/")}));
}

struct VideoCase {
    const char *fixture;
    const char *expected; // nullptr: none
};
void PrintTo(const VideoCase &c, std::ostream *out)
{
    *out << c.fixture;
}

class InstagramVideoURL : public testing::TestWithParam<VideoCase> {};

// A failure where nothing was expected prints the address that was found, which tells which source
// gave it.
TEST_P(InstagramVideoURL, ScrapesTheSourcesInOrder)
{
    const auto found = InstagramReelResolver::videoURL(fixturePage(GetParam().fixture));
    if (!GetParam().expected)
        EXPECT_FALSE(found) << found->toString().toStdString();
    else
        EXPECT_EQ(found, testUrl(QString::fromUtf8(GetParam().expected)));
}

// Each fixture leaves a different source as the one that answers. The cases that expect nothing
// matter as much: an image is not a video, and truncated or broken data must give no address
// rather than a piece of one.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, InstagramVideoURL,
    testing::Values(
        VideoCase{"instagram-embed-meta.html", "https://scontent-fra5-1.cdninstagram.com/v/t50/meta.mp4?_nc_ht=x&oh=1"},
        VideoCase{"instagram-embed-escaped.html", "https://scontent.cdninstagram.com/v/t50/escaped.mp4?efg=1&oh=2"},
        VideoCase{
            "instagram-embed-context.html",
            "https://scontent-fra5-1.cdninstagram.com/o1/v/t16/f2/m86/clip.mp4?efg=eyJ2ZW5j&_nc_ht=scontent&oh=00_AY"},
        // A refused secure tag skips "og:video"; the "video_url" body with an odd backslash
        // falls back to plain slash unescaping.
        VideoCase{"instagram-post-http-secure-url.html", "https://scontent.cdninstagram.com/v/from-json.mp4?x=%5C"},
        VideoCase{"instagram-embed-image-only.html", nullptr},
        VideoCase{"instagram-embed-meta-truncated.html", nullptr},
        VideoCase{"instagram-embed-context-truncated.html", nullptr},
        VideoCase{"instagram-embed-context-broken.html", nullptr},
        // A logged-out reel page of today: only its scripts' media record names the video.
        VideoCase{"instagram-reel-page-sjs.html", "https://scontent-fra5-1.cdninstagram.com/o1/v/t16/f2/m86/"
                                                  "AQMfog.mp4?efg=eyJ2ZW5j&_nc_ht=scontent&_nc_oc=Q6c%3D&oh=00_AfA"}));

// An address of the longest length taken, made of "&" that a page writes as "&amp;" and may
// escape again in a script: each way of writing it is taken, however long the text.
TEST(InstagramVideoURL, TakesTheLongestAddressHoweverLongItsEscapedText)
{
    const QString start = QStringLiteral("https://v.example/a?");
    // Fills the address up to exactly `kMaxLength` characters, so one character more in `start`
    // means one "&" fewer.
    const qsizetype marks = PublicWebUrl::kMaxLength - start.size();
    const QString address = start + QString(marks, u'&');
    // Five characters for each "&" of the address.
    const QString inMeta = start + QStringLiteral("&amp;").repeated(marks);
    // Thirty characters for each "&": five JSON escapes that spell "&amp;", which is then an HTML
    // entity. The script text must be unescaped as JSON first and as HTML second, and the length
    // limit must apply to the result, since the raw text is many times longer than the limit.
    const QString inScript = QStringLiteral(R"(https:\/\/v.example\/a?)") +
                             QStringLiteral(R"(\u0026\u0061\u006d\u0070\u003b)").repeated(marks);
    // Both pages must lead to the same address. The message shows only the first 60 characters,
    // because the pages are far too long to print.
    for (const QString &page : {QStringLiteral(R"(<meta property="og:video" content="%1">)").arg(inMeta),
                                QStringLiteral(R"(<script>{"video_url":"%1"}</script>)").arg(inScript)})
        EXPECT_EQ(InstagramReelResolver::videoURL(page), testUrl(address)) << page.left(60).toStdString();
}

// A post page whose scripts carry `item` as the post's media record, the way logged-out
// pages keep it.
QString pageWithRecord(const QJsonObject &item, const QString &head = {})
{
    // Built from the inside out. Read from the outside, the record lies under "require", "__bbox",
    // "require", "__bbox", "result", "data", the web_info member and "items"; a reader has to go
    // through both "__bbox" levels to reach it.
    const QJsonObject info{{"items", QJsonArray{item}}};
    const QJsonObject result{{"data", QJsonObject{{"xdt_api__v1__media__shortcode__web_info", info}}}};
    const QJsonArray entry{"RelayPrefetchedStreamCache", "next", QJsonArray(),
                           QJsonArray{"adp_PolarisPostRootQueryRelayPreloader_1",
                                      QJsonObject{{"__bbox", QJsonObject{{"complete", true}, {"result", result}}}}}};
    // The inner "require" entry is carried as an argument of this outer one, which is why the same
    // two member names occur twice on the way down.
    const QJsonArray handle{"ScheduledServerJS", "handle", QJsonValue(),
                            QJsonArray{QJsonObject{{"__bbox", QJsonObject{{"require", QJsonArray{entry}}}}}}};
    const QJsonObject block{{"require", QJsonArray{handle}}};
    // `head` lets a test put a competing source, such as a meta tag or an image, on the same page
    // as the record.
    return QStringLiteral("<html><head>") + head +
           QStringLiteral("</head><body><script type=\"application/json\" data-sjs>") +
           QString::fromUtf8(QJsonDocument(block).toJson(QJsonDocument::Compact)) +
           QStringLiteral("</script></body></html>");
}

// The smallest media record that names a video; tests insert further members as they need them.
QJsonObject versions(const char *url)
{
    return QJsonObject{{"video_versions", QJsonArray{QJsonObject{{"url", url}}}}};
}

// With both sources on the page the meta tag wins, and the record alone is enough. A record whose
// address is http, or whose versions are null, gives nothing.
TEST(InstagramVideoURL, ThePageRecordComesAfterEveryOtherSource)
{
    const QJsonObject record = versions("https://v.example/record.mp4");
    EXPECT_EQ(InstagramReelResolver::videoURL(pageWithRecord(
                  record, QStringLiteral(R"(<meta property="og:video" content="https://v.example/meta.mp4">)"))),
              testUrl("https://v.example/meta.mp4"));
    EXPECT_EQ(InstagramReelResolver::videoURL(pageWithRecord(record)), testUrl("https://v.example/record.mp4"));
    EXPECT_FALSE(InstagramReelResolver::videoURL(pageWithRecord(versions("http://v.example/plain.mp4"))));
    EXPECT_FALSE(InstagramReelResolver::videoURL(pageWithRecord(QJsonObject{{"video_versions", QJsonValue()}})));
}

// A carousel has null versions of its own, so the first item that has some stands in for it: the
// photo is passed over and the third item is not reached. Poster, width and duration then come
// from that item, the creator from the carousel around it.
TEST(InstagramVideoURL, ACarouselShowsItsFirstVideoItem)
{
    QJsonObject photo{
        {"image_versions2", QJsonObject{{"candidates", QJsonArray{QJsonObject{{"url", "https://i.example/1.jpg"}}}}}}};
    QJsonObject clip = versions("https://v.example/2.mp4");
    // Its own image, so that the poster check below can tell the chosen item from the photo before
    // it.
    clip.insert("image_versions2",
                QJsonObject{{"candidates", QJsonArray{QJsonObject{{"url", "https://i.example/2.jpg"}}}}});
    clip.insert("original_width", 640);
    clip.insert("video_duration", 3.5);
    const QJsonObject carousel{{"video_versions", QJsonValue()},
                               {"user", QJsonObject{{"username", "harbour.walks"}}},
                               {"like_count", 0},
                               {"carousel_media", QJsonArray{photo, clip, versions("https://v.example/3.mp4")}}};
    const QString page = pageWithRecord(carousel);

    EXPECT_EQ(InstagramReelResolver::videoURL(page), testUrl("https://v.example/2.mp4"));
    const auto details = InstagramReelResolver::postDetails(page);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->posterURL, testUrl("https://i.example/2.jpg"));
    EXPECT_EQ(details->pixelWidth, 640);
    EXPECT_EQ(details->duration, 3.5);
    EXPECT_EQ(details->creator, QStringLiteral("harbour.walks"));
    EXPECT_FALSE(details->stats) << "zero likes is a hidden count";
}

struct DurationCase {
    const char *name;
    // Null and undefined are separate cases: null is written into the record as a JSON null,
    // undefined leaves no member at all.
    QJsonValue videoDuration; // undefined: the member is left out
    QJsonValue manifest;
    std::optional<double> expected;
};
void PrintTo(const DurationCase &c, std::ostream *out)
{
    *out << c.name;
}

class InstagramPageDuration : public testing::TestWithParam<DurationCase> {};

// The record's own "video_duration" comes first, and the manifest is used when that is null or
// missing.
TEST_P(InstagramPageDuration, ComesFromTheRecordOrElseItsManifest)
{
    QJsonObject item = versions("https://v.example/a.mp4");
    // `isUndefined` is false for a null value, so a null is still inserted and the null cases
    // really test a member that is present but empty.
    if (!GetParam().videoDuration.isUndefined())
        item.insert("video_duration", GetParam().videoDuration);
    if (!GetParam().manifest.isUndefined())
        item.insert("video_dash_manifest", GetParam().manifest);
    const auto details = InstagramReelResolver::postDetails(pageWithRecord(item));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->duration, GetParam().expected);
}

// "minBufferTime" comes first and has the same form, so a search for the first "PT...S" would give
// 1.5; the attribute has to be matched by its name to give 61.53.
const QString kManifest = QStringLiteral(R"(<?xml version="1.0"?><MPD minBufferTime="PT1.500S" )"
                                         R"(mediaPresentationDuration="PT61.53S"><Period duration="PT61.53S"/></MPD>)");

// "PT1M1.53S" is also 61.53 seconds, but only a duration written in plain seconds is read, so that
// case expects nothing rather than the 1.53 after the minutes. "RecordBeforeManifest" has two
// different values, 14.733 and 61.53, to show which one wins.
INSTANTIATE_TEST_SUITE_P(
    Records, InstagramPageDuration,
    testing::Values(DurationCase{"RecordAlone", 14.733, QJsonValue(QJsonValue::Undefined), 14.733},
                    DurationCase{"RecordBeforeManifest", 14.733, kManifest, 14.733},
                    DurationCase{"NullRecordThenManifest", QJsonValue(), kManifest, 61.53},
                    DurationCase{"MissingRecordThenManifest", QJsonValue(QJsonValue::Undefined), kManifest, 61.53},
                    DurationCase{"ManifestInMinutes", QJsonValue(),
                                 QStringLiteral(R"(<MPD mediaPresentationDuration="PT1M1.53S">)"), std::nullopt},
                    DurationCase{"NullManifest", QJsonValue(), QJsonValue(), std::nullopt}),
    [](const testing::TestParamInfo<DurationCase> &info) { return std::string(info.param.name); });

// The same fallback through a whole resolve: the embed page has no video, so the reel's own page
// is read, and its duration can only come out right by way of the manifest.
TEST(InstagramReelResolver, AReelWithoutDurationTakesItsManifestsDuration)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DHarb61xyz/embed/captioned/"),
                  fixturePage("instagram-embed-unavailable.html"));
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DHarb61xyz/"),
                  fixturePage("instagram-reel-page-dash.html"));
    const auto video =
        InstagramReelResolver().resolve(testUrl("https://www.instagram.com/reel/DHarb61xyz/"), fetcher, {});
    EXPECT_EQ(video.mediaURL, testUrl("https://scontent-fra5-1.cdninstagram.com/o1/v/t16/f2/m86/"
                                      "AQPier.mp4?efg=eyJ2ZW5j&_nc_ht=scontent&oh=00_AfE"));
    EXPECT_EQ(video.duration, 61.53);
    EXPECT_EQ(video.caption, QStringLiteral("A minute on the pier at low tide"));
    EXPECT_EQ(video.stats, (LinkPostStats{.likes = 2048, .comments = 12, .views = std::nullopt}));
}

// Reads all the details from the embed page's context record. The caption checks that nested
// escapes are undone: it holds both quotes and a character outside ASCII.
TEST(InstagramPostDetails, ReadsTheContextRecord)
{
    const auto details = InstagramReelResolver::postDetails(fixturePage("instagram-embed-meta.html"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->posterURL,
              testUrl("https://scontent-fra5-1.cdninstagram.com/v/t51/cover.jpg?stp=dst-jpg&_nc_cat=1"));
    EXPECT_EQ(details->creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(details->caption, QString::fromUtf8("Morning fog over the \"old\" harbour \u2600"));
    EXPECT_EQ(details->duration, 14.733);
    EXPECT_EQ(details->pixelWidth, 720);
    EXPECT_EQ(details->pixelHeight, 1280);
    // Zero likes means a hidden count; zero comments stays.
    EXPECT_EQ(details->stats, (LinkPostStats{.likes = std::nullopt, .comments = 37, .views = 48211}));
}

// Makes an embed page whose context record is a JSON document kept inside a JSON string, so it is
// escaped twice and must be decoded twice. `extra` goes after the script.
QString contextPage(const QJsonObject &media, const QString &extra = {})
{
    const QJsonObject context{{"gql_data", QJsonObject{{"shortcode_media", media}}}};
    const QString documentText = QString::fromUtf8(QJsonDocument(context).toJson(QJsonDocument::Compact));
    // Qt writes only arrays and objects as documents, so the text is put in an array to have it
    // quoted and escaped, and the brackets are cut off below. For example, {"a":1} becomes
    // ["{\"a\":1}"] and then "{\"a\":1}".
    const QString asString = QString::fromUtf8(QJsonDocument(QJsonArray{documentText}).toJson(QJsonDocument::Compact));
    return QStringLiteral("<script>x({\"contextJSON\":") + asString.mid(1, asString.size() - 2) +
           QStringLiteral("})</script>") + extra;
}

// With no context record on the page, the details come from the media record in its scripts. There
// is no view count in this result, so `views` stays empty rather than zero.
TEST(InstagramPostDetails, ReadsThePageRecordWithoutAContextRecord)
{
    const auto details = InstagramReelResolver::postDetails(fixturePage("instagram-reel-page-sjs.html"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->posterURL, testUrl("https://scontent-fra5-1.cdninstagram.com/v/t51.2885-15/"
                                          "cover.jpg?stp=dst-jpg_e15&_nc_ht=scontent&oh=00_AfC"));
    EXPECT_EQ(details->creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(details->caption, QString::fromUtf8("Fog rolling in \u2601 over the \"old\" harbour"));
    EXPECT_EQ(details->duration, 14.733);
    EXPECT_EQ(details->pixelWidth, 720);
    EXPECT_EQ(details->pixelHeight, 1280);
    EXPECT_EQ(details->stats, (LinkPostStats{.likes = 1520, .comments = 37, .views = std::nullopt}));

    // What the page's own scrapes find stands: the embedded image alone is the answer.
    const QString image = QStringLiteral(R"(<img class="EmbeddedMediaImage" src="https://x.cdninstagram.com/a.jpg">)");
    // Only the poster is set in the expected value, so the comparison also demands that every
    // other detail be empty.
    EXPECT_EQ(InstagramReelResolver::postDetails(pageWithRecord(versions("https://v.example/a.mp4"), image)),
              (LinkPostDetails{testUrl("https://x.cdninstagram.com/a.jpg")}));
}

// Each count is judged by itself: zero likes is dropped, zero comments is kept, and a count must
// be a whole JSON number.
TEST(InstagramPostDetails, CountsFollowTheirOwnRules)
{
    auto details =
        InstagramReelResolver::postDetails(contextPage(QJsonObject{{"edge_liked_by", QJsonObject{{"count", 0}}}}));
    ASSERT_TRUE(details);
    // No usable count means no stats object at all, not one with empty members. The details
    // themselves are still present, because a context record was found, even though nothing in it
    // could be used.
    EXPECT_FALSE(details->stats);
    EXPECT_EQ(*details, LinkPostDetails());

    details = InstagramReelResolver::postDetails(
        contextPage(QJsonObject{{"edge_media_to_comment", QJsonObject{{"count", 0}}}}));
    EXPECT_EQ(details->stats, (LinkPostStats{.likes = std::nullopt, .comments = 0, .views = std::nullopt}));

    // 2.5 is not rounded and the string "9" is not converted, so neither count is taken.
    details = InstagramReelResolver::postDetails(
        contextPage(QJsonObject{{"edge_liked_by", QJsonObject{{"count", 2.5}}}, {"video_view_count", "9"}}));
    EXPECT_FALSE(details->stats);
}

// An http "display_url" is refused and the embedded image takes its place, with "&amp;" in its
// address decoded to "&".
TEST(InstagramPostDetails, PosterFallsBackToTheEmbeddedImage)
{
    const QString image =
        QStringLiteral(R"(<img class="EmbeddedMediaImage" src="https://x.cdninstagram.com/a.jpg?a=1&amp;b=2">)");
    auto details = InstagramReelResolver::postDetails(
        contextPage(QJsonObject{{"display_url", "http://x.cdninstagram.com/insecure.jpg"}}, image));
    EXPECT_EQ(details->posterURL, testUrl("https://x.cdninstagram.com/a.jpg?a=1&b=2"));

    details = InstagramReelResolver::postDetails(fixturePage("instagram-embed-image-only.html"));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->posterURL, testUrl("https://scontent.cdninstagram.com/v/t51/photo.jpg?a=1&b=2"));
    EXPECT_FALSE(details->creator || details->stats || details->caption);

    // A page with neither a record nor an image gives no details at all, unlike an empty context
    // record, which gives details with every member unset. Callers use the difference to decide
    // whether to try the next page.
    EXPECT_FALSE(InstagramReelResolver::postDetails(QStringLiteral("<html>nothing</html>")));
}

// Every scrape of an embed page over thousands of near-matches: none may lean on the
// time limit of the regular expressions, which would leave a genuine page unread.
class InstagramHostilePage : public testing::TestWithParam<const char *> {};

TEST_P(InstagramHostilePage, ScrapesStayClearOfTheTimeLimitAndStillFindTheGenuineParts)
{
    // 20,000 copies in a row, so a pattern that scanned on to the end of the page from each
    // near-match would do work that grows with the square of the page's length.
    const QString hostile = QStringLiteral("<html><body>") + QString::fromUtf8(GetParam()).repeated(20000);
    // The counter is shared by the whole process, so the test compares it with its value at the
    // start instead of with zero.
    const std::uint64_t limitHits = Regex::timeLimitHits();
    EXPECT_FALSE(InstagramReelResolver::videoURL(hostile));
    EXPECT_FALSE(InstagramReelResolver::postDetails(hostile));
    // Starts with ">" to close a tag that the last hostile fragment may have left open; otherwise
    // the genuine image would be swallowed as part of that tag.
    const QString genuine = QStringLiteral(R"(><img class="EmbeddedMediaImage" src="https://x.cdninstagram.com/a.jpg">)"
                                           R"(<video src="https://x.cdninstagram.com/v.mp4"></video>)");
    // The image is the only detail on the page, so anything taken from the hostile part would make
    // this comparison fail.
    EXPECT_EQ(InstagramReelResolver::postDetails(hostile + genuine),
              (LinkPostDetails{testUrl("https://x.cdninstagram.com/a.jpg")}));
    EXPECT_EQ(InstagramReelResolver::videoURL(hostile + genuine), testUrl("https://x.cdninstagram.com/v.mp4"));
    EXPECT_EQ(Regex::timeLimitHits(), limitHits);
}

// Each fragment begins like something a scrape looks for but does not complete it: image tags that
// stay open, a class without quotes, the starts of the two script values, and a JSON script that
// never ends.
INSTANTIATE_TEST_SUITE_P(Fragments, InstagramHostilePage,
                         testing::Values(R"(<img class="EmbeddedMediaImage" )", R"(<img class=EmbeddedMediaImage> )",
                                         R"(<img alt="a" width=1 )", R"("video_url":")", R"("contextJSON":"\)",
                                         R"(<script type="application/json">{"a":[)"));

// A subdomain counts only behind a dot, so "notinstagram.com" fails although it ends in the right
// letters, and the name must stand at the end of the host, so "instagram.com.evil.example" fails
// too.
TEST(InstagramReelResolver, MatchesInstagramAndItsSubdomainsOnly)
{
    const InstagramReelResolver resolver;
    EXPECT_TRUE(resolver.matches(QStringLiteral("instagram.com")));
    EXPECT_TRUE(resolver.matches(QStringLiteral("m.instagram.com")));
    EXPECT_FALSE(resolver.matches(QStringLiteral("notinstagram.com")));
    EXPECT_FALSE(resolver.matches(QStringLiteral("instagram.com.evil.example")));
}

// The first page answers, so the post's own page is never asked for. The link says "p", but the
// page served is the embed address with "reel".
TEST(InstagramReelResolver, ResolvesFromTheEmbedPageWithDetails)
{
    FakePageFetcher fetcher;
    // Gives the fetcher a cookie for the site, so that the header check below can show that it is
    // not handed on with the media address.
    fetcher.serve(kEmbed, fixturePage("instagram-embed-meta.html"), {},
                  cookieJar({{QStringLiteral(".instagram.com"), true, QStringLiteral("/"), true, 0,
                              QStringLiteral("csrftoken"), QStringLiteral("a")}}));
    const auto video =
        InstagramReelResolver().resolve(testUrl("https://www.instagram.com/p/DAbc12xyz/?igsh=x"), fetcher, {});

    EXPECT_EQ(video.mediaURL, testUrl("https://scontent-fra5-1.cdninstagram.com/v/t50/meta.mp4?_nc_ht=x&oh=1"));
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("reel-DAbc12xyz.mp4"));
    // The same set is expected twice: on the page request, and on the video for whoever downloads
    // it.
    HeaderMap expected = InstagramReelResolver::mobileHeaders(QStringLiteral("https://www.instagram.com/"));
    ASSERT_EQ(fetcher.requests().size(), 1);
    EXPECT_EQ(fetcher.requests()[0].headers, expected);
    // The site's cookies were not set for its media host.
    EXPECT_EQ(video.httpHeaders, expected);
    EXPECT_EQ(video.creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(video.stats, (LinkPostStats{.likes = std::nullopt, .comments = 37, .views = 48211}));
    EXPECT_EQ(video.pixelWidth, 720);
    // These fields have no source in this resolver's embed page and must stay empty.
    EXPECT_FALSE(video.sourceID || video.canonicalURL || video.subtitle || video.audioURL);
}

// A status error of the embed page is not final: the link's own page, without its query, is tried
// next. Both the video and the poster then come from that second page.
TEST(InstagramReelResolver, FallsBackToThePostPageWhenTheEmbedPageFails)
{
    FakePageFetcher fetcher;
    fetcher.fail(kEmbed, LinkVideoError::httpStatus(429));
    fetcher.serve(QStringLiteral("https://www.instagram.com/p/DAbc12xyz/"),
                  fixturePage("instagram-embed-escaped.html"));
    const auto video =
        InstagramReelResolver().resolve(testUrl("https://www.instagram.com/p/DAbc12xyz/?igsh=x"), fetcher, {});
    EXPECT_EQ(video.mediaURL, testUrl("https://scontent.cdninstagram.com/v/t50/escaped.mp4?efg=1&oh=2"));
    EXPECT_EQ(video.posterURL, testUrl("https://scontent.cdninstagram.com/v/t51/still.jpg?x=1&y=2"));
    EXPECT_EQ(fetcher.requests().size(), 2);
}

// Here the embed page loads but says that the post is not available. A page without a video has to
// lead on to the next candidate just as a failed one does.
TEST(InstagramReelResolver, ResolvesTodaysReelPageThroughItsMediaRecord)
{
    FakePageFetcher fetcher;
    fetcher.serve(kEmbed, QStringLiteral("<html><body><p>This page isn't available. The link may be broken.</p>"
                                         "</body></html>"));
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/"),
                  fixturePage("instagram-reel-page-sjs.html"));
    const auto video =
        InstagramReelResolver().resolve(testUrl("https://www.instagram.com/reel/DAbc12xyz/?igsh=x"), fetcher, {});
    EXPECT_EQ(video.mediaURL, testUrl("https://scontent-fra5-1.cdninstagram.com/o1/v/t16/f2/m86/"
                                      "AQMfog.mp4?efg=eyJ2ZW5j&_nc_ht=scontent&_nc_oc=Q6c%3D&oh=00_AfA"));
    EXPECT_EQ(video.creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(video.stats, (LinkPostStats{.likes = 1520, .comments = 37, .views = std::nullopt}));
    EXPECT_EQ(video.pixelHeight, 1280);
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("reel-DAbc12xyz.mp4"));
    EXPECT_EQ(fetcher.requests().size(), 2);
}

// The embed page shows an image, which is not enough to stop the search, so both pages are read
// before the link is called unsupported.
TEST(InstagramReelResolver, UnsupportedWhenNoPageShowsAVideo)
{
    FakePageFetcher fetcher;
    fetcher.serve(kEmbed, fixturePage("instagram-embed-image-only.html"));
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/"), fixturePage("og-none.html"));
    try {
        InstagramReelResolver().resolve(testUrl("https://www.instagram.com/reel/DAbc12xyz/"), fetcher, {});
        // Reached only when the resolve returns a video instead of throwing.
        FAIL();
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::unsupportedLink());
    }
    EXPECT_EQ(fetcher.requests().size(), 2);
}

// Without a shortcode the link's own page is the single candidate, and the filename uses "video"
// in the place of the shortcode.
TEST(InstagramReelResolver, ProfilePageIsItsOwnOnlyCandidate)
{
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.instagram.com/someone/"), fixturePage("instagram-embed-escaped.html"));
    const auto video = InstagramReelResolver().resolve(testUrl("https://www.instagram.com/someone/"), fetcher, {});
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("reel-video.mp4"));
    EXPECT_EQ(fetcher.requests().size(), 1);
}

// The second page would resolve, so if cancellation were treated like a failed page, this test
// would get a video and two requests. Cancellation must leave `resolve` at once as CancelledError.
TEST(InstagramReelResolver, CancellationIsNotTakenForAFailedCandidate)
{
    FakePageFetcher fetcher;
    fetcher.failCancelled(kEmbed);
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/"),
                  fixturePage("instagram-embed-escaped.html"));
    EXPECT_THROW(InstagramReelResolver().resolve(testUrl("https://www.instagram.com/reel/DAbc12xyz/"), fetcher, {}),
                 CancelledError);
    EXPECT_EQ(fetcher.requests().size(), 1);
}

// What a candidate page does when details are asked for: a fixture it serves, or a failure.
struct Answer {
    const char *fixture = nullptr;
    std::optional<LinkVideoError> error;
    // Separate from `error` because cancellation is thrown as CancelledError and is not one of the
    // link errors.
    bool cancelled = false;
};

struct DetailsCase {
    const char *name;
    Answer embed;
    Answer post;
    std::optional<QString> creator; // nothing: no details
    std::optional<QString> caption;
    qsizetype requests;
};
void PrintTo(const DetailsCase &c, std::ostream *out)
{
    *out << c.name;
}

class InstagramDetails : public testing::TestWithParam<DetailsCase> {};

// `details` goes through the same two pages as `resolve`, but it reports failure by returning
// nothing. No case here expects an exception, not even the cancelled one; the request count shows
// where the search stopped.
TEST_P(InstagramDetails, TryTheCandidatePagesInTurn)
{
    const DetailsCase &c = GetParam();
    FakePageFetcher fetcher;
    const QString post = QStringLiteral("https://www.instagram.com/p/DAbc12xyz/");
    // Sets up both pages from the table. If an answer had several members set, the fixture would
    // win, then cancellation, then the error.
    for (const auto &[address, answer] : {std::pair{kEmbed, c.embed}, std::pair{post, c.post}}) {
        if (answer.fixture)
            fetcher.serve(address, fixturePage(answer.fixture));
        else if (answer.cancelled)
            fetcher.failCancelled(address);
        else if (answer.error)
            fetcher.fail(address, *answer.error);
    }
    // The link's query must be dropped, because the post's page is registered without it.
    const auto details = InstagramReelResolver().details(testUrl(post + QStringLiteral("?igsh=1")), fetcher, {});
    // Missing details and details without a creator both compare as nothing here, so a case that
    // expects nothing does not tell the two apart.
    EXPECT_EQ(details ? details->creator : std::nullopt, c.creator);
    EXPECT_EQ(details ? details->caption : std::nullopt, c.caption);
    EXPECT_EQ(fetcher.requests().size(), c.requests);
}

const QString kFogCaption = QString::fromUtf8("Morning fog over the \"old\" harbour \u2600");

// When the embed page shows the post, the photo page is not asked for, although its caption would
// differ. The captions therefore tell which page answered: the fog one belongs to the embed page,
// the one about nets to the post's page.
INSTANTIATE_TEST_SUITE_P(Pages, InstagramDetails,
                         testing::Values(DetailsCase{"EmbedPageAnswers",
                                                     {"instagram-embed-meta.html"},
                                                     {"instagram-post-page-photo.html"},
                                                     QString("harbour.walks"),
                                                     kFogCaption,
                                                     1},
                                         // Logged-out visitors: the embed page is refused, or shows that the post is
                                         // not available, and the post's own page holds its record.
                                         DetailsCase{"EmbedPageRefused",
                                                     {nullptr, LinkVideoError::httpStatus(404)},
                                                     {"instagram-post-page-photo.html"},
                                                     QString("harbour.walks"),
                                                     QString::fromUtf8("Nets drying on the quay \u2693"),
                                                     2},
                                         DetailsCase{"EmbedPageUnavailable",
                                                     {"instagram-embed-unavailable.html"},
                                                     {"instagram-post-page-photo.html"},
                                                     QString("harbour.walks"),
                                                     QString::fromUtf8("Nets drying on the quay \u2693"),
                                                     2},
                                         DetailsCase{"NeitherPageLoads",
                                                     {nullptr, LinkVideoError::httpStatus(429)},
                                                     {nullptr, LinkVideoError::network()},
                                                     std::nullopt,
                                                     std::nullopt,
                                                     2},
                                         DetailsCase{"NeitherPageShowsThePost",
                                                     {"instagram-embed-unavailable.html"},
                                                     {"og-none.html"},
                                                     std::nullopt,
                                                     std::nullopt,
                                                     2},
                                         // Cancellation ends the search: the post's page is not asked for.
                                         DetailsCase{"Cancelled",
                                                     {nullptr, std::nullopt, true},
                                                     {"instagram-post-page-photo.html"},
                                                     std::nullopt,
                                                     std::nullopt,
                                                     1}),
                         [](const testing::TestParamInfo<DetailsCase> &info) { return std::string(info.param.name); });

// `details` is stricter than `resolve`, which does read the page of a profile link. Without a
// shortcode there is no single post to describe, so no page is fetched.
TEST(InstagramReelResolver, DetailsOfALinkWithoutShortcodeFetchNothing)
{
    FakePageFetcher fetcher;
    EXPECT_FALSE(InstagramReelResolver().details(testUrl("https://www.instagram.com/reels/audio/123/"), fetcher, {}));
    EXPECT_FALSE(InstagramReelResolver().details(testUrl("https://www.instagram.com/someone/"), fetcher, {}));
    EXPECT_TRUE(fetcher.requests().isEmpty());
}

} // namespace
