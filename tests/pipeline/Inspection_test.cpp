/*
 * Tests how a link is turned into a prepared video, photo set or sound, and which routes are tried
 * on the way. A scripted set of services answers or fails step by step and logs the calls, so a
 * table can fix both the result and the order of steps. Further tests replace single services to
 * check that post details are fetched in parallel with the resolver service and are cancelled with
 * it. The rest covers the rules that combine the results: merging page details, naming the source
 * and wrapping a story item.
 */
#include "pipeline/Inspection.h"

#include "net/HttpPageFetcher.h"
#include "tests/pipeline/ScriptedInspection.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "web/InstagramStoryLink.h"

#include <gtest/gtest.h>

#include <future>
#include <ostream>
#include <string>
#include <thread>

namespace stashwick::test {
namespace {

using SavePipeline::Prepared;

// This address carries no post number, so the source is named by the whole link until a page
// supplies an all-digit ID.
const char *const kShortLink = "https://vm.tiktok.com/ZMabc123/";
const char *const kStoryLink = "https://www.instagram.com/stories/some.user/345/";
const char *const kAudioLink = "https://www.instagram.com/reels/audio/987/";
// The digits after the last dash are the sound's ID, which gives the identity music:123.
const char *const kSoundLink = "https://www.tiktok.com/music/some-sound-123";
const QString kPostId = QStringLiteral("7212345678901234567");

// These four errors steer the page route differently: a parse failure is retried, an unsupported
// link leads to the photo resolver, HTTP 404 leads to the service, and a network failure ends the
// inspection.
const LinkVideoError kUnparsable = LinkVideoError::parseFailed(QStringLiteral("no video in page"));
const LinkVideoError kUnsupported = LinkVideoError::unsupportedLink();
const LinkVideoError kNotFound = LinkVideoError::httpStatus(404);
const LinkVideoError kNetwork = LinkVideoError::network();

// "video on device as video:7212…", "photos from service as …", "error: …" or "cancelled".
std::string describe(const Prepared &prepared)
{
    // Audio is what remains when neither video nor photos are present.
    const std::string kind = prepared.video() ? "video" : prepared.photos() ? "photos" : "audio";
    std::string text = kind + (prepared.usedServer ? " from service as " : " on device as ") +
                       prepared.source.identity().toStdString();
    // No route case expects this suffix, so a quality that turns up unasked makes the comparison
    // fail.
    if (prepared.quality)
        text += " with a quality";
    return text;
}

// Turns a result, a LinkVideoError or a cancellation into one string, so a single table column can
// hold any of the three. Other exceptions pass through and fail the test.
std::string outcomeOf(const std::function<Prepared()> &inspect)
{
    try {
        return describe(inspect());
    } catch (const LinkVideoError &error) {
        return std::string("error: ") + error.what();
    } catch (const CancelledError &) {
        return "cancelled";
    }
}

// One run of inspect(): what the services will answer, which calls they must receive and how it
// must end.
struct RouteCase {
    const char *name;
    const char *link;
    InspectScript script;
    // The complete list of calls in order, so an extra step fails a case just as a missing one
    // does. An empty list means that no service may be called.
    QStringList log;
    std::string outcome;
};

void PrintTo(const RouteCase &c, std::ostream *out)
{
    *out << c.name;
}

// Links are first sorted by kind. Story and audio links go to their own route and move on to the
// page just when that route answers "unsupported"; another failure there is final. Sound links are
// captured directly, with no fallback. Other links start at the page, and a page that points to a
// sound page leads to the capture too, provided the address is a real sound link.
class InspectRoutesTest : public ::testing::TestWithParam<RouteCase> {};

// The page route retries parse failures alone: HTTP, pause, HTTP again, then a web view, and after
// a third parse failure the service. An HTTP status or a page without video skips the retries and
// asks the service at once. Network failures, oversized pages, overlong video addresses and
// unavailable videos end there. "Unsupported" asks the photo resolver, and just the same answer
// from it leads on to the service.
TEST_P(InspectRoutesTest, TakesTheRoutesInOrderAndEndsWhereTheFailureLeads)
{
    const RouteCase &c = GetParam();
    ScriptedInspection scripted(c.script);
    // The token is const and can still be cancelled, because cancel() is a const member; the
    // cancelling scripts rely on that.
    const CancellationToken token;
    const std::string outcome = outcomeOf(
        [&] { return SavePipeline::inspect(SourceLink::fromUrl(testUrl(c.link)), scripted.services(), token); });
    EXPECT_EQ(outcome, c.outcome);
    // Compared separately from the outcome, since different routes can end in the same string:
    // "error: network failure" is reached with and without a retry.
    EXPECT_EQ(scripted.log(), c.log);
}

// Built from kPostId while the program starts, so it has to stay below that constant in this file.
const std::string kShortVideo = "video on device as video:" + kPostId.toStdString();
// A video from the service stays under the link even in cases whose script sets a post ID, while
// the photo answer is expected under video: and that ID.
const std::string kServiceVideo = std::string("video from service as url:") + kShortLink;

// Each case sets just the script fields that matter to it. Without a service address, story and
// audio links are unsupported before a call is made, sound capture still works, and a route that
// would have asked the service ends with the error it already has. The cancellation cases fail
// with errors that would otherwise lead to a further step, so "cancelled" together with a short
// log shows that the token is checked before moving on. The last argument names each test after
// its case, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Routes, InspectRoutesTest,
    ::testing::Values(
        // The device route and its retries.
        RouteCase{"page_resolves_at_once",
                  kShortLink,
                  {.pages = {kSucceeds}, .sourceID = kPostId},
                  {"page http 15"},
                  kShortVideo},
        RouteCase{"post_id_that_is_not_all_digits_keeps_the_link",
                  kShortLink,
                  {.pages = {kSucceeds}, .sourceID = QStringLiteral("72a")},
                  {"page http 15"},
                  std::string("video on device as url:") + kShortLink},
        RouteCase{"unparsable_page_is_tried_again_after_a_pause",
                  kShortLink,
                  {.pages = {fails(kUnparsable), kSucceeds}, .sourceID = kPostId},
                  {"page http 15", "pause 700", "page http 15"},
                  kShortVideo},
        RouteCase{"third_try_goes_through_a_web_view",
                  kShortLink,
                  {.pages = {fails(kUnparsable), fails(kUnparsable), kSucceeds}, .sourceID = kPostId},
                  {"page http 15", "pause 700", "page http 15", "page webview 20"},
                  kShortVideo},
        RouteCase{"web_view_that_cannot_parse_either_asks_the_service",
                  kShortLink,
                  {.pages = {fails(kUnparsable), fails(kUnparsable), fails(kUnparsable)}, .sourceID = kPostId},
                  {"page http 15", "pause 700", "page http 15", "page webview 20", "service"},
                  kServiceVideo},
        RouteCase{"second_try_failing_otherwise_ends_with_that_error",
                  kShortLink,
                  {.pages = {fails(kUnparsable), fails(kNetwork)}},
                  {"page http 15", "pause 700", "page http 15"},
                  "error: network failure"},
        RouteCase{"http_error_is_not_retried_but_asks_the_service",
                  kShortLink,
                  {.pages = {fails(kNotFound)}, .sourceID = kPostId},
                  {"page http 15", "service"},
                  kServiceVideo},
        RouteCase{"page_without_video_asks_the_service",
                  kShortLink,
                  {.pages = {fails(LinkVideoError::notAVideo())}},
                  {"page http 15", "service"},
                  kServiceVideo},
        RouteCase{"network_failure_ends_without_the_service",
                  kShortLink,
                  {.pages = {fails(kNetwork)}},
                  {"page http 15"},
                  "error: network failure"},
        RouteCase{"oversized_page_ends_without_the_service",
                  kShortLink,
                  {.pages = {fails(LinkVideoError::tooLarge(5'000'000))}},
                  {"page http 15"},
                  "error: too large (limit 5000000 bytes)"},
        // The page names its video, at an address no server takes: no other route helps.
        RouteCase{"video_address_too_long_ends_without_the_service",
                  kShortLink,
                  {.pages = {fails(LinkVideoError::addressTooLong())}},
                  {"page http 15"},
                  "error: video address too long"},
        RouteCase{"unavailable_video_ends_without_the_service",
                  kShortLink,
                  {.pages = {fails(LinkVideoError::videoUnavailable())}},
                  {"page http 15"},
                  "error: video unavailable"},
        // Photo posts.
        RouteCase{"photo_post_goes_to_the_photo_resolver",
                  kShortLink,
                  {.pages = {fails(kUnsupported)}, .photos = kSucceeds, .sourceID = kPostId},
                  {"page http 15", "photos http 15"},
                  "photos on device as video:" + kPostId.toStdString()},
        RouteCase{"no_photo_post_either_asks_the_service",
                  kShortLink,
                  {.pages = {fails(kUnsupported)}, .serviceAnswersPhotos = true, .sourceID = kPostId},
                  {"page http 15", "photos http 15", "service"},
                  "photos from service as video:" + kPostId.toStdString()},
        RouteCase{"photo_resolver_failure_is_the_result",
                  kShortLink,
                  {.pages = {fails(kUnsupported)}, .photos = fails(kNotFound)},
                  {"page http 15", "photos http 15"},
                  "error: HTTP status 404"},
        RouteCase{"service_failure_is_the_result",
                  kShortLink,
                  {.pages = {fails(kNotFound)}, .service = fails(LinkVideoError::httpStatus(502))},
                  {"page http 15", "service"},
                  "error: HTTP status 502"},
        // Sound links and sound pages.
        RouteCase{"sound_link_is_captured", kSoundLink, {}, {"capture 123"}, "audio on device as music:123"},
        RouteCase{"sound_capture_failure_ends_without_fallback",
                  kSoundLink,
                  {.capture = fails(LinkVideoError::parseFailed(QStringLiteral("no sound detail")))},
                  {"capture 123"},
                  "error: parse failed: no sound detail"},
        RouteCase{"video_page_pointing_to_a_sound_page_captures_that_sound",
                  kShortLink,
                  {.pages = {fails(LinkVideoError::soundPage(testUrl(kSoundLink)))}},
                  {"page http 15", "capture 123"},
                  "audio on device as music:123"},
        RouteCase{"sound_page_that_is_no_sound_link_is_unsupported",
                  kShortLink,
                  {.pages = {fails(LinkVideoError::soundPage(testUrl("https://www.tiktok.com/tag/x")))}},
                  {"page http 15"},
                  "error: unsupported link"},
        // Story and audio links.
        RouteCase{"story_link_goes_to_the_story_route", kStoryLink, {}, {"story"}, "video from service as story:345"},
        RouteCase{"story_photo_becomes_photos",
                  kStoryLink,
                  {.storyKind = ResolvedLinkStory::Kind::Photo},
                  {"story"},
                  "photos from service as story:345"},
        RouteCase{"story_route_answering_unsupported_goes_on_to_the_page",
                  kStoryLink,
                  {.story = fails(kUnsupported), .pages = {fails(kNetwork)}},
                  {"story", "page http 15"},
                  "error: network failure"},
        RouteCase{"story_route_failing_otherwise_ends",
                  kStoryLink,
                  {.story = fails(kNotFound)},
                  {"story"},
                  "error: HTTP status 404"},
        RouteCase{"audio_link_goes_to_the_audio_route", kAudioLink, {}, {"audio"}, "audio from service as audio:987"},
        RouteCase{"audio_route_answering_unsupported_goes_on_to_the_page",
                  kAudioLink,
                  {.audio = fails(kUnsupported), .pages = {fails(kUnsupported)}},
                  {"audio", "page http 15", "photos http 15", "service"},
                  "video from service as audio:987"},
        RouteCase{"audio_route_failing_otherwise_ends",
                  kAudioLink,
                  {.audio = fails(kNetwork)},
                  {"audio"},
                  "error: network failure"},
        // Without the resolver service's address.
        RouteCase{
            "no_service_story_link_is_unsupported", kStoryLink, {.serviceSet = false}, {}, "error: unsupported link"},
        RouteCase{
            "no_service_audio_link_is_unsupported", kAudioLink, {.serviceSet = false}, {}, "error: unsupported link"},
        RouteCase{"no_service_sound_link_is_still_captured",
                  kSoundLink,
                  {.serviceSet = false},
                  {"capture 123"},
                  "audio on device as music:123"},
        RouteCase{"no_service_unparsable_page_ends_with_the_parse_failure",
                  kShortLink,
                  {.serviceSet = false, .pages = {fails(kUnparsable), fails(kUnparsable), fails(kUnparsable)}},
                  {"page http 15", "pause 700", "page http 15", "page webview 20"},
                  "error: parse failed: no video in page"},
        RouteCase{"no_service_http_error_ends_with_it",
                  kShortLink,
                  {.serviceSet = false, .pages = {fails(kNotFound)}},
                  {"page http 15"},
                  "error: HTTP status 404"},
        RouteCase{"no_service_no_photo_post_is_unsupported",
                  kShortLink,
                  {.serviceSet = false, .pages = {fails(kUnsupported)}},
                  {"page http 15", "photos http 15"},
                  "error: unsupported link"},
        // Cancellation before each fallback and during the pause.
        RouteCase{"cancelled_before_leaving_the_story_route",
                  kStoryLink,
                  {.story = cancelsThenFails(kUnsupported), .pages = {kSucceeds}},
                  {"story"},
                  "cancelled"},
        RouteCase{"cancelled_before_leaving_the_audio_route",
                  kAudioLink,
                  {.audio = cancelsThenFails(kUnsupported), .pages = {kSucceeds}},
                  {"audio"},
                  "cancelled"},
        RouteCase{"cancelled_before_the_photo_route",
                  kShortLink,
                  {.pages = {cancelsThenFails(kUnsupported)}},
                  {"page http 15"},
                  "cancelled"},
        RouteCase{"cancelled_before_the_service_after_a_page_error",
                  kShortLink,
                  {.pages = {cancelsThenFails(kNotFound)}},
                  {"page http 15"},
                  "cancelled"},
        RouteCase{"cancelled_before_the_service_after_the_photo_route",
                  kShortLink,
                  {.pages = {fails(kUnsupported)}, .photos = cancelsThenFails(kUnsupported)},
                  {"page http 15", "photos http 15"},
                  "cancelled"},
        RouteCase{"cancelled_during_the_pause",
                  kShortLink,
                  {.pages = {fails(kUnparsable)}, .pauseCancels = true},
                  {"page http 15", "pause 700"},
                  "cancelled"}),
    [](const ::testing::TestParamInfo<RouteCase> &info) { return std::string(info.param.name); });

// Uses the default services, whose pause really waits. The token is cancelled beforehand, so an
// hour's pause has to end by throwing instead of running out.
TEST(InspectPauseTest, LivePauseEndsWithCancellation)
{
    const CancellationToken token;
    token.cancel();
    EXPECT_THROW(SavePipeline::InspectServices().pause(std::chrono::hours(1), token), CancelledError);
}

// The service fallback with the post's details fetched beside it.
class ServiceFallbackTest : public ::testing::Test {
protected:
    // HTTP 404 on the first page leads straight to the service, without retries or a pause.
    // Declared ahead of services, which is initialized from it.
    ScriptedInspection scripted{InspectScript{.pages = {fails(kNotFound)}}};
    // A separate object whose functions a test may replace before it calls inspect().
    SavePipeline::InspectServices services = scripted.services();
    const CancellationToken token;

