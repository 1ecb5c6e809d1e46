/*
 * Checks how the link resolver turns a service answer into a video, a photo set or an error. The
 * answer cases feed one raw JSON body each through resolvePost and compare the error or inspect
 * the post. Further tests go through resolve, which wants a single video, and look at metadata,
 * quality lists, file names and the choice made from a mixed set. The rest cover the request
 * itself, failures of the transport, a missing base address and how endpoint addresses are put
 * together.
 */
#include "links/ServerLinkResolver.h"

#include "links/ResolverService.h"
#include "tests/links/ResolverServiceFixture.h"

#include <QJsonArray>
#include <functional>

namespace stashwick::test {
namespace {

const QString kRoute = QStringLiteral("/v1/resolve");
const QString kPost = QStringLiteral("https://www.tiktok.com/@someone/video/7301");

using PostCheck = std::function<void(const ResolvedLinkPost &)>;

struct AnswerCase {
    const char *name;
    // Matters only when the body cannot be decoded. A redirect sent with status 500 is used as
    // usual, and an error body with status 400 is judged by its code; an empty body gives
    // httpStatus(502) under 502 but an undecodable reply under 200.
    int status;
    const char *body;
    std::optional<LinkVideoError> error; // nothing: `check` judges the result
    // Left empty in the cases that expect an error, since there is no post to look at.
    PostCheck check = {};
};
void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

// EXPECT_TRUE records a failure but does not stop, so std::get would throw on a photo set. Callers
// test the alternative first. The reference lives only as long as the post passed in.
const ResolvedLinkVideo &asVideo(const ResolvedLinkPost &post)
{
    EXPECT_TRUE(std::holds_alternative<ResolvedLinkVideo>(post));
    return std::get<ResolvedLinkVideo>(post);
}

PostCheck videoAt(const char *address)
{
    // Only the pointer is captured, and the check runs long after this call, so the address has to
    // be a string literal or live as long.
    return [address](const ResolvedLinkPost &post) {
        // A photo set is reported as a plain failure here instead of an exception out of std::get.
        if (std::holds_alternative<ResolvedLinkVideo>(post))
            EXPECT_EQ(asVideo(post).mediaURL.toString(), QString::fromLatin1(address));
        else
            ADD_FAILURE() << "a photo set";
    };
}

// Stands for a body that is no usable answer at all: empty, without a status, or with a member of
// the wrong type such as likes given as the string "12".
LinkVideoError undecodable()
{
    return LinkVideoError::parseFailed(QStringLiteral("undecodable resolver reply"));
}

class ServerLinkAnswerTest : public ResolverServiceTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServerLinkAnswerTest, TurnsTheAnswerIntoAPostOrAnError)
{
    const AnswerCase &c = GetParam();
    // The answer is registered for this link as well as the route, unlike in the tests below that
    // give only the route.
    service.answer(kRoute, kPost, {c.status, c.body});
    const ServerLinkResolver resolver(FakeResolverService::base());
    // Stays empty when resolvePost throws, so the check is skipped for error cases.
    std::optional<ResolvedLinkPost> post;
    const auto error = errorOf([&] { post = resolver.resolvePost(*WebUrl::parse(kPost), cancel); });
    // For error answers the code decides. The link and service codes mean an unsupported link and
    // the content code an unavailable video. Another code is passed on as the text of a parse
    // failure, and a missing code or error object becomes "error.unknown".
    EXPECT_EQ(error, c.error);
    if (post && c.check)
        c.check(*post);
}

// Status and type words are compared with their case: "Redirect" is unsupported, and a "Photo"
// item yields no address, which leaves one video and so a video post. A tunnel may use http, but
// picker items may not. In picker_first_video_on_http the first video is on http and a later one
// on https, and the result is still an error, so the resolver does not move on to the later video.
// A picker with a single video becomes a video, not a set.
INSTANTIATE_TEST_SUITE_P(
    Answers, ServerLinkAnswerTest,
    ::testing::Values(
        AnswerCase{"decodable_answer_with_status_500_is_used", 500,
                   R"({"status":"redirect","url":"https://cdn.example.net/v.mp4"})", std::nullopt,
                   videoAt("https://cdn.example.net/v.mp4")},
        AnswerCase{"empty_body_200", 200, "", undecodable()},
        AnswerCase{"empty_body_502", 502, "", LinkVideoError::httpStatus(502)},
        AnswerCase{"no_status_member", 200, R"({"url":"https://cdn.example.net/v.mp4"})", undecodable()},
        AnswerCase{"member_of_the_wrong_type", 200,
                   R"({"status":"redirect","url":"https://cdn.example.net/v.mp4","meta":{"likes":"12"}})",
                   undecodable()},
        AnswerCase{"capitalised_status", 200, R"({"status":"Redirect","url":"https://cdn.example.net/v.mp4"})",
                   LinkVideoError::unsupportedLink()},
        AnswerCase{"tunnel_with_unparsable_url", 200, R"({"status":"tunnel","url":"not an address"})",
                   LinkVideoError::parseFailed(QStringLiteral("resolver reply missing url"))},
        AnswerCase{"redirect_without_url", 200, R"({"status":"redirect","url":null})",
                   LinkVideoError::parseFailed(QStringLiteral("resolver reply missing url"))},
        AnswerCase{"tunnel_on_http_is_accepted", 200, R"({"status":"tunnel","url":"http://cdn.example.net/v.mp4"})",
                   std::nullopt, videoAt("http://cdn.example.net/v.mp4")},
        AnswerCase{"picker_photo_video_photo", 200,
                   R"({"status":"picker","audio":"https://cdn.example.net/a.m4a","picker":[
                       {"type":"photo","url":"https://cdn.example.net/1.jpg"},
                       {"type":"video","url":"https://cdn.example.net/2.mp4"},
                       {"type":"photo","url":"https://cdn.example.net/3.jpg"}],
                       "meta":{"creator":"someone","caption":"three"}})",
                   std::nullopt,
                   [](const ResolvedLinkPost &post) {
                       // ASSERT returns from this lambda only, which is enough to keep std::get
                       // from throwing on a video.
                       ASSERT_TRUE(std::holds_alternative<ResolvedLinkPhotos>(post));
                       const auto &photos = std::get<ResolvedLinkPhotos>(post);
                       // The video's address is counted among the images too, so positions in the
                       // list match those in the picker.
                       EXPECT_EQ(photos.imageURLs.size(), 3);
                       // Positions start at 0, so the middle one of the three items is 1.
                       EXPECT_EQ(photos.videoIndices, QSet<std::int64_t>{1});
                       EXPECT_EQ(photos.audioURL, WebUrl::parse(QStringLiteral("https://cdn.example.net/a.m4a")));
                       EXPECT_EQ(photos.creator, QStringLiteral("someone"));
                       EXPECT_EQ(photos.caption, QStringLiteral("three"));
                       // The metadata has no counts at all, so the stats are absent as a whole
                       // instead of holding empty fields.
                       EXPECT_EQ(photos.stats, std::nullopt);
                   }},
        AnswerCase{"picker_one_photo_on_http", 200,
                   R"({"status":"picker","picker":[{"type":"photo","url":"http://cdn.example.net/1.jpg"}]})",
                   LinkVideoError::unsupportedLink()},
        AnswerCase{"picker_first_video_on_http", 200,
                   R"({"status":"picker","picker":[{"type":"photo","url":"https://cdn.example.net/1.jpg"},
                       {"type":"video","url":"http://cdn.example.net/2.mp4"},
                       {"type":"video","url":"https://cdn.example.net/3.mp4"}]})",
                   LinkVideoError::unsupportedLink()},
        AnswerCase{"picker_single_video_is_a_video", 200,
                   R"({"status":"picker","picker":[{"type":"video","url":"https://cdn.example.net/v.mp4"}]})",
                   std::nullopt, videoAt("https://cdn.example.net/v.mp4")},
        AnswerCase{"picker_type_in_capitals_gives_no_address", 200,
                   R"({"status":"picker","picker":[{"type":"Photo","url":"https://cdn.example.net/1.jpg"},
                       {"type":"video","url":"https://cdn.example.net/2.mp4"}]})",
                   std::nullopt, videoAt("https://cdn.example.net/2.mp4")},
        AnswerCase{"error_link_code", 200, R"({"status":"error","error":{"code":"error.api.link.invalid"}})",
                   LinkVideoError::unsupportedLink()},
        AnswerCase{"error_service_code", 400, R"({"status":"error","error":{"code":"error.api.service.unsupported"}})",
                   LinkVideoError::unsupportedLink()},
        AnswerCase{"error_content_code", 200, R"({"status":"error","error":{"code":"error.api.content.post.private"}})",
                   LinkVideoError::videoUnavailable()},
        AnswerCase{"error_other_api_code", 200, R"({"status":"error","error":{"code":"error.api.fetch.fail"}})",
                   LinkVideoError::parseFailed(QStringLiteral("error.api.fetch.fail"))},
        AnswerCase{"error_without_code", 200, R"({"status":"error","error":{}})",
                   LinkVideoError::parseFailed(QStringLiteral("error.unknown"))},
        AnswerCase{"error_without_body", 200, R"({"status":"error"})",
                   LinkVideoError::parseFailed(QStringLiteral("error.unknown"))}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ResolverServiceTest, VideoAnswerCarriesItsMetadataAndQualities)
{
    // The qualities are out of order and hold a repeated 720, a zero, an http address and byte
    // counts of 0 and -5, so that one answer exercises each rule of the list below.
    service.answer(kRoute, {200, R"({"status":"redirect","url":"https://cdn.example.net/v.mp4",
        "filename":"my-cool_clip.mp4",
        "meta":{"code":"AbC_1","sourceID":"7301","creator":"someone","poster":"HTTPS://cdn.example.net/p.jpg",
                "audio":"HTTPS://cdn.example.net/a.m4a","likes":5,"views":70,"width":720,"height":1280,
                "qualities":[{"quality":720,"url":"https://cdn.example.net/720a.mp4","bytes":0},
                             {"quality":1080,"url":"https://cdn.example.net/1080.mp4","bytes":5000},
                             {"quality":720,"url":"https://cdn.example.net/720b.mp4"},
                             {"quality":0,"url":"https://cdn.example.net/0.mp4"},
                             {"quality":480,"url":"http://cdn.example.net/480.mp4"},
                             {"quality":360,"url":"https://cdn.example.net/360.mp4","bytes":-5}]}})"});
    const ResolvedLinkVideo video =
        ServerLinkResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kPost), cancel);
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("my-cool_clip.mp4"));
    // With no caption in the metadata it is made from the file name: the extension goes and "-"
    // and "_" become spaces.
    EXPECT_EQ(video.caption, QStringLiteral("my cool clip"));
    EXPECT_EQ(video.contentType, QStringLiteral("public.mpeg-4"));
    EXPECT_EQ(video.posterURL, std::nullopt); // the poster's scheme must be "https" as written
    // Written with the same capital scheme as the poster, yet kept: the audio address is judged
    // after parsing, not by its text.
    EXPECT_EQ(video.audioURL, WebUrl::parse(QStringLiteral("HTTPS://cdn.example.net/a.m4a")));
    // Built from the code in the metadata as an Instagram reel address, even though the link asked
    // for is on another site.
    EXPECT_EQ(video.canonicalURL, WebUrl::parse(QStringLiteral("https://www.instagram.com/reel/AbC_1/")));
    EXPECT_EQ(video.sourceID, QStringLiteral("7301"));
    // Likes and views are given and comments are not; one missing count stays empty without
    // discarding the others.
    EXPECT_EQ(video.stats, (LinkPostStats{.likes = 5, .comments = std::nullopt, .views = 70}));
    EXPECT_EQ(video.pixelWidth, 720);
    EXPECT_EQ(video.pixelHeight, 1280);
    // Highest quality first. Of the two 720 entries the first one stays, quality 0 and the http
    // address are dropped, and byte counts of 0 and -5 become unknown while their entries remain.
    const QList<LinkVideoQuality> expected = {
        {1080, 5000, *WebUrl::parse(QStringLiteral("https://cdn.example.net/1080.mp4"))},
        {720, std::nullopt, *WebUrl::parse(QStringLiteral("https://cdn.example.net/720a.mp4"))},
        {360, std::nullopt, *WebUrl::parse(QStringLiteral("https://cdn.example.net/360.mp4"))}};
    EXPECT_EQ(video.qualities, expected);
}

