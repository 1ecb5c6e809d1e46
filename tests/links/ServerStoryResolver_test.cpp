/*
 * Exercises how a story link is resolved through the service's JSON route, from the request sent
 * to the file finally downloaded. Small builders produce one valid answer and variants with a
 * single field or the item list changed, so a refused case points at the rule it breaks. The tests
 * queue an answer on the fixture's fake service before calling resolve, because the resolver reads
 * its reply from there. Failures are compared as LinkVideoError values obtained through errorOf.
 * The last part feeds a resolved story to the downloader and checks the raw values of the media
 * kinds.
 */
#include "links/ServerStoryResolver.h"

#include "net/WebVideoDownloader.h"
#include "tests/links/ResolverServiceFixture.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <functional>

namespace stashwick::test {
namespace {

const QString kRoute = QStringLiteral("/v1/instagram/stories/resolve");
const QString kCanonical = QStringLiteral("https://www.instagram.com/stories/some.user/345/");
// Differs from kCanonical in scheme, host, letter case, query and fragment, so a test that gets
// kCanonical back shows that each of these was normalised.
const QString kGiven = QStringLiteral("http://m.instagram.com/stories/Some.User/345/?utm=x#top");

// The type also picks the file name and the MIME type, so the three agree by default. Any type
// other than "video" gets the photo values: item("photo") is named instagram_345.jpg and carries
// image/jpeg.
QJsonObject item(const char *type = "video")
{
    const bool video = QByteArray(type) == "video";
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("345")},
        {QStringLiteral("url"), QStringLiteral("https://resolver.example.com/v1/stream?id=345")},
        {QStringLiteral("filename"), video ? QStringLiteral("instagram_345.mp4") : QStringLiteral("instagram_345.jpg")},
        {QStringLiteral("contentType"), video ? QStringLiteral("video/mp4") : QStringLiteral("image/jpeg")},
        {QStringLiteral("type"), QString::fromLatin1(type)}};
}

// Without an argument the answer holds one video item. An explicit {} is an empty array and does
// not bring the default back, which is how the no_items case is built.
QJsonObject validAnswer(const QJsonArray &items = {item()})
{
    return QJsonObject{{QStringLiteral("source"), QJsonObject{{QStringLiteral("platform"), QStringLiteral("instagram")},
                                                              {QStringLiteral("kind"), QStringLiteral("story")},
                                                              {QStringLiteral("username"), QStringLiteral("some.user")},
                                                              {QStringLiteral("id"), QStringLiteral("345")},
                                                              {QStringLiteral("url"), kCanonical}}},
                       {QStringLiteral("items"), items}};
}

QJsonObject withSource(const QString &key, const QString &value)
{
    QJsonObject answer = validAnswer();
    QJsonObject source = answer.value(QStringLiteral("source")).toObject();
    source.insert(key, value);
    // value().toObject() returned a copy, so the changed source has to be put back or the answer
    // would stay valid.
    answer.insert(QStringLiteral("source"), source);
    return answer;
}

// The override comes after item() has filled in matching values, so the changed field contradicts
// the rest. Setting contentType to image/png on a photo, for example, leaves the .jpg name in
// place.
QJsonObject withItem(const QString &key, const QString &value, const char *type = "video")
{
    QJsonObject changed = item(type);
    changed.insert(key, value);
    return validAnswer({changed});
}

