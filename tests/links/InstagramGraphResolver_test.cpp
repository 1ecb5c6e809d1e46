/*
 * Runs InstagramGraphResolver against a FakeService that answers from memory, so no test touches
 * the network. A resolve asks first for the reel page, takes the token and cookies out of it, then
 * posts one query whose JSON reply names the video. Tests change the fake's page, reply or status
 * before they call resolve, then check the video or the error and the list of requests, whose
 * length tells how far the resolver got. The parameterized suites cover cookies, statuses and
 * reply shapes in tables.
 */
#include "links/InstagramGraphResolver.h"
#include "links/MobileBrowser.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// FakeService compares this with the request as exact text, so a resolver that asked for another
// host, kind or trailing slash would get the 404 at the end of the fake instead of the page.
const QString kReel = QStringLiteral("https://www.instagram.com/reel/DAbc-12_x/");
const QString kQuery = QStringLiteral("https://www.instagram.com/api/graphql");

// Answers the reel page and the query from memory and keeps the requests it was sent.
struct FakeService {
    // The header names differ in case on purpose of the lookup: both spellings must be read. The
    // third cookie names a foreign domain, which a host under instagram.com may not set, so it has
    // to be missing from the query's Cookie header.
    HttpReply page{fixtureText(QStringLiteral("pages/instagram-reel-page-lsd.html")).toUtf8(),
                   testUrl(kReel),
                   200,
                   {{"Set-Cookie", "csrftoken=tok123; Path=/; Domain=.instagram.com; Secure"},
                    {"set-cookie", "mid=ZZ9; Path=/; Domain=.instagram.com"},
                    {"Set-Cookie", "tracker=1; Domain=.example.com"},
                    {"Content-Type", "text/html"}}};
    QByteArray reply = fixtureText(QStringLiteral("pages/instagram-graphql-reply.json")).toUtf8();
    // Applies to the query alone; the page carries its own status in `page`.
    int replyStatus = 200;
    QList<HttpRequest> requests;

    // The callable holds `this`, so the FakeService must outlive the resolver it returns. The
    // fields are read when a request arrives, not when the resolver is made, so a test may set
    // them at any time before the resolve that uses them.
    InstagramGraphResolver resolver()
    {
        return InstagramGraphResolver([this](const HttpRequest &request, const CancellationToken &) {
            requests << request;
            if (request.url.toString() == kReel)
                return page;
            if (request.url.toString() == kQuery)
                return HttpReply{reply, request.url, replyStatus, {}};
            // An address that is neither the page nor the query fails here, and the request has
            // already been recorded above, so a stray request shows both as an error and in the
            // count.
            throw LinkVideoError::httpStatus(404);
        });
    }
};

LinkVideoError reason(const char *text)
{
    return LinkVideoError::parseFailed(QString::fromUtf8(text));
}

// A shortcode is a number written in base 64, most significant digit first: A is 0, B is 1, "-" is
// 62 and "_" is 63. "BA" is therefore 1 * 64 + 0 = 64.
TEST(InstagramMediaID, DecodesUrlSafeBase64Digits)
{
    EXPECT_EQ(InstagramGraphResolver::mediaID(QStringLiteral("B")), QStringLiteral("1"));
    EXPECT_EQ(InstagramGraphResolver::mediaID(QStringLiteral("BA")), QStringLiteral("64"));
    EXPECT_EQ(InstagramGraphResolver::mediaID(QStringLiteral("_")), QStringLiteral("63"));
    // The largest ID that fits 64 bits: P is 15 and each "_" is 63, so the value is 15 * 2^60 +
    // (2^60 - 1) = 2^64 - 1.
    EXPECT_EQ(InstagramGraphResolver::mediaID(QStringLiteral("P__________")), QStringLiteral("18446744073709551615"));
    // One more than the largest: Q is 16, and 16 * 2^60 = 2^64 no longer fits, so there is no ID
    // rather than one wrapped round to 0.
    EXPECT_FALSE(InstagramGraphResolver::mediaID(QStringLiteral("QAAAAAAAAAA")));
    // "+" and "/" are the digits 62 and 63 of the ordinary base64 alphabet, which this URL form
    // replaces with "-" and "_"; they are refused, not taken as synonyms.
    EXPECT_FALSE(InstagramGraphResolver::mediaID(QStringLiteral("ab+c")));
    EXPECT_FALSE(InstagramGraphResolver::mediaID(QStringLiteral("ab/c")));
    // An empty shortcode has no ID; it does not count as zero.
    EXPECT_FALSE(InstagramGraphResolver::mediaID(QString()));
}