TEST_F(ResolverServiceTest, FileNamesGiveSuggestionsAndCaptions)
{
    // The suggestion and the caption follow different rules. "clip.mov" keeps its ending and gains
    // ".mp4" in the suggestion, while the caption loses the ending. "__.mp4" has only separators,
    // so no caption is left. "../../x" is cut to its last part for the suggestion, which keeps
    // directories out of a file name, but the caption keeps the whole text.
    const struct {
        const char *filename;
        const char *suggested;
        std::optional<QString> caption;
    } cases[] = {{nullptr, "video.mp4", std::nullopt},
                 {"clip.mov", "clip.mov.mp4", QStringLiteral("clip")},
                 {"__.mp4", "__.mp4", std::nullopt},
                 {"../../x", "x.mp4", QStringLiteral("../../x")}};
    for (const auto &c : cases) {
        QJsonObject answer{{QStringLiteral("status"), QStringLiteral("tunnel")},
                           {QStringLiteral("url"), QStringLiteral("https://cdn.example.net/v.mp4")}};
        // A null name leaves the member out entirely, which is the case where "video.mp4" steps
        // in.
        if (c.filename)
            answer.insert(QStringLiteral("filename"), QString::fromLatin1(c.filename));
        service.answer(kRoute, {200, json(answer)});
        const ResolvedLinkVideo video =
            ServerLinkResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kPost), cancel);
        // The name is added to the message because the loop would not show which case failed;
        // streaming a null pointer is avoided.
        EXPECT_EQ(video.suggestedFilename, QString::fromLatin1(c.suggested)) << (c.filename ? c.filename : "none");
        EXPECT_EQ(video.caption, c.caption) << (c.filename ? c.filename : "none");
    }
}