    // Reads services at the time of the call, so replacements made earlier in the test take
    // effect.
    Prepared inspect() { return SavePipeline::inspect(SourceLink::fromUrl(testUrl(kShortLink)), services, token); }
};

TEST_F(ServiceFallbackTest, PageDetailsAreMergedIntoTheServiceAnswer)
{
    // Duration and size reach the result because the service's made-up video has none of its own;
    // values present in the answer would be kept, as the merge table below shows. Creator and
    // caption would win in either case.
    scripted.details = LinkPostDetails{testUrl("https://media.example.net/poster.jpg"),
                                       QStringLiteral("page creator"),
                                       QStringLiteral("page caption"),
                                       LinkPostStats{.likes = 1, .comments = 2, .views = 3},
                                       12.5,
                                       720,
                                       1280};
    const Prepared prepared = inspect();
    ASSERT_TRUE(prepared.video());
    EXPECT_EQ(prepared.video()->creator, QStringLiteral("page creator"));
    EXPECT_EQ(prepared.video()->caption, QStringLiteral("page caption"));
    EXPECT_EQ(prepared.video()->duration, 12.5);
    EXPECT_EQ(prepared.video()->pixelHeight, 1280);
    // The details are fetched once for the whole inspection, not once per field or route.
    EXPECT_EQ(scripted.detailsCalls, 1);
}

TEST_F(ServiceFallbackTest, DetailsAreFetchedWhileTheServiceWorks)
{
    // Set by the details fetch and awaited by the service, which ties the two together without
    // guessed delays. A promise can be set just once, so a second details fetch would throw here.
    std::promise<void> detailsStarted;
    services.details = [&](const WebUrl &, const WebPageFetching &fetcher, const CancellationToken &) {
        // The details must come through the plain HTTP fetcher with its 15 second limit, not
        // through a web view.
        const auto *http = dynamic_cast<const HttpPageFetcher *>(&fetcher);
        EXPECT_TRUE(http && http->timeoutSeconds() == 15);
        detailsStarted.set_value();
        return std::optional<LinkPostDetails>(LinkPostDetails{.creator = QStringLiteral("page creator")});
    };
    // Copied before the member is replaced; calling services.service from inside the new function
    // would call itself without end.
    const auto service = services.service;
    // The wait is bounded, so fetching in sequence shows up as a failed expectation after 20
    // seconds instead of a hang.
    services.service = [&, service](const WebUrl &url, const CancellationToken &cancel) {
        // Fetched one after the other, the details would never start while the service waits.
        EXPECT_EQ(detailsStarted.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return service(url, cancel);
    };
    const Prepared prepared = inspect();
    ASSERT_TRUE(prepared.video());
    EXPECT_EQ(prepared.video()->creator, QStringLiteral("page creator"));
}

TEST_F(ServiceFallbackTest, FailingServiceCancelsTheDetailsAndWaitsForThemToEnd)
{
    // Atomic because the details fetch sets it on another thread while the test reads it here.
    std::atomic<bool> detailsEnded = false;
    std::promise<void> detailsStarted;
    // Captures locals of this test by reference, so inspect() must not return while the fetch
    // still runs; the check of detailsEnded below covers that rule.
    services.details = [&](const WebUrl &, const WebPageFetching &, const CancellationToken &cancel) {
        detailsStarted.set_value();
        try {
            // Leaves by CancelledError as soon as the token is cancelled. Returning normally means
            // that the full 20 seconds passed, which is the failure recorded next.
            cancel.sleepFor(std::chrono::seconds(20));
            ADD_FAILURE() << "the details fetch was not cancelled";
        } catch (const CancelledError &) {
        }
        // Without this delay the flag could be set in time by luck even if inspect() returned
        // without waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a fetch winding down
        detailsEnded = true;
        return std::optional<LinkPostDetails>();
    };
    // Fails after the details have started, so there is a running fetch to cancel. The return type
    // is written out because the body just throws and gives nothing to deduce it from.
    services.service = [&](const WebUrl &, const CancellationToken &) -> ResolvedLinkPost {
        detailsStarted.get_future().wait();
        throw LinkVideoError::httpStatus(502);
    };
    EXPECT_EQ(outcomeOf([&] { return inspect(); }), "error: HTTP status 502");
    EXPECT_TRUE(detailsEnded);
    // The details run under a token of their own: stopping them after a service failure must not
    // look to the caller like a cancelled inspection.
    EXPECT_FALSE(token.isCancelled());
}

TEST_F(ServiceFallbackTest, CancellingTheInspectionCancelsTheDetails)
{
    std::promise<void> detailsStarted;
    // Lets the CancelledError out, unlike the test above, so the inspection also has to cope with
    // a details fetch that ends by throwing.
    services.details = [&](const WebUrl &, const WebPageFetching &, const CancellationToken &cancel) {
        detailsStarted.set_value();
        cancel.sleepFor(std::chrono::seconds(20));
        return std::optional<LinkPostDetails>();
    };
    // Cancels through the token it was handed, at a moment when the details are known to be
    // running. The made-up video is returned just if the cancellation had no effect, and the
    // outcome would then start with "video".
    services.service = [&](const WebUrl &, const CancellationToken &cancel) -> ResolvedLinkPost {
        detailsStarted.get_future().wait();
        cancel.cancel();
        cancel.throwIfCancelled();
        return madeUpVideo();
    };
    EXPECT_EQ(outcomeOf([&] { return inspect(); }), "cancelled");
}

// One merge: the fields of the service answer, the page's details and the fields expected
// afterwards. All three share one type, so they can be compared as a whole.
struct MergeCase {
    const char *name;
    LinkPostDetails answer; // the service answer's own fields
    // No value means that no details were fetched; a value with empty fields means that the page
    // had nothing to offer. The table has both.
    std::optional<LinkPostDetails> details;
    LinkPostDetails merged;
};

void PrintTo(const MergeCase &c, std::ostream *out)
{
    *out << c.name;
}

// Starts from a complete made-up video and overwrites the mergeable fields, empty ones included,
// so nothing left over from the made-up video can fill a gap the case intends.
ResolvedLinkVideo answerVideo(const LinkPostDetails &fields)
{
    ResolvedLinkVideo video = madeUpVideo();
    video.posterURL = fields.posterURL;
    video.creator = fields.creator;
    video.caption = fields.caption;
    video.stats = fields.stats;
    video.duration = fields.duration;
    video.pixelWidth = fields.pixelWidth;
    video.pixelHeight = fields.pixelHeight;
    return video;
}

// The reverse of answerVideo. The values are given by position, so their order has to match the
// members of LinkPostDetails.
LinkPostDetails fieldsOf(const ResolvedLinkVideo &video)
{
    return LinkPostDetails{video.posterURL, video.creator,    video.caption,    video.stats,
                           video.duration,  video.pixelWidth, video.pixelHeight};
}

class MergeDetailsTest : public ::testing::TestWithParam<MergeCase> {};

// Runs each case twice, on a video and on a photo set. mergeDetails changes its first argument in
// place.
TEST_P(MergeDetailsTest, PageNamesWinAndPageFactsFillGaps)
{
    ResolvedLinkVideo video = answerVideo(GetParam().answer);
    SavePipeline::mergeDetails(video, GetParam().details);
    EXPECT_EQ(fieldsOf(video), GetParam().merged);

    // Photo sets are checked just for creator, caption and counts; the poster, duration and size
    // columns of the case do not apply here.
    ResolvedLinkPhotos photos = madeUpPhotos();
    photos.creator = GetParam().answer.creator;
    photos.caption = GetParam().answer.caption;
    photos.stats = GetParam().answer.stats;
    SavePipeline::mergeDetails(photos, GetParam().details);
    EXPECT_EQ(photos.creator, GetParam().merged.creator);
    EXPECT_EQ(photos.caption, GetParam().merged.caption);
    EXPECT_EQ(photos.stats, GetParam().merged.stats);
}

// Two different addresses, so the merged poster shows which side it came from.
const WebUrl kAnswerPoster = testUrl("https://media.example.net/answer.jpg");
const WebUrl kPagePoster = testUrl("https://media.example.net/page.jpg");

// Creator, caption and counts come from the page when it has them: "a" and "p" give "p". Poster,
// duration and size come from the answer when it has them: 3 and 9 give 3. Width and height move
// as a pair, because halves from two sources could describe a picture that does not exist. An
// answer with just a height of 20 takes 30x40 from the page, and one with just a width of 10 loses
// it when the page has no size.
INSTANTIATE_TEST_SUITE_P(
    Fields, MergeDetailsTest,
    ::testing::Values(MergeCase{"no_details_leave_the_answer",
                                {kAnswerPoster, QStringLiteral("a"), QStringLiteral("c"),
                                 LinkPostStats{.likes = 1, .comments = 1, .views = 1}, 3, 10, 20},
                                std::nullopt,
                                {kAnswerPoster, QStringLiteral("a"), QStringLiteral("c"),
                                 LinkPostStats{.likes = 1, .comments = 1, .views = 1}, 3, 10, 20}},
                      MergeCase{"page_names_and_counts_win_answer_facts_stay",
                                {kAnswerPoster, QStringLiteral("a"), QStringLiteral("c"),
                                 LinkPostStats{.likes = 1, .comments = 1, .views = 1}, 3, 10, 20},
                                LinkPostDetails{kPagePoster, QStringLiteral("p"), QStringLiteral("q"),
                                                LinkPostStats{.likes = 5, .comments = 6, .views = 7}, 9, 30, 40},
                                {kAnswerPoster, QStringLiteral("p"), QStringLiteral("q"),
                                 LinkPostStats{.likes = 5, .comments = 6, .views = 7}, 3, 10, 20}},
                      MergeCase{"empty_page_fields_keep_the_answer",
                                {std::nullopt, QStringLiteral("a"), QStringLiteral("c"),
                                 LinkPostStats{.likes = 1, .comments = 1, .views = 1}},
                                LinkPostDetails{},
                                {std::nullopt, QStringLiteral("a"), QStringLiteral("c"),
                                 LinkPostStats{.likes = 1, .comments = 1, .views = 1}}},
                      MergeCase{"missing_answer_facts_come_from_the_page",
                                {},
                                LinkPostDetails{kPagePoster, std::nullopt, std::nullopt, std::nullopt, 9, 30, 40},
                                {kPagePoster, std::nullopt, std::nullopt, std::nullopt, 9, 30, 40}},
                      MergeCase{
                          "half_a_size_takes_the_page_pair_even_when_empty", {.pixelWidth = 10}, LinkPostDetails{}, {}},
                      MergeCase{"half_a_size_takes_the_page_pair",
                                {.pixelHeight = 20},
                                LinkPostDetails{.pixelWidth = 30, .pixelHeight = 40},
                                {.pixelWidth = 30, .pixelHeight = 40}}),
    [](const ::testing::TestParamInfo<MergeCase> &info) { return std::string(info.param.name); });

// A link, the ID a page reported for it and the identity that must result.
struct IdentityCase {
    const char *name;
    const char *link;
    std::optional<QString> sourceID;
    const char *identity;
};

void PrintTo(const IdentityCase &c, std::ostream *out)
{
    *out << c.name;
}

class IdentifiedSourceTest : public ::testing::TestWithParam<IdentityCase> {};

// Digits alone are not enough: the link's service must be one whose posts are named this way. On
// the threads.net link the ID 72 is ignored and the address stays the identity.
TEST_P(IdentifiedSourceTest, OnlyAllDigitIdentifiersNameThePost)
{
    const SourceLink link = SourceLink::fromUrl(testUrl(GetParam().link));
    EXPECT_EQ(SavePipeline::identifiedSource(link, GetParam().sourceID).identity(),
              QString::fromUtf8(GetParam().identity));
}

// "-72" is there because a number parser would accept it, so the check has to look at the
// characters. A missing and an empty ID both keep the link.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, IdentifiedSourceTest,
    ::testing::Values(IdentityCase{"digits_on_a_short_link", kShortLink, QStringLiteral("72"), "video:72"},
                      IdentityCase{"none", kShortLink, std::nullopt, "url:https://vm.tiktok.com/ZMabc123/"},
                      IdentityCase{"empty", kShortLink, QString(), "url:https://vm.tiktok.com/ZMabc123/"},
                      IdentityCase{"letters", kShortLink, QStringLiteral("7a2"), "url:https://vm.tiktok.com/ZMabc123/"},
                      IdentityCase{"sign", kShortLink, QStringLiteral("-72"), "url:https://vm.tiktok.com/ZMabc123/"},
                      IdentityCase{"digits_on_another_service", "https://www.threads.net/@someone/post/Cabc",
                                   QStringLiteral("72"), "url:https://www.threads.net/@someone/post/Cabc"}),
    [](const ::testing::TestParamInfo<IdentityCase> &info) { return std::string(info.param.name); });

// A story answer holds a single media address and a kind. The result takes its source ID and
// creator from the story link and counts as coming from the service.
TEST(PreparedStoryTest, StoryItemBecomesOneVideoOrOnePhotoUnderTheStoryLink)
{
    const SourceLink source = SourceLink::fromUrl(testUrl(kStoryLink));
    // The optional is dereferenced unchecked, so kStoryLink has to remain a link that
    // InstagramStoryLink accepts; "some.user" and 345 below come from its path.
    ResolvedLinkStory story{*InstagramStoryLink::from(testUrl(kStoryLink)), ResolvedLinkStory::Kind::Video,
                            mediaUrl(QStringLiteral("s.mp4")), QStringLiteral("instagram_345.mp4")};

    const Prepared video = SavePipeline::preparedStory(story, source);
    ASSERT_TRUE(video.video());
    EXPECT_TRUE(video.usedServer);
    EXPECT_EQ(video.source, source);
    EXPECT_EQ(video.video()->mediaURL, story.mediaURL);
    EXPECT_EQ(video.video()->suggestedFilename, QStringLiteral("instagram_345.mp4"));
    EXPECT_EQ(video.video()->contentType, QStringLiteral("public.mpeg-4"));
    EXPECT_EQ(video.video()->sourceID, QStringLiteral("story:345"));
    EXPECT_EQ(video.video()->canonicalURL, testUrl(kStoryLink));
    EXPECT_EQ(video.video()->creator, QStringLiteral("some.user"));
    EXPECT_TRUE(video.video()->httpHeaders.isEmpty());
    // The story answer has no poster, duration or subtitle, so these stay empty instead of getting
    // placeholder values.
    EXPECT_FALSE(video.video()->posterURL || video.video()->duration || video.video()->subtitle);

    // Just the kind changes while the file name still ends in .mp4, so the kind alone decides
    // between video and photos.
    story.kind = ResolvedLinkStory::Kind::Photo;
    const Prepared photo = SavePipeline::preparedStory(story, source);
    ASSERT_TRUE(photo.photos());
    EXPECT_TRUE(photo.usedServer);
    EXPECT_EQ(photo.photos()->imageURLs, QList<WebUrl>{story.mediaURL});
    // The list names no entry as a video, which leaves the single address a still picture.
    EXPECT_TRUE(photo.photos()->videoIndices.isEmpty());
    EXPECT_FALSE(photo.photos()->audioURL);
    EXPECT_EQ(photo.photos()->sourceID, QStringLiteral("story:345"));
    EXPECT_EQ(photo.photos()->creator, QStringLiteral("some.user"));
    EXPECT_FALSE(photo.quality);
}

} // namespace
} // namespace stashwick::test