// The link uses the mobile host, the "p" kind and a query, yet the fake knows only `kReel`. The
// resolve can succeed only if the link is first rewritten to the www host and the "reel" kind with
// its query dropped.
TEST(InstagramGraphResolver, ResolvesThroughThePageAndOneQuery)
{
    FakeService service;
    const auto video = service.resolver().resolve(testUrl("https://m.instagram.com/p/DAbc-12_x/?igsh=1"), {});

    EXPECT_EQ(video.mediaURL, testUrl("https://scontent.cdninstagram.com/o1/v/t16/f2/m86/reel.mp4?efg=1&oh=00"));
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("reel-DAbc-12_x.mp4"));
    EXPECT_EQ(video.httpHeaders, (HeaderMap{{QStringLiteral("User-Agent"), MobileBrowser::safari18UserAgent()}}));
    EXPECT_EQ(video.posterURL, testUrl("https://scontent.cdninstagram.com/v/t51/reel-cover.jpg"));
    EXPECT_EQ(video.duration, 14.733);
    EXPECT_EQ(video.pixelWidth, 720);
    EXPECT_EQ(video.pixelHeight, 1280);
    EXPECT_EQ(video.sourceID, QStringLiteral("3311223344556677889"));
    EXPECT_EQ(video.canonicalURL, testUrl(kReel));
    EXPECT_EQ(video.creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(video.caption, QStringLiteral("Fog over the harbour"));
    EXPECT_EQ(video.stats, (LinkPostStats{.likes = 1520, .comments = 37, .views = std::nullopt}));

    // Stops the test here on a wrong count, since the lines below index both requests.
    ASSERT_EQ(service.requests.size(), 2);
    const HttpRequest &page = service.requests[0];
    EXPECT_EQ(page.method, QStringLiteral("GET"));
    EXPECT_EQ(page.header(QStringLiteral("Accept-Language")), QStringLiteral("en-US,en;q=0.9"));
    const HttpRequest &query = service.requests[1];
    EXPECT_EQ(query.method, QStringLiteral("POST"));
    EXPECT_EQ(query.header(QStringLiteral("X-CSRFToken")), QStringLiteral("tok123"));
    EXPECT_EQ(query.header(QStringLiteral("X-FB-LSD")), QStringLiteral("AVq-Lz9Pr3c"));
    // Built from two separate Set-Cookie fields: name and value only, joined with "; ", without
    // their attributes and without the cookie of the foreign domain.
    EXPECT_EQ(query.header(QStringLiteral("Cookie")), QStringLiteral("csrftoken=tok123; mid=ZZ9"));
    EXPECT_EQ(query.header(QStringLiteral("Origin")), QStringLiteral("https://www.instagram.com"));
    EXPECT_EQ(query.header(QStringLiteral("Referer")), kReel);
    EXPECT_EQ(query.header(QStringLiteral("X-IG-App-ID")), QStringLiteral("936619743392459"));
    EXPECT_EQ(query.header(QStringLiteral("X-FB-Friendly-Name")),
              QStringLiteral("PolarisLoggedOutDesktopWWWPostRootContentQuery"));
    const QUrlQuery form(QString::fromUtf8(query.body));
    // The lines below read four of the six fields by name; the count catches one that is added or
    // lost among the others.
    EXPECT_EQ(form.queryItems(QUrl::FullyDecoded).size(), 6);
    // The ID travels as a JSON string, not a number: IDs run up to 2^64 - 1, and a JSON number
    // read as a double is exact only up to 2^53.
    EXPECT_EQ(form.queryItemValue("variables", QUrl::FullyDecoded),
              QStringLiteral(R"({"media_id":")") + *InstagramGraphResolver::mediaID(QStringLiteral("DAbc-12_x")) +
                  QStringLiteral(R"("})"));
    EXPECT_EQ(form.queryItemValue("doc_id"), QStringLiteral("27130156389949648"));
    EXPECT_EQ(form.queryItemValue("lsd"), QStringLiteral("AVq-Lz9Pr3c"));
    EXPECT_EQ(form.queryItemValue("server_timestamps"), QStringLiteral("true"));
    // The form checks above decode the body first and would accept unescaped text too. This one
    // reads the raw bytes: the brace, quotes and colon must be percent-encoded.
    EXPECT_TRUE(query.body.contains("variables=%7B%22media_id%22%3A%22"));
}