TEST_F(ResolverServiceTest, RequestIsAJsonPostOfTheAddress)
{
    service.answer(kRoute, {200, R"({"status":"redirect","url":"https://cdn.example.net/v.mp4"})"});
    ServerLinkResolver(FakeResolverService::base()).resolvePost(*WebUrl::parse(kPost), cancel);
    const auto calls = service.calls();
    // Stops the test before the lines below index into an empty list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].route, kRoute);
    EXPECT_EQ(calls[0].link, kPost);
    // The service is told that JSON is sent and, in the next line, that JSON is wanted back.
    EXPECT_EQ(calls[0].contentType, QStringLiteral("application/json"));
    EXPECT_EQ(calls[0].accept, QStringLiteral("application/json"));
}

TEST_F(ResolverServiceTest, ResolveTakesTheFirstVideoMemberOfAPhotoSet)
{
    // Two videos and a photo make this a set, so resolve has to choose one member itself, and the
    // first video is taken. That it stands at position 0 also guards against treating index 0 as
    // none.
    service.answer(kRoute, {200, R"({"status":"picker","meta":{"creator":"someone"},"picker":[
        {"type":"video","url":"https://cdn.example.net/0.mp4"},
        {"type":"photo","url":"https://cdn.example.net/1.jpg"},
        {"type":"video","url":"https://cdn.example.net/2.mp4"}]})"});
    const ResolvedLinkVideo video =
        ServerLinkResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kPost), cancel);
    EXPECT_EQ(video.mediaURL, *WebUrl::parse(QStringLiteral("https://cdn.example.net/0.mp4")));
    // A picker item brings no file name, so the default applies, while the creator still comes
    // from the metadata of the whole answer.
    EXPECT_EQ(video.suggestedFilename, QStringLiteral("video.mp4"));
    EXPECT_EQ(video.creator, QStringLiteral("someone"));
    EXPECT_TRUE(video.qualities.isEmpty());

    // A set of photos alone has no video to offer, so resolve fails although the answer itself is
    // valid.
    service.answer(kRoute, {200, R"({"status":"picker","picker":[{"type":"photo","url":"https://cdn.example.net/1.jpg"},
        {"type":"photo","url":"https://cdn.example.net/2.jpg"}]})"});
    EXPECT_EQ(errorOf([&] { ServerLinkResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kPost), cancel); }),
              LinkVideoError::unsupportedLink());
}