struct AnswerCase {
    const char *name;
    QJsonObject answer;
    std::optional<ResolvedLinkStory::Kind> kind; // nothing: "invalid story response"
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages; it must stay in the same namespace as AnswerCase.
void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServerStoryAnswerTest : public ResolverServiceTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServerStoryAnswerTest, AcceptsOnlyTheOneMatchingItem)
{
    service.answer(kRoute, {200, json(GetParam().answer)});
    // Declared outside the lambda so that the result outlives the call; it stays empty when
    // resolve throws.
    std::optional<ResolvedLinkStory> story;
    const auto error = errorOf(
        [&] { story = ServerStoryResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kGiven), cancel); });
    if (GetParam().kind) {
        EXPECT_EQ(error, std::nullopt);
        // ASSERT rather than EXPECT, because the following lines dereference the optional.
        ASSERT_TRUE(story);
        EXPECT_EQ(story->kind, *GetParam().kind);
        EXPECT_EQ(story->source.url(), *WebUrl::parse(kCanonical));
    } else {
        EXPECT_EQ(error, LinkVideoError::parseFailed(QStringLiteral("invalid story response")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ServerStoryAnswerTest,
    ::testing::Values(
        AnswerCase{"video", validAnswer(), ResolvedLinkStory::Kind::Video},
        AnswerCase{"photo", validAnswer({item("photo")}), ResolvedLinkStory::Kind::Photo},
        AnswerCase{"username_in_other_case", withSource(QStringLiteral("username"), QStringLiteral("Some.User")),
                   ResolvedLinkStory::Kind::Video},
        AnswerCase{"another_user", withSource(QStringLiteral("username"), QStringLiteral("other")), std::nullopt},
        AnswerCase{
            "source_url_of_another_story",
            withSource(QStringLiteral("url"), QStringLiteral("https://www.instagram.com/stories/some.user/346/")),
            std::nullopt},
        AnswerCase{"wrong_kind", withSource(QStringLiteral("kind"), QStringLiteral("audio")), std::nullopt},
        AnswerCase{"no_items", validAnswer({}), std::nullopt},
        AnswerCase{"two_items", validAnswer({item(), item()}), std::nullopt},
        AnswerCase{"item_of_another_id", withItem(QStringLiteral("id"), QStringLiteral("346")), std::nullopt},
        AnswerCase{"photo_named_jpeg",
                   withItem(QStringLiteral("filename"), QStringLiteral("instagram_345.jpeg"), "photo"), std::nullopt},
        AnswerCase{"photo_as_png", withItem(QStringLiteral("contentType"), QStringLiteral("image/png"), "photo"),
                   std::nullopt},
        AnswerCase{"unknown_type", withItem(QStringLiteral("type"), QStringLiteral("reel")), std::nullopt},
        AnswerCase{"untrusted_media_host",
                   withItem(QStringLiteral("url"), QStringLiteral("https://cdn.example.net/s.mp4")), std::nullopt},
        AnswerCase{"service_host_other_path",
                   withItem(QStringLiteral("url"), QStringLiteral("https://resolver.example.com/v1/other?id=345")),
                   std::nullopt},
        AnswerCase{"media_delivery_domain",
                   withItem(QStringLiteral("url"), QStringLiteral("https://video.fbcdn.net/s.mp4")),
                   ResolvedLinkStory::Kind::Video}),
    [](const auto &info) { return std::string(info.param.name); });

class ServerStoryStatusTest : public ResolverServiceTest, public ::testing::WithParamInterface<ServiceErrorCase> {};

// No answer here has status 200, so resolve must throw and its return value can be dropped.
TEST_P(ServerStoryStatusTest, ErrorAnswersAreMappedByStatusAndCode)
{
    service.answer(kRoute, {GetParam().status, GetParam().body});
    EXPECT_EQ(
        errorOf([&] { ServerStoryResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kGiven), cancel); }),
        GetParam().error);
}

// Neither status nor code decides alone: instagram.story_not_found means an unavailable video with
// 404, but with 403 it falls back to the plain HTTP status. The empty body with 502 shows that an
// answer without JSON still reports its status.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ServerStoryStatusTest,
    ::testing::Values(
        ServiceErrorCase{404, R"({"error":{"code":"instagram.story_not_found"}})", LinkVideoError::videoUnavailable()},
        ServiceErrorCase{403, R"({"error":{"code":"instagram.private_account"}})", LinkVideoError::videoUnavailable()},
        ServiceErrorCase{403, R"({"error":{"code":"instagram.story_not_found"}})", LinkVideoError::httpStatus(403)},
        ServiceErrorCase{400, R"({"error":{"code":"instagram.invalid_link"}})", LinkVideoError::unsupportedLink()},
        ServiceErrorCase{502, "", LinkVideoError::httpStatus(502)}));

