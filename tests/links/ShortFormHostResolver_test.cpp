/*
 * Checks how page HTML becomes videos, photo sets, counts and subtitles, and how the resolver
 * fetches that page. The parser tests call static functions directly, on stored fixture pages or
 * on small pages built from JSON, so no fetcher is involved. The later tests run whole resolves
 * through a FakePageFetcher, which needs its page or error registered before the call. Throughout,
 * the tests separate problems that make parsing throw from optional fields that are merely left
 * empty.
 */
#include "links/InstagramReelResolver.h"
#include "links/ShortFormHostResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

using Resolver = ShortFormHostResolver;

const QString kLink = QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7301234567890123456");

// A rehydration page around one item record.
QString pageWithItem(const QJsonObject &item, const QJsonValue &statusCode = QJsonValue::Undefined)
{
    QJsonObject detail{{"itemInfo", QJsonObject{{"itemStruct", item}}}};
    // An undefined value leaves the key out of the page entirely, so the default builds a page
    // without any status.
    if (!statusCode.isUndefined())
        detail.insert("statusCode", statusCode);
    // The parser has to walk this whole path, from the scope through the video detail and itemInfo
    // to itemStruct, before it reaches the item.
    const QJsonObject document{{"__DEFAULT_SCOPE__", QJsonObject{{"webapp.video-detail", detail}}}};
    return QStringLiteral("<script id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\">") +
           QString::fromUtf8(QJsonDocument(document).toJson()) + QStringLiteral("</script>");
}

// Adds a working address only when the key is absent. A case that sets playAddr itself, even to an
// empty string, keeps its own value, while all others parse far enough to test another field.
QJsonObject playable(QJsonObject video = {})
{
    if (!video.contains("playAddr"))
        video.insert("playAddr", "https://v.example/p.mp4");
    return QJsonObject{{"id", "42"}, {"video", video}};
}

// Goes through JSON text because stats and subtitle take a PageValue, not a Qt object. The result
// is dereferenced unchecked, which holds as long as PageValue can parse what QJsonDocument writes.
PageValue valueOf(const QJsonObject &object)
{
    return *PageValue::parse(QString::fromUtf8(QJsonDocument(object).toJson()));
}

// Parse failures are compared with their text, so rewording a message in the resolver breaks the
// cases that name it.
LinkVideoError reason(const char *text)
{
    return LinkVideoError::parseFailed(QString::fromUtf8(text));
}

struct FailureCase {
    const char *name;
    QString html;
    LinkVideoError error;
};
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShortFormVideoFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(ShortFormVideoFailures, ReportTheReason)
{
    EXPECT_EQ(errorOf([] { Resolver::parseVideoDetail(GetParam().html); }), GetParam().error);
}