TEST_F(ResolverServiceTest, TransportFailuresAreMapped)
{
    const WebUrl post = *WebUrl::parse(kPost);
    // One byte over the limit. The body is only spaces and could not be decoded either, so the
    // expected error shows that the size is checked first.
    service.answer(kRoute, {200, QByteArray(5'000'001, ' ')});
    EXPECT_EQ(errorOf([&] { ServerLinkResolver(FakeResolverService::base()).resolvePost(post, cancel); }),
              LinkVideoError::tooLarge(5'000'000));

    // The answer itself is good but is held back for three seconds, longer than the transport
    // below waits, so only the delay can cause the failure.
    service.answer(kRoute, {200, R"({"status":"redirect","url":"https://cdn.example.net/v.mp4"})",
                            std::chrono::milliseconds(3000)});
    const ServerLinkResolver impatient(FakeResolverService::base(), ResolverService::boundedTransport(1000, 1));
    EXPECT_EQ(errorOf([&] { impatient.resolvePost(post, cancel); }), LinkVideoError::network());

    const ServerLinkResolver broken(FakeResolverService::base(),
                                    [](const HttpRequest &, const CancellationToken &) -> HttpReply {
                                        // An exception of a general type is also turned into a
                                        // network error, so callers need not expect whatever a
                                        // transport may throw.
                                        throw std::runtime_error("socket trouble");
                                    });
    EXPECT_EQ(errorOf([&] { broken.resolvePost(post, cancel); }), LinkVideoError::network());

    const ServerLinkResolver cancelled(
        FakeResolverService::base(),
        [](const HttpRequest &, const CancellationToken &) -> HttpReply { throw CancelledError(); });
    // Cancellation must stay apart from failure, so it passes through unmapped.
    EXPECT_THROW(cancelled.resolvePost(post, cancel), CancelledError);
}