TEST_F(ResolverServiceTest, StoryRequestNamesTheCanonicalLinkAndOtherLinksSendNothing)
{
    service.answer(kRoute, {200, json(validAnswer())});
    const ServerStoryResolver resolver(FakeResolverService::base());
    resolver.resolve(*WebUrl::parse(kGiven), cancel);
    // Stops the test if no request was recorded, since the next line indexes the first call.
    ASSERT_EQ(service.calls().size(), 1);
    EXPECT_EQ(service.calls()[0].link, kCanonical);
    // A highlight and an ordinary post are both Instagram links but not stories, so they must be
    // turned down before any request is made.
    for (const char *address :
         {"https://www.instagram.com/stories/highlights/17/", "https://www.instagram.com/p/Cabc/"})
        EXPECT_EQ(errorOf([&] { resolver.resolve(*WebUrl::parse(QString::fromLatin1(address)), cancel); }),
                  LinkVideoError::unsupportedLink());
    // Still the one call from the first resolve; a higher count would mean that a refused link had
    // reached the service.
    EXPECT_EQ(service.calls().size(), 1);
}

TEST_F(ResolverServiceTest, StoryOversizedAnswer)
{
    QJsonObject answer = validAnswer();
    // The rest of the answer is valid, so only its size can cause the failure. The padding alone
    // adds 70,000 bytes, one for each ASCII letter.
    answer.insert(QStringLiteral("padding"), QString(70'000, u'p'));
    service.answer(kRoute, {200, json(answer)});
    EXPECT_EQ(
        errorOf([&] { ServerStoryResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kGiven), cancel); }),
        LinkVideoError::parseFailed(QStringLiteral("oversized story response")));
}

TEST_F(ResolverServiceTest, ResolvedStoryMediaDownloadsFromTheServiceStream)
{
    service.answer(kRoute, {200, json(validAnswer())});
    // The explicit length 12 is needed because the data starts with zero bytes, which would
    // otherwise end the string at once. The literal is split after \x18 because the following f is
    // a hex digit and would be read as part of the escape.
    service.serveStream(QStringLiteral("345"), QByteArray("\0\0\0\x18"
                                                          "ftypmp42",
                                                          12) +
                                                   QByteArray(500, 'v'));
    const ResolvedLinkStory story =
        ServerStoryResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kGiven), cancel);
    EXPECT_EQ(story.filename, QStringLiteral("instagram_345.mp4"));
    EXPECT_EQ(story.contentType(), QStringLiteral("public.mpeg-4"));

    TempDir temp;
    const QString path = temp.filePath(story.filename);
    // Copies the story's fields by hand into the type that the downloader takes; the content type
    // and canonical address come from the story, not from the link given.
    const ResolvedLinkVideo video{.mediaURL = story.mediaURL,
                                  .suggestedFilename = story.filename,
                                  .contentType = story.contentType(),
                                  .sourceID = story.source.id(),
                                  .canonicalURL = story.source.url()};
    EXPECT_EQ(WebVideoDownloader().download(video, path, 10'000, {}, cancel), QStringLiteral("public.mpeg-4"));
    // The 12 header bytes plus 500 filler bytes make 512, so the whole stream was written.
    EXPECT_EQ(temp.read(story.filename).size(), 512);
}

TEST(ResolvedLinkStoryTest, KindsAreExactlyPhotoAndVideo)
{
    EXPECT_EQ(ResolvedLinkStory::kindFromRawValue(QStringLiteral("photo")), ResolvedLinkStory::Kind::Photo);
    EXPECT_EQ(ResolvedLinkStory::kindFromRawValue(QStringLiteral("video")), ResolvedLinkStory::Kind::Video);
    // Raw values are case-sensitive; a capital letter gives no kind at all instead of a default.
    EXPECT_EQ(ResolvedLinkStory::kindFromRawValue(QStringLiteral("Video")), std::nullopt);
    EXPECT_EQ(ResolvedLinkStory::rawValue(ResolvedLinkStory::Kind::Photo), QStringLiteral("photo"));
}

} // namespace
} // namespace stashwick::test