// The order of the checks matters in nullImagePost: that item has no video either, yet the mere
// presence of the imagePost key, even with null, gives unsupportedLink instead of "video object
// missing". The brokenJsonIsNoScope case expects unreadable JSON to count as a missing scope, not
// as a missing script. In httpOnly the address is present but not https, so nothing playable is
// left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortFormVideoFailures,
    testing::Values(
        FailureCase{"noDocument", QStringLiteral("<html><body>plain</body></html>"),
                    reason("rehydration script not found")},
        FailureCase{"truncatedScript", fixturePage("tiktok-video-truncated.html"),
                    reason("rehydration script not found")},
        FailureCase{"brokenJsonIsNoScope", fixturePage("tiktok-rehydration-broken.html"), reason("scope missing")},
        FailureCase{"otherDetailOnly", fixturePage("tiktok-no-detail.html"), reason("video detail missing")},
        FailureCase{"unavailable", fixturePage("tiktok-unavailable.html"), LinkVideoError::videoUnavailable()},
        FailureCase{"noItemStruct", QStringLiteral(R"(<script id="api-data">{"videoDetail":{"itemInfo":{}}}</script>)"),
                    reason("itemStruct missing")},
        FailureCase{"photoPost", fixturePage("tiktok-photo.html"), LinkVideoError::unsupportedLink()},
        FailureCase{"nullImagePost", pageWithItem(QJsonObject{{"imagePost", QJsonValue::Null}}),
                    LinkVideoError::unsupportedLink()},
        FailureCase{"noVideo", pageWithItem(QJsonObject{{"id", "1"}}), reason("video object missing")},
        FailureCase{"httpOnly", pageWithItem(playable(QJsonObject{{"playAddr", "http://v.example/a.mp4"}})),
                    reason("no playable url")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShortFormVideoDetail, ReadsTheRehydrationDocument)
{
    const Resolver::ParsedVideoDetail detail = Resolver::parseVideoDetail(fixturePage("tiktok-video.html"));
    EXPECT_EQ(detail.mediaURL, testUrl("https://v16-webapp-prime.tiktok.example/video/tos/clip.mp4?a=1988&br=1840"));
    EXPECT_EQ(detail.id, QStringLiteral("7301234567890123456"));
    EXPECT_EQ(detail.posterURL, testUrl("https://p16-sign.tiktokcdn.example/obj/cover.jpeg?x-expires=1700000000"));
    EXPECT_EQ(detail.duration, 15.0);
    EXPECT_EQ(detail.width, 576);
    EXPECT_EQ(detail.height, 1024);
    EXPECT_EQ(detail.creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(detail.caption, QStringLiteral("Fog rolling over the harbour #morning"));
    EXPECT_EQ(detail.stats, (LinkPostStats{.likes = 1520, .comments = 37, .views = 48211}));
    EXPECT_EQ(detail.subtitle,
              (LinkSubtitle{testUrl("https://v16.tiktok.example/sub/asr.vtt"), QStringLiteral("en-US")}));
}

TEST(ShortFormVideoDetail, ApiDataDocumentAndBitrateListServeToo)
{
    const auto detail = Resolver::parseVideoDetail(fixturePage("tiktok-api-data.html"));
    // The scheme is accepted in capitals, and the address is kept as it was written.
    EXPECT_EQ(detail.mediaURL, testUrl("HTTPS://v19.tiktok.example/mid.mp4"));
    EXPECT_EQ(detail.id, QStringLiteral("7300000000000000001"));
    // The four fields are joined with "or", so the check passes only when every one is empty.
    // Their absence does not make parsing fail.
    EXPECT_FALSE(detail.stats || detail.subtitle || detail.posterURL || detail.duration);
}

// A status given as text is ignored, and a numeric 0 lets the page through as well. Both pages
// hold a playable item, so only the status could make them throw.
TEST(ShortFormVideoDetail, TextStatusCodeIsNotAFailure)
{
    EXPECT_NO_THROW(Resolver::parseVideoDetail(pageWithItem(playable(), QJsonValue("10204"))));
    EXPECT_NO_THROW(Resolver::parseVideoDetail(pageWithItem(playable(), QJsonValue(0))));
}

// Each case brings its own check function, since the cases look at different members of the parsed
// detail.
struct FieldCase {
    const char *name;
    QJsonObject video;
    std::function<void(const Resolver::ParsedVideoDetail &)> check;
};
void PrintTo(const FieldCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShortFormVideoFields : public testing::TestWithParam<FieldCase> {};

TEST_P(ShortFormVideoFields, FollowTheirBounds)
{
    // playable() supplies the id and, unless the case sets one, the address, so the field under
    // test is the only unusual part of the page.
    GetParam().check(Resolver::parseVideoDetail(pageWithItem(playable(GetParam().video))));
}

// Values out of bounds are dropped, not clamped: 604800 seconds, which is 7 × 24 × 60 × 60, is
// kept, while 604800.5 leaves the duration empty. Text is not trimmed, so " 15" gives no duration.
// An http playAddr is passed over in favour of an https downloadAddr, and a bad cover costs only
// the poster, not the video.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortFormVideoFields,
    testing::Values(
        FieldCase{"sevenDays", {{"duration", 604800}}, [](const auto &d) { EXPECT_EQ(d.duration, 604800.0); }},
        FieldCase{"overSevenDays", {{"duration", 604800.5}}, [](const auto &d) { EXPECT_FALSE(d.duration); }},
        FieldCase{"negativeText", {{"duration", "-1"}}, [](const auto &d) { EXPECT_FALSE(d.duration); }},
        FieldCase{"paddedText", {{"duration", " 15"}}, [](const auto &d) { EXPECT_FALSE(d.duration); }},
        FieldCase{"widthTruncated",
                  {{"width", 16384.9}, {"height", 16385}},
                  [](const auto &d) {
                      // The fraction is cut off, so 16384.9 passes as 16384, the largest size
                      // accepted, while 16385 is dropped. Width and height are judged separately,
                      // so a bad height does not remove the width.
                      EXPECT_EQ(d.width, 16384);
                      EXPECT_FALSE(d.height);
                  }},
        FieldCase{"httpPlayAddrFallsToDownloadAddr",
                  {{"playAddr", "http://v.example/a.mp4"}, {"downloadAddr", "https://v.example/b.mp4"}},
                  [](const auto &d) { EXPECT_EQ(d.mediaURL, testUrl("https://v.example/b.mp4")); }},
        FieldCase{
            "coverWithoutScheme", {{"cover", "not an address"}}, [](const auto &d) { EXPECT_FALSE(d.posterURL); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShortFormVideoDetail, MixedBitrateListGivesNoPlayableUrl)
{
    // The empty playAddr stops playable() from adding a working one, which would hide the result.
    // The number 3 next to a good https address spoils the whole UrlList, so the good entry is not
    // used either.
    QJsonObject video{
        {"playAddr", ""},
        {"bitrateInfo",
         QJsonArray{QJsonObject{{"PlayAddr", QJsonObject{{"UrlList", QJsonArray{"https://x.example/a", 3}}}}}}}};
    EXPECT_EQ(errorOf([&] { Resolver::parseVideoDetail(pageWithItem(playable(video))); }), reason("no playable url"));
}

TEST(ShortFormVideoDetail, IdWithoutLettersOrDigitsBecomesVideo)
{
    auto item = playable();
    // An id made of underscores alone is replaced by "video", but an underscore next to letters or
    // digits is kept, as 12_ab shows.
    item.insert("id", "___");
    EXPECT_EQ(Resolver::parseVideoDetail(pageWithItem(item)).id, QStringLiteral("video"));
    item.insert("id", "12_ab");
    EXPECT_EQ(Resolver::parseVideoDetail(pageWithItem(item)).id, QStringLiteral("12_ab"));
    // The item's own id must go first, so that the id inside the video object can be seen to take
    // its place.
    item.remove("id");
    QJsonObject video = item.value("video").toObject();
    video.insert("id", "v9");
    // toObject() gave a copy, so the changed video has to be stored back into the item.
    item.insert("video", video);
    EXPECT_EQ(Resolver::parseVideoDetail(pageWithItem(item)).id, QStringLiteral("v9"));
}

TEST(ShortFormStats, StatsKeyDecidesEvenWhenMalformed)
{
    // Once the stats key exists, statsV2 is not consulted, even though stats is only a string here
    // and statsV2 holds a usable count.
    EXPECT_FALSE(Resolver::stats(valueOf({{"stats", "x"}, {"statsV2", QJsonObject{{"diggCount", 1}}}})));
    // Without a stats key statsV2 is read, and a count written as text is accepted. Counters that
    // are absent stay empty and do not become 0.
    EXPECT_EQ(Resolver::stats(valueOf({{"statsV2", QJsonObject{{"diggCount", "7"}}}})),
              (LinkPostStats{.likes = 7, .comments = std::nullopt, .views = std::nullopt}));
    // 1e19 is beyond the signed 64-bit maximum of about 9.22e18, so views are dropped, while 2.9
    // comments are cut to 2. One bad counter does not discard the others.
    EXPECT_EQ(Resolver::stats(valueOf({{"stats", QJsonObject{{"playCount", 1e19}, {"commentCount", 2.9}}}})),
              (LinkPostStats{.likes = std::nullopt, .comments = 2, .views = std::nullopt}));
    // The only counter is negative and so invalid; with nothing left, the result as a whole is
    // empty and not a set of empty counters.
    EXPECT_FALSE(Resolver::stats(valueOf({{"stats", QJsonObject{{"diggCount", -1}}}})));
}

TEST(ShortFormSubtitle, NeedsAsrWebvttHttpsAndALanguage)
{
    const auto info = [](const char *source, const char *format, const char *address, bool language) {
        QJsonObject entry{{"Source", source}, {"Format", format}, {"Url", address}};
        if (language)
            entry.insert("LanguageCodeName", "por-BR");
        return entry;
    };
    // Each of the first four entries breaks one rule: lower-case "asr", the srt format, an http
    // address, no language. The search must go on past them to the fifth, whose language por-BR is
    // shortened to pt-BR.
    const QJsonObject video{{"subtitleInfos", QJsonArray{info("asr", "webvtt", "https://s.example/1.vtt", true),
                                                         info("ASR", "srt", "https://s.example/2.srt", true),
                                                         info("ASR", "webvtt", "http://s.example/3.vtt", true),
                                                         info("ASR", "webvtt", "https://s.example/4.vtt", false),
                                                         info("ASR", "webvtt", "https://s.example/5.vtt", true)}}};
    EXPECT_EQ(Resolver::subtitle(valueOf(video)),
              (LinkSubtitle{testUrl("https://s.example/5.vtt"), QStringLiteral("pt-BR")}));
}

TEST(ShortFormPhotoPost, ReadsImagesSoundtrackAndCounts)
{
    // The video parser refuses this same fixture with unsupportedLink, so a page is read as either
    // a video or a photo post.
    const Resolver::ParsedPhotoPost post = Resolver::parsePhotoPost(fixturePage("tiktok-photo.html"));
    EXPECT_EQ(post.imageURLs, (QList<WebUrl>{testUrl("https://p16-sign.tiktokcdn.example/photo/1.jpeg"),
                                             testUrl("https://p16-sign.tiktokcdn.example/photo/2.jpeg"),
                                             testUrl("https://p16-sign.tiktokcdn.example/photo/3.jpeg")}));
    EXPECT_EQ(post.audioURL, testUrl("https://sf16.tiktok.example/music/pier.mp3"));
    EXPECT_EQ(post.id, QStringLiteral("7310000000000000002"));
    EXPECT_EQ(post.stats, (LinkPostStats{.likes = 88, .comments = 4, .views = 1200}));
    EXPECT_EQ(post.creator, QStringLiteral("harbour.walks"));
}

// Carries no id and no sound, so a post built from it also shows the fallbacks for both.
QJsonObject photoItem(const QJsonArray &images)
{
    return QJsonObject{{"imagePost", QJsonObject{{"images", images}}}};
}

QJsonObject image(const char *address)
{
    return QJsonObject{{"imageURL", QJsonObject{{"urlList", QJsonArray{address}}}}};
}

// The upper limit is tested from both sides, with 100 images accepted and 101 refused.
TEST(ShortFormPhotoPost, LimitsAndFallbacks)
{
    QJsonArray hundred;
    for (int i = 0; i < 100; ++i)
        hundred << image("https://p.example/i.jpeg");
    const auto post = Resolver::parsePhotoPost(pageWithItem(photoItem(hundred)));
    // All hundred entries share one address, so the count also shows that duplicates are kept.
    EXPECT_EQ(post.imageURLs.size(), 100);
    EXPECT_EQ(post.id, QStringLiteral("photos"));
    EXPECT_FALSE(post.audioURL);

    QJsonArray tooMany = hundred;
    tooMany << image("https://p.example/i.jpeg");
    // The https displayImage does not rescue the entry: with imageURL present but only http, the
    // image counts as unusable.
    const QJsonObject httpOnlyImageURL{
        {"imageURL", QJsonObject{{"urlList", QJsonArray{"http://p.example/a.jpeg"}}}},
        {"displayImage", QJsonObject{{"urlList", QJsonArray{"https://p.example/b.jpeg"}}}}};
    // The set is accepted whole or not at all. Too many images, none, one without a usable
    // address, or one entry that is not an object each fail the post instead of returning the
    // remaining images.
    for (const QJsonObject &item : {photoItem(tooMany), photoItem({}), photoItem(QJsonArray{httpOnlyImageURL}),
                                    photoItem(QJsonArray{image("https://p.example/a.jpeg"), "text"})})
        EXPECT_EQ(errorOf([&] { Resolver::parsePhotoPost(pageWithItem(item)); }), reason("incomplete photo set"));

    // A null imagePost is refused here with the same error as in the video parser, so neither path
    // accepts such an item.
    EXPECT_EQ(errorOf([] {
                  Resolver::parsePhotoPost(pageWithItem(QJsonObject{{"imagePost", QJsonValue::Null}}));
              }),
              LinkVideoError::unsupportedLink());
    EXPECT_EQ(errorOf([] { Resolver::parsePhotoPost(fixturePage("tiktok-video.html")); }),
              LinkVideoError::unsupportedLink());
    EXPECT_EQ(errorOf([] { Resolver::parsePhotoPost(fixturePage("tiktok-photo-broken.html")); }),
              reason("incomplete photo set"));
    EXPECT_EQ(errorOf([] { Resolver::parsePhotoPost(fixturePage("tiktok-photo-truncated.html")); }),
              reason("rehydration script not found"));
}

TEST(ShortFormHostResolver, MatchesTheServiceAndItsSubdomains)
{
    const Resolver resolver;
    for (const char *host : {"tiktok.com", "www.tiktok.com", "vm.tiktok.com", "vt.tiktok.com", "m.tiktok.com"})
        EXPECT_TRUE(resolver.matches(QString::fromUtf8(host))) << host;
    // The name must match in full or after a dot, so nottiktok.com fails even though it ends in
    // tiktok.com. A further label after the name fails too.
    for (const char *host : {"nottiktok.com", "tiktok.com.example", "tiktok.co"})
        EXPECT_FALSE(resolver.matches(QString::fromUtf8(host))) << host;
}

TEST(ShortFormHostResolver, ResolvesAVideoWithMobileHeadersAndCookies)
{
    FakePageFetcher fetcher;
    // The short link is served with a different final address, and the jar holds two cookies for
    // different domains; both matter for the checks below.
    fetcher.serve(QStringLiteral("https://vm.tiktok.com/ZMabc/"), fixturePage("tiktok-video.html"),
                  kLink + QStringLiteral("?lang=en"),
                  cookieJar({{QStringLiteral(".tiktok.example"), true, QStringLiteral("/"), true, 0,
                              QStringLiteral("tt_chain_token"), QStringLiteral("t1")},
                             {QStringLiteral("www.tiktok.com"), false, QStringLiteral("/"), true, 0,
                              QStringLiteral("sessionid"), QStringLiteral("s1")}}));
    const auto video = Resolver().resolve(testUrl("https://vm.tiktok.com/ZMabc/"), fetcher, {});

    HeaderMap expected = InstagramReelResolver::mobileHeaders(QStringLiteral("https://www.tiktok.com/"));
    ASSERT_EQ(fetcher.requests().size(), 1);
    // Compared before the cookie is added to the expected headers, since the page request itself
    // must go out without one.
    EXPECT_EQ(fetcher.requests()[0].headers, expected);
    // Only the cookie set for the media host's domain goes with the download.
    expected.insert(QStringLiteral("Cookie"), QStringLiteral("tt_chain_token=t1"));
    EXPECT_EQ(video.httpHeaders, expected);
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("video-7301234567890123456.mp4"));
    EXPECT_EQ(video.sourceID, QStringLiteral("7301234567890123456"));
    // The canonical address is the one the short link ended at, with its query still attached, not
    // the link that was passed in.
    EXPECT_EQ(video.canonicalURL, testUrl(kLink + QStringLiteral("?lang=en")));
    EXPECT_EQ(video.contentType, QStringLiteral("public.mpeg-4"));
    EXPECT_EQ(video.pixelHeight, 1024);
    EXPECT_TRUE(video.subtitle);
    EXPECT_FALSE(video.audioURL);
    EXPECT_TRUE(video.qualities.isEmpty());
}

TEST(ShortFormHostResolver, SoundPageIsHandedOverOnlyOnTheVideoPath)
{
    const QString sound = QStringLiteral("https://www.tiktok.com/music/original-sound-7012345678901234567?lang=en");
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://vm.tiktok.com/ZMsound/"), fixturePage("tiktok-sound-page.html"), sound);
    // The error carries the final address, so a caller can go on with the sound page without
    // following the short link again.
    EXPECT_EQ(errorOf([&] { Resolver().resolve(testUrl("https://vm.tiktok.com/ZMsound/"), fetcher, {}); }),
              LinkVideoError::soundPage(testUrl(sound)));
    // The photo path gets the same page but reports an ordinary parse failure, so only the video
    // path recognises a sound.
    EXPECT_EQ(errorOf([&] { Resolver().resolvePhotos(testUrl("https://vm.tiktok.com/ZMsound/"), fetcher, {}); }),
              reason("video detail missing"));
}

TEST(ShortFormHostResolver, ResolvesPhotosAndPassesFetchErrorsOn)
{
    FakePageFetcher fetcher;
    fetcher.serve(kLink, fixturePage("tiktok-photo.html"));
    // Registered under a different address from the photo page, so one fetcher covers both the
    // success and the failure.
    fetcher.fail(QStringLiteral("https://www.tiktok.com/@a/video/1"), LinkVideoError::httpStatus(403));
    const auto photos = Resolver().resolvePhotos(testUrl(kLink), fetcher, {});
    EXPECT_EQ(photos.imageURLs.size(), 3);
    EXPECT_TRUE(photos.videoIndices.isEmpty());
    EXPECT_EQ(photos.audioURL, testUrl("https://sf16.tiktok.example/music/pier.mp3"));
    EXPECT_EQ(photos.sourceID, QStringLiteral("7310000000000000002"));
    EXPECT_EQ(photos.canonicalURL, testUrl(kLink));
    // No cookies were served with the page, so the Cookie header must be absent altogether.
    EXPECT_FALSE(photos.httpHeaders.contains(QStringLiteral("Cookie")));
    // The fetcher's error comes through unchanged and is not turned into a parse failure, so the
    // caller still sees the 403.
    EXPECT_EQ(errorOf([&] { Resolver().resolve(testUrl("https://www.tiktok.com/@a/video/1"), fetcher, {}); }),
              LinkVideoError::httpStatus(403));
}

} // namespace