// Without a "csrftoken" the X-CSRFToken header is sent empty, while Cookie is left out altogether.
// The query still goes out, because the token it needs comes from the page's body.
TEST(InstagramGraphResolver, WithoutCookiesTheTokenFieldStaysAndCookieGoes)
{
    FakeService service;
    service.page.headers.clear();
    service.resolver().resolve(testUrl(kReel), {});
    const HttpRequest &query = service.requests[1];
    EXPECT_EQ(query.header(QStringLiteral("X-CSRFToken")), QString(""));
    EXPECT_FALSE(query.header(QStringLiteral("Cookie")));
}

// The reel page's "Set-Cookie" fields and what the query then carries: the cookies a jar sends
// to the query's address, and the "csrftoken" among them.
struct QueryCookieCase {
    const char *name;
    QList<const char *> setCookies;
    // Nothing means that the query has no Cookie header at all, which differs from an empty one.
    std::optional<QString> cookie;
    QString csrfToken;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's words on a failure
// instead of the bytes of the struct, so it must stay in the namespace of the type.
void PrintTo(const QueryCookieCase &c, std::ostream *out)
{
    *out << c.name;
}

class QueryCookies : public testing::TestWithParam<QueryCookieCase> {};

TEST_P(QueryCookies, AreWhatTheJarSends)
{
    FakeService service;
    service.page.headers.clear();
    // Appends one header entry per cookie, because order and repeats matter: a later field with
    // the same name replaces or clears the earlier cookie.
    for (const char *field : GetParam().setCookies)
        service.page.headers.append({QStringLiteral("Set-Cookie"), QString::fromLatin1(field)});
    service.resolver().resolve(testUrl(kReel), {});
    ASSERT_EQ(service.requests.size(), 2);
    const HttpRequest &query = service.requests[1];
    EXPECT_EQ(query.header(QStringLiteral("Cookie")), GetParam().cookie);
    // A null QString equals an empty one in Qt, so the cases that expect QString() accept the
    // empty header sent when no csrftoken is left.
    EXPECT_EQ(query.header(QStringLiteral("X-CSRFToken")), GetParam().csrfToken);
}

// The query's path is /api/graphql, so a cookie for /api goes with it and one for /accounts does
// not, csrftoken included. Max-Age=0 and a past Expires both remove a cookie. The case names hold
// spaces, which a test name may not, so no name function is passed and GoogleTest numbers the
// cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryCookies,
    testing::Values(QueryCookieCase{"expired cookies stay behind",
                                    {"csrftoken=tok; Path=/", "old=1; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT",
                                     "gone=1; Path=/; Max-Age=0"},
                                    QStringLiteral("csrftoken=tok"),
                                    QStringLiteral("tok")},
                    QueryCookieCase{"cookies of another path stay behind",
                                    {"csrftoken=tok; Path=/accounts", "mid=ZZ9; Path=/api"},
                                    QStringLiteral("mid=ZZ9"),
                                    QString()},
                    QueryCookieCase{"a later csrftoken replaces the first",
                                    {"csrftoken=first; Path=/", "csrftoken=second; Path=/"},
                                    QStringLiteral("csrftoken=second"),
                                    QStringLiteral("second")},
                    QueryCookieCase{"a cleared csrftoken is gone",
                                    {"csrftoken=first; Path=/", "mid=ZZ9; Path=/", "csrftoken=; Path=/; Max-Age=0"},
                                    QStringLiteral("mid=ZZ9"),
                                    QString()},
                    QueryCookieCase{"a cookie of another site stays behind",
                                    {"csrftoken=tok; Path=/; Domain=example.com"},
                                    std::nullopt,
                                    QString()}));