TEST_F(ResolverServiceTest, WithoutABaseAddressTheServiceIsUnreachable)
{
    const ServerLinkResolver resolver(std::nullopt);
    // Callers can ask beforehand whether a service is set; resolving anyway gives the same error
    // as an unreachable one.
    EXPECT_FALSE(resolver.isAvailable());
    EXPECT_EQ(errorOf([&] { resolver.resolvePost(*WebUrl::parse(kPost), cancel); }), LinkVideoError::network());
    // The error was raised without sending a request.
    EXPECT_TRUE(server.seenRequests().isEmpty());
}

TEST(ResolverServiceEndpointTest, RoutesFollowTheBasePath)
{
    // A base without a path gets exactly one slash before the route.
    EXPECT_EQ(ResolverService::endpoint(WebUrl::parse(QStringLiteral("https://api.example.com")),
                                        ResolverService::kLinkRoute),
              WebUrl::parse(QStringLiteral("https://api.example.com/v1/resolve")));
    // The base path is kept, its final slash is not doubled and its query is dropped, so
    // "/service/?x=1" leads to "/service/v1/...".
    EXPECT_EQ(ResolverService::endpoint(WebUrl::parse(QStringLiteral("https://example.com/service/?x=1")),
                                        ResolverService::kAudioRoute),
              WebUrl::parse(QStringLiteral("https://example.com/service/v1/instagram/audio/resolve")));
    // No base gives no endpoint, so the result has to be checked before it is used.
    EXPECT_EQ(ResolverService::endpoint(std::nullopt, ResolverService::kStoryRoute), std::nullopt);
}

} // namespace
} // namespace stashwick::test