// In turn: a foreign host, a profile, a shortcode whose ID would be 2^64, and an audio page. Each
// is refused from the link alone, before the page is asked for.
TEST(InstagramGraphResolver, LinksItCannotUseMakeNoRequest)
{
    FakeService service;
    for (const char *link : {"https://www.example.com/reel/DAbc/", "https://www.instagram.com/someone/",
                             "https://www.instagram.com/reel/QAAAAAAAAAA/", "https://www.instagram.com/reels/audio/1/"})
        EXPECT_EQ(errorOf([&] { service.resolver().resolve(testUrl(QString::fromUtf8(link)), {}); }),
                  LinkVideoError::unsupportedLink())
            << link;
    EXPECT_TRUE(service.requests.isEmpty());
}

// The token is a precondition of the query, so the single request is the page's.
TEST(InstagramGraphResolver, PageWithoutTokenSendsNoQuery)
{
    FakeService service;
    service.page.body = "<html>no token here</html>";
    EXPECT_EQ(errorOf([&] { service.resolver().resolve(testUrl(kReel), {}); }), reason("no lsd token"));
    EXPECT_EQ(service.requests.size(), 1);
}

struct StatusCase {
    const char *name;
    int pageStatus;
    bool pageHasToken;
    int queryStatus;
    std::optional<LinkVideoError> error; // nothing: the video resolves
    // 1 when the resolver stops after the page, 2 when it goes on to the query.
    qsizetype requests;
};
void PrintTo(const StatusCase &c, std::ostream *out)
{
    *out << c.name;
}

class GraphStatuses : public testing::TestWithParam<StatusCase> {};

// The token decides, not the page's status. The status matters only when there is no token: a 404
// is then reported as that 404, while a 200 becomes a parse failure. A bad status of the query
// itself is reported as it is.
TEST_P(GraphStatuses, APageWithATokenLeadsToTheQueryWhateverItsStatus)
{
    const StatusCase &c = GetParam();
    FakeService service;
    service.page.statusCode = c.pageStatus;
    if (!c.pageHasToken)
        service.page.body = "<html><body>Sorry, this page isn't available.</body></html>";
    service.replyStatus = c.queryStatus;
    // `errorOf` gives nothing when the call does not throw, so a case without an error also checks
    // that the video resolves.
    EXPECT_EQ(errorOf([&] { service.resolver().resolve(testUrl(kReel), {}); }), c.error);
    EXPECT_EQ(service.requests.size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, GraphStatuses,
    testing::Values(StatusCase{"FoundPage", 200, true, 200, std::nullopt, 2},
                    // Logged-out visitors get "not found" for posts that the query serves.
                    StatusCase{"NotFoundPageWithToken", 404, true, 200, std::nullopt, 2},
                    StatusCase{"NotFoundPageWithoutToken", 404, false, 200, LinkVideoError::httpStatus(404), 1},
                    StatusCase{"FoundPageWithoutToken", 200, false, 200, reason("no lsd token"), 1},
                    StatusCase{"QueryRefused", 200, true, 429, LinkVideoError::httpStatus(429), 2}),
    [](const testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.name); });

// Wraps a media record in the first of the two reply shapes the resolver reads;
// `shortcodeMediaReply` builds the second.
QByteArray replyWith(const QJsonObject &media)
{
    return QJsonDocument(QJsonObject{{"data", QJsonObject{{"xig_polaris_media",
                                                           QJsonObject{{"if_not_gated_logged_out", media}}}}}})
        .toJson();
}

// Takes a value rather than an object so that a case can pass null, which is how a reply says that
// the post is gone.
QByteArray shortcodeMediaReply(const QJsonValue &media)
{
    return QJsonDocument(QJsonObject{{"data", QJsonObject{{"xdt_shortcode_media", media}}}}).toJson();
}

struct ReplyCase {
    const char *name;
    QByteArray reply;
    std::optional<LinkVideoError> error;
};
void PrintTo(const ReplyCase &c, std::ostream *out)
{
    *out << c.name;
}

class GraphReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(GraphReplies, ReadOrFailAsDocumented)
{
    FakeService service;
    service.reply = GetParam().reply;
    EXPECT_EQ(errorOf([&] { service.resolver().resolve(testUrl(kReel), {}); }), GetParam().error);
}

// The least a record needs to resolve: one version with an https address.
const QJsonObject kVideo{{"video_versions", QJsonArray{QJsonObject{{"url", "https://v.example/a.mp4"}}}}};

INSTANTIATE_TEST_SUITE_P(
    Cases, GraphReplies,
    testing::Values(
        ReplyCase{"shortPrefix", "for(;;);" + replyWith(kVideo), std::nullopt},
        ReplyCase{"noPrefix", replyWith(kVideo), std::nullopt},
        ReplyCase{"otherPrefix", "while(1);" + replyWith(kVideo), reason("undecodable graphql reply")},
        ReplyCase{"noData", R"({"errors":[]})", reason("undecodable graphql reply")},
        ReplyCase{"gated", R"({"data":{"xig_polaris_media":{}}})", LinkVideoError::videoUnavailable()},
        ReplyCase{"noVersions", replyWith(QJsonObject{{"video_versions", QJsonArray{}}}), LinkVideoError::notAVideo()},
        ReplyCase{"versionsNotObjects",
                  replyWith(QJsonObject{{"video_versions", QJsonArray{"https://v.example/a.mp4"}}}),
                  LinkVideoError::notAVideo()},
        ReplyCase{
            "firstVersionHttp",
            replyWith(QJsonObject{{"video_versions", QJsonArray{QJsonObject{{"url", "http://v.example/a.mp4"}},
                                                                QJsonObject{{"url", "https://v.example/b.mp4"}}}}}),
            reason("no video url in graphql reply")},
        ReplyCase{
            "capitalScheme",
            replyWith(QJsonObject{{"video_versions", QJsonArray{QJsonObject{{"url", "HTTPS://v.example/a.mp4"}}}}}),
            reason("no video url in graphql reply")},
        ReplyCase{"graphVideo", shortcodeMediaReply(QJsonObject{{"video_url", "https://v.example/a.mp4"}}),
                  std::nullopt},
        ReplyCase{"graphGone", shortcodeMediaReply(QJsonValue()), LinkVideoError::videoUnavailable()},
        ReplyCase{"graphPhoto",
                  shortcodeMediaReply(QJsonObject{{"is_video", false}, {"display_url", "https://i.example/a.jpg"}}),
                  LinkVideoError::notAVideo()},
        ReplyCase{"graphHttpVideo", shortcodeMediaReply(QJsonObject{{"video_url", "http://v.example/a.mp4"}}),
                  reason("no video url in graphql reply")}),
    [](const auto &info) { return std::string(info.param.name); });

// The other reply shape must give the same fields as the first. The filename and canonical address
// still follow the link's shortcode.
TEST(InstagramGraphResolver, ReadsTheWebGraphShapeOfTodaysReplies)
{
    FakeService service;
    service.reply = fixtureText(QStringLiteral("pages/instagram-graphql-shortcode-media.json")).toUtf8();
    const auto video = service.resolver().resolve(testUrl(kReel), {});

    EXPECT_EQ(video.mediaURL, testUrl("https://scontent.cdninstagram.com/o1/v/t16/f2/m86/"
                                      "AQMreel.mp4?efg=eyJ2&_nc_ht=scontent&oh=00_AfA"));
    EXPECT_EQ(video.posterURL, testUrl("https://scontent.cdninstagram.com/v/t51.2885-15/"
                                       "cover.jpg?stp=dst-jpg_e35&_nc_ht=scontent&oh=00_AfC"));
    EXPECT_EQ(video.duration, 14.733);
    EXPECT_EQ(video.pixelWidth, 720);
    EXPECT_EQ(video.pixelHeight, 1280);
    EXPECT_EQ(video.creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(video.caption, QString::fromUtf8("Fog over the harbour \u2601"));
    EXPECT_EQ(video.stats, (LinkPostStats{.likes = 1520, .comments = 37, .views = std::nullopt}));
    EXPECT_EQ(video.canonicalURL, testUrl(kReel));
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("reel-DAbc-12_x.mp4"));
}

// The media address, poster and width come from the chosen child, the creator from the post around
// it. The first child is a photo and the third another video, so taking either end of the list
// would fail.
TEST(InstagramGraphResolver, AWebGraphCarouselShowsItsFirstVideoChild)
{
    const auto child = [](const char *video, const char *image, int width) {
        QJsonObject node{{"display_url", image}, {"dimensions", QJsonObject{{"width", width}, {"height", 90}}}};
        // A null `video` leaves the member out, which makes the child a photo.
        if (video)
            node.insert("video_url", video);
        return QJsonObject{{"node", node}};
    };
    const QJsonObject carousel{
        {"video_url", QJsonValue()},
        {"owner", QJsonObject{{"username", "harbour.walks"}}},
        {"edge_sidecar_to_children",
         QJsonObject{{"edges", QJsonArray{child(nullptr, "https://i.example/1.jpg", 10),
                                          child("https://v.example/2.mp4", "https://i.example/2.jpg", 20),
                                          child("https://v.example/3.mp4", "https://i.example/3.jpg", 30)}}}}};
    FakeService service;
    service.reply = shortcodeMediaReply(carousel);
    const auto video = service.resolver().resolve(testUrl(kReel), {});
    EXPECT_EQ(video.mediaURL, testUrl("https://v.example/2.mp4"));
    EXPECT_EQ(video.posterURL, testUrl("https://i.example/2.jpg"));
    EXPECT_EQ(video.pixelWidth, 20);
    EXPECT_EQ(video.creator, QStringLiteral("harbour.walks"));
    EXPECT_FALSE(video.stats || video.caption || video.duration);
}

// Each optional field is read by itself, so one that is missing or unusable does not spoil the
// others or the video.
TEST(InstagramGraphResolver, OptionalFieldsStandAlone)
{
    FakeService service;
    QJsonObject media = kVideo;
    media.insert("comment_count", 4);
    // This is 62.5 seconds, but a manifest duration with a minutes part is not read; the duration
    // stays empty instead of becoming 2.5.
    media.insert("video_dash_manifest", R"(<MPD mediaPresentationDuration="PT1M2.5S">)");
    // A width that is not a whole number is dropped, not rounded.
    media.insert("original_width", 720.5);
    service.reply = replyWith(media);
    const auto video = service.resolver().resolve(testUrl(kReel), {});
    EXPECT_EQ(video.stats, (LinkPostStats{.likes = std::nullopt, .comments = 4, .views = std::nullopt}));
    EXPECT_FALSE(video.duration);
    EXPECT_FALSE(video.pixelWidth);
    EXPECT_FALSE(video.posterURL || video.sourceID || video.creator || video.caption);
}

// Cancellation and link errors pass through unchanged, so callers can still tell them apart; any
// other exception, here a runtime_error, is reported as a network error.
TEST(InstagramGraphResolver, TransportErrorsMapToLinkErrors)
{
    // Makes a resolver whose first request throws. The empty reply after the call only gives the
    // lambda something to return.
    const auto failing = [](std::function<void()> thrower) {
        return InstagramGraphResolver([thrower](const HttpRequest &, const CancellationToken &) -> HttpReply {
            thrower();
            return {};
        });
    };
    EXPECT_THROW(failing([] { throw CancelledError(); }).resolve(testUrl(kReel), {}), CancelledError);
    EXPECT_EQ(errorOf([&] { failing([] { throw LinkVideoError::tooLarge(5000000); }).resolve(testUrl(kReel), {}); }),
              LinkVideoError::tooLarge(5000000));
    EXPECT_EQ(errorOf([&] { failing([] { throw std::runtime_error("reset"); }).resolve(testUrl(kReel), {}); }),
              LinkVideoError::network());
}

} // namespace
