/*
 * Checks how a save chooses its next step when a video download fails, which rendition and byte
 * cap it uses, and how it ends on success, failure or cancellation. Scripted services stand in for
 * the transfers: a test fills them with answers, calls run() on a prepared post, and then compares
 * the result or the error with the calls the services recorded. The answers have to be set before
 * run(), which hands the services to the pipeline and returns only when the save has ended. The
 * parameterised tests build on one fixture, and their tables hold the expected routes, addresses
 * and caps.
 */
#include "pipeline/DownloadOrchestration.h"

#include "tests/pipeline/DownloadFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <gmock/gmock.h>

#include <QFileInfo>

namespace stashwick::test {
namespace {

using SavePipeline::Format;
using ::testing::ElementsAre;
using Case = LinkVideoError::Case;

// These two statuses take different recovery routes: a 403 has the post inspected again, while a
// 404 of a video resolved on the device goes straight to the resolver service.
const LinkVideoError kForbidden = LinkVideoError::httpStatus(403);
const LinkVideoError kNotFound = LinkVideoError::httpStatus(404);

// A fetch answer that succeeds: the fixture file to deliver and the type identifier reported with
// it.
ScriptedServices::Served wholeVideo()
{
    return {MediaFixtures::videoWithSound(), QStringLiteral("public.mpeg-4")};
}

// Holds the scripted services and the records of the callbacks for one save. GoogleTest builds a
// new fixture object for each test, so scripted answers and recorded reports do not carry over to
// the next one.
class OrchestrationTest : public DownloadTest {
protected:
    SavePipeline::Downloaded run(const SavePipeline::Prepared &p, Format format = Format::Video)
    {
        return SavePipeline::download(p, format, staging, progress, transfer, fakes.services(), token);
    }

    // Prepares a video at a fixed address. With usedServer true it counts as resolved by the
    // service already, and a 404 is then thrown instead of being sent there.
    SavePipeline::Prepared devicePrepared(bool usedServer = false)
    {
        SavePipeline::Prepared p = prepared(video(testUrl("https://cdn.example.net/first.mp4")));
        p.usedServer = usedServer;
        return p;
    }

    ScriptedServices fakes;
    // Guards both lists below, so that a callback arriving on another thread cannot race with a
    // test body that reads them under the same lock.
    std::mutex reportsLock;
    QList<double> reports;
    QList<std::int64_t> transfers;
    const SavePipeline::ProgressCallback progress = [this](std::optional<double> fraction) {
        std::lock_guard guard(reportsLock);
        // An indeterminate report is stored as -1. That is below any real fraction, so one that
        // came after a real fraction would break the sorted order checked further down.
        reports.append(fraction.value_or(-1));
    };
    const SavePipeline::TransferCallback transfer = [this](std::int64_t received, std::optional<std::int64_t>) {
        std::lock_guard guard(reportsLock);
        transfers.append(received);
    };
};

// The recovery routes of a video whose download fails: which failures make a fresh
// inspection, which go to the resolver service and which are thrown.
struct RouteCase {
    const char *name;
    bool usedServer;
    // Handed out one for each fetch, in this order. In each row the list is exactly as long as
    // fetchCount, so a route that ends early or goes on too long shows up in the counts.
    QList<ScriptedServices::Answer> fetches;
    std::optional<LinkVideoError> refreshFailure; // otherwise the refresh yields a device video
    std::optional<LinkVideoError> serviceFailure; // otherwise the service yields a video
    std::optional<LinkVideoError> expected;       // none: the save succeeds
    int fetchCount;
    int refreshCount;
    int serviceCount;
};
// GoogleTest finds this overload through the type's namespace and prints the case name when a test
// fails, instead of a dump of the object's bytes. It has to stay in the namespace of RouteCase.
void PrintTo(const RouteCase &c, std::ostream *out)
{
    *out << c.name;
}

// Takes WithParamInterface rather than TestWithParam because the fixture already derives from the
// GoogleTest base class, which must not be inherited twice.
class RouteTest : public OrchestrationTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTest, RecoversOrThrowsAsTheFailureDemands)
{
    const RouteCase &c = GetParam();
    fakes.fetches = c.fetches;
    // Unknown free space leaves the download at its full cap of 2'000'000'000. This is what makes
    // the row with tooLarge(2'000'000'000) a video over the ceiling and not a shortage of storage.
    fakes.freeBytes = std::nullopt;
    SavePipeline::Prepared fresh = prepared(video(testUrl("https://cdn.example.net/fresh.mp4")));
    // Both the refresh and the service get an answer even in rows that expect neither to be
    // called. A wrong turn would therefore often end in a normal save, and only the call counts
    // below would reveal it.
    if (c.refreshFailure)
        fakes.refreshes = {*c.refreshFailure};
    else
        fakes.refreshes = {fresh};
    if (c.serviceFailure)
        fakes.server = *c.serviceFailure;
    else
        fakes.server = video(testUrl("https://cdn.example.net/service.mp4"));

    const SavePipeline::Prepared given = devicePrepared(c.usedServer);
    if (c.expected) {
        // On failure it is the last step taken that decides the error. A first 404 followed by a
        // network failure of the service, for example, ends as the network failure.
        EXPECT_EQ(failureOf([&] { run(given); }), *c.expected);
    } else {
        const SavePipeline::Downloaded result = run(given);
        EXPECT_TRUE(QFileInfo::exists(result.file));
    }
    // Checked after success and failure alike, since two routes can end in the same result and
    // differ only in the calls they made.
    EXPECT_EQ(fakes.fetchedAddresses().size(), c.fetchCount);
    EXPECT_EQ(fakes.refreshCalls(), c.refreshCount);
    EXPECT_EQ(fakes.serverAddresses().size(), c.serviceCount);
    EXPECT_EQ(given.video()->mediaURL, testUrl("https://cdn.example.net/first.mp4")) << "the caller's value changed";
}

// The three numbers that end a row are fetches, refreshes and service calls. Take "second 403 goes
// to the service": the first 403 causes the single refresh, the fresh address answers 403 too, and
// now the service is asked, whose video is the third fetch, giving 3, 1, 1. A 404 from that third
// fetch is thrown, as no route is left. With usedServer true a 404 is thrown at once, while a 403
// still gets its refresh.
INSTANTIATE_TEST_SUITE_P(
    Download, RouteTest,
    ::testing::Values(
        RouteCase{"first download works", false, {wholeVideo()}, {}, {}, {}, 1, 0, 0},
        RouteCase{"403 is inspected again", false, {kForbidden, wholeVideo()}, {}, {}, {}, 2, 1, 0},
        RouteCase{"second 403 goes to the service", false, {kForbidden, kForbidden, wholeVideo()}, {}, {}, {}, 3, 1, 1},
        RouteCase{"third failure is thrown", false, {kForbidden, kForbidden, kNotFound}, {}, {}, kNotFound, 3, 1, 1},
        RouteCase{"404 on the device goes to the service", false, {kNotFound, wholeVideo()}, {}, {}, {}, 2, 0, 1},
        RouteCase{"parse failure goes to the service",
                  false,
                  {LinkVideoError::parseFailed("x"), wholeVideo()},
                  {},
                  {},
                  {},
                  2,
                  0,
                  1},
        RouteCase{"service failure replaces the first",
                  false,
                  {kNotFound},
                  {},
                  LinkVideoError::network(),
                  LinkVideoError::network(),
                  1,
                  0,
                  1},
        RouteCase{"refresh failure replaces the 403",
                  false,
                  {kForbidden},
                  LinkVideoError::videoUnavailable(),
                  {},
                  LinkVideoError::videoUnavailable(),
                  1,
                  1,
                  0},
        RouteCase{"404 of a service video is thrown", true, {kNotFound}, {}, {}, kNotFound, 1, 0, 0},
        RouteCase{"403 of a service video is inspected again", true, {kForbidden, wholeVideo()}, {}, {}, {}, 2, 1, 0},
        RouteCase{"network is thrown at once",
                  false,
                  {LinkVideoError::network()},
                  {},
                  {},
                  LinkVideoError::network(),
                  1,
                  0,
                  0},
        RouteCase{"unavailable is thrown at once",
                  false,
                  {LinkVideoError::videoUnavailable()},
                  {},
                  {},
                  LinkVideoError::videoUnavailable(),
                  1,
                  0,
                  0},
        RouteCase{"too large at the ceiling is thrown",
                  false,
                  {LinkVideoError::tooLarge(2'000'000'000)},
                  {},
                  {},
                  LinkVideoError::tooLarge(2'000'000'000),
                  1,
                  0,
                  0},
        RouteCase{"a finished file that is no video goes to the service",
                  false,
                  {ScriptedServices::Served{MediaFixtures::textNamedMp4()}, wholeVideo()},
                  {},
                  {},
                  {},
                  2,
                  0,
                  1}));

// The refresh after the 403 answers with a sound. A video save cannot go on with that, so it ends
// as an unsupported link and the sound is not saved in the video's place.
TEST_F(OrchestrationTest, ARefreshThatNoLongerHoldsAVideoIsUnsupported)
{
    fakes.fetches = {kForbidden};
    fakes.refreshes = {prepared(ResolvedLinkAudio{mediaUrl("/s.m4a"), {}, "1", mediaUrl("/s"), {}, {}, {}, {}})};
    EXPECT_EQ(failureOf([&] { run(devicePrepared()); }).kind(), Case::UnsupportedLink);
}

// The service's video supplies the new media address, but it must not overwrite details already
// known. Both sides name a creator here and the first one wins; the caption is set only on the
// service's video and is taken from there.
TEST_F(OrchestrationTest, TheServiceVideoKeepsWhatTheFirstResolutionKnew)
{
    ResolvedLinkVideo first = video(testUrl("https://cdn.example.net/first.mp4"));
    first.creator = "first creator";
    first.stats = LinkPostStats{.likes = 1, .comments = 2, .views = 3};
    first.posterURL = testUrl("https://img.example.net/first.jpg");
    ResolvedLinkVideo service = video(testUrl("https://cdn.example.net/service.mp4"));
    service.creator = "service creator";
    service.caption = "service caption";
    service.duration = 9;
    fakes.fetches = {kNotFound, wholeVideo()};
    fakes.server = service;

    const SavePipeline::Downloaded result = run(prepared(first));
    EXPECT_EQ(result.item.creator, "first creator");
    EXPECT_EQ(result.item.caption, "service caption");
    EXPECT_EQ(result.item.likes, 1);
    EXPECT_EQ(result.item.views, 3);
    // The service is asked with the link of the post, not with the media address that failed.
    EXPECT_THAT(fakes.serverAddresses(), ElementsAre(postLink().url()));
    EXPECT_EQ(fakes.fetchedAddresses().last(), service.mediaURL);
}

// The requested quality has to survive the refresh, not the rendition picked the first time. With
// 720 asked, the first offer of 360 and 1080 gives 360; after the 403 the fresh offer of 480 and
// 720 gives 720. Carrying over the 360 would find nothing at or below it in the fresh list.
TEST_F(OrchestrationTest, ARefreshKeepsTheQualityAskedForAtFirst)
{
    ResolvedLinkVideo offered = video(testUrl("https://cdn.example.net/first.mp4"));
    offered.qualities = {{360, {}, testUrl("https://cdn.example.net/360.mp4")},
                         {1080, {}, testUrl("https://cdn.example.net/1080.mp4")}};
    ResolvedLinkVideo refreshed = video(testUrl("https://cdn.example.net/fresh.mp4"));
    refreshed.qualities = {{480, {}, testUrl("https://cdn.example.net/fresh-480.mp4")},
                           {720, {}, testUrl("https://cdn.example.net/fresh-720.mp4")}};
    fakes.fetches = {kForbidden, wholeVideo()};
    fakes.refreshes = {prepared(refreshed)};
    SavePipeline::Prepared given = prepared(offered);
    given.quality = 720;

    run(given);
    EXPECT_THAT(fakes.fetchedAddresses(), ElementsAre(testUrl("https://cdn.example.net/360.mp4"),
                                                      testUrl("https://cdn.example.net/fresh-720.mp4")));
}

// Which rendition a requested quality downloads.
struct RenditionCase {
    const char *name;
    Format format;
    // Without a value the video's own address is used and the offered list is ignored.
    std::optional<std::int64_t> quality;
    QList<std::int64_t> offered;
    const char *expected; // the address downloaded; nullptr: "quality gone"
};
void PrintTo(const RenditionCase &c, std::ostream *out)
{
    *out << c.name;
}

class RenditionTest : public OrchestrationTest, public ::testing::WithParamInterface<RenditionCase> {};

TEST_P(RenditionTest, PicksTheOfferedQuality)
{
    const RenditionCase &c = GetParam();
    ResolvedLinkVideo offered = video(testUrl("https://cdn.example.net/own.mp4"));
    // Each offered quality gets an address named after its number, so the address fetched tells
    // which one was picked. The temporary byte array behind constData() lives until the end of the
    // whole append statement, long enough for testUrl to read it.
    for (const std::int64_t quality : c.offered)
        offered.qualities.append(
            {quality, {}, testUrl(QStringLiteral("https://cdn.example.net/%1.mp4").arg(quality).toUtf8().constData())});
    SavePipeline::Prepared given = prepared(offered);
    given.quality = c.quality;
    fakes.fetches = {wholeVideo()};
    // The refusal has to come before any transfer. A good answer is scripted all the same, so a
    // fetch made by mistake would succeed and appear in the recorded addresses.
    if (!c.expected) {
        EXPECT_EQ(failureOf([&] { run(given, c.format); }), LinkVideoError::parseFailed("quality gone"));
        EXPECT_TRUE(fakes.fetchedAddresses().isEmpty());
        return;
    }
    run(given, c.format);
    EXPECT_THAT(fakes.fetchedAddresses(), ElementsAre(testUrl(c.expected)));
}

// A video save takes the largest quality that is not above the one asked for: 720 against 360 and
// 1080 gives 360, and 240 against 360 and 720 gives none. A sound-only save ignores the request
// and takes the smallest, here 360 although 1080 was asked and 720 is listed first. If nothing is
// offered, it falls back to the video's own address without an error.
INSTANTIATE_TEST_SUITE_P(
    Download, RenditionTest,
    ::testing::Values(
        RenditionCase{
            "720 asked, 360 and 1080 offered", Format::Video, 720, {360, 1080}, "https://cdn.example.net/360.mp4"},
        RenditionCase{"240 asked, 360 and 720 offered", Format::Video, 240, {360, 720}, nullptr},
        RenditionCase{"no quality asked", Format::Video, std::nullopt, {360, 720}, "https://cdn.example.net/own.mp4"},
        RenditionCase{
            "sound only takes the smallest", Format::Audio, 1080, {720, 360}, "https://cdn.example.net/360.mp4"},
        RenditionCase{
            "sound only of a video without qualities", Format::Audio, 720, {}, "https://cdn.example.net/own.mp4"}));

// The byte cap a video download gets from the staging volume's free space.
struct BudgetCase {
    std::optional<std::int64_t> freeBytes;
    std::optional<std::int64_t> cap; // none: insufficientStorage before any request
};
void PrintTo(const BudgetCase &c, std::ostream *out)
{
    *out << (c.freeBytes ? std::to_string(*c.freeBytes) : std::string("unknown")) << " bytes free";
}

class BudgetTest : public OrchestrationTest, public ::testing::WithParamInterface<BudgetCase> {};

// The cap is read from what the fetch was given, so the size of the fixture video plays no part in
// it.
TEST_P(BudgetTest, CapsTheDownloadOrRefusesIt)
{
    const BudgetCase &c = GetParam();
    fakes.freeBytes = c.freeBytes;
    fakes.fetches = {wholeVideo()};
    if (!c.cap) {
        EXPECT_EQ(failureOf([&] { run(devicePrepared()); }).kind(), Case::InsufficientStorage);
        EXPECT_TRUE(fakes.fetchedAddresses().isEmpty());
        return;
    }
    run(devicePrepared());
    EXPECT_THAT(fakes.fetchCaps(), ElementsAre(*c.cap));
}

// The rows fit a cap of the free bytes less 300'000'000, held to at most 2'000'000'000 and refused
// below 20'000'000. So 320'000'000 free gives exactly 20'000'000, one byte less is refused, and
// 5'000'000'000 free would give 4'700'000'000 but is held at the ceiling.
INSTANTIATE_TEST_SUITE_P(Download, BudgetTest,
                         ::testing::Values(BudgetCase{std::nullopt, 2'000'000'000}, BudgetCase{320'000'000, 20'000'000},
                                           BudgetCase{319'999'999, {}}, BudgetCase{100'000'000, {}},
                                           BudgetCase{5'000'000'000, 2'000'000'000}));

// With 1'000'000'000 bytes free the cap is 700'000'000, which is below the general ceiling.
// Hitting it means that the disk is too small, not that the video is too large, so the error
// changes its kind. The single fetch shows that the service is not tried, as its video would meet
// the same limit.
TEST_F(OrchestrationTest, ADownloadCutOffByTheFreeSpaceIsInsufficientStorage)
{
    fakes.freeBytes = 1'000'000'000;
    fakes.fetches = {LinkVideoError::tooLarge(700'000'000)};
    EXPECT_EQ(failureOf([&] { run(devicePrepared()); }).kind(), Case::InsufficientStorage);
    EXPECT_EQ(fakes.fetchedAddresses().size(), 1);
}

// An audio-only save of a video that offers a separate sound stream.
struct SeparateSoundCase {
    const char *name;
    ScriptedServices::Answer audio;
    std::optional<LinkVideoError> expected; // none: saved as sound
    // When true, the fallback fetched the smallest rendition; when false, no video fetch was made
    // at all.
    bool wholeVideo;                        // the whole video was downloaded after it
};
void PrintTo(const SeparateSoundCase &c, std::ostream *out)
{
    *out << c.name;
}

class SeparateSoundTest : public OrchestrationTest, public ::testing::WithParamInterface<SeparateSoundCase> {};

TEST_P(SeparateSoundTest, KeepsTheStreamOrFallsBackToTheWholeVideo)
{
    const SeparateSoundCase &c = GetParam();
    ResolvedLinkVideo offered = video(testUrl("https://cdn.example.net/own.mp4"));
    offered.audioURL = testUrl("https://cdn.example.net/sound.m4a");
    offered.qualities = {{720, {}, testUrl("https://cdn.example.net/720.mp4")},
                         {360, {}, testUrl("https://cdn.example.net/360.mp4")}};
    fakes.audio = {c.audio};
    fakes.fetches = {wholeVideo()};
    SavePipeline::Prepared given = prepared(offered);
    // Asking for 720 makes the fallback telling: a sound-only save still has to fetch the 360
    // rendition, because the picture is thrown away anyway.
    given.quality = 720;
    if (c.expected) {
        EXPECT_EQ(failureOf([&] { run(given, Format::Audio); }), *c.expected);
    } else {
        const SavePipeline::Downloaded result = run(given, Format::Audio);
        EXPECT_EQ(result.item.kind, MediaKind::Audio);
        EXPECT_TRUE(result.file.endsWith(".m4a"));
        // The finished sound is the only entry left, so neither a rejected stream nor the video
        // that the sound was taken from stays in staging.
        EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
    }
    // The separate stream is tried once in each case, also when its failure is one that is thrown.
    EXPECT_EQ(fakes.audioCalls(), 1);
    if (c.wholeVideo)
        EXPECT_THAT(fakes.fetchedAddresses(), ElementsAre(testUrl("https://cdn.example.net/360.mp4")));
    else
        EXPECT_TRUE(fakes.fetchedAddresses().isEmpty());
}

// A stream that is missing or of no use falls back to the whole video: a 404, an unplayable
// format, an MP3, or a file that turns out to have a picture. A 503, a 429 or a network failure
// says nothing about the stream itself, so it is thrown and no larger download is started.
INSTANTIATE_TEST_SUITE_P(
    Download, SeparateSoundTest,
    ::testing::Values(
        SeparateSoundCase{"stream saved", ScriptedServices::Served{MediaFixtures::soundOnlyMpeg4()}, {}, false},
        SeparateSoundCase{
            "MP3 stream falls back", ScriptedServices::Served{MediaFixtures::taggedMp3(), "public.mp3"}, {}, true},
        SeparateSoundCase{
            "stream with a picture falls back", ScriptedServices::Served{MediaFixtures::videoWithSound()}, {}, true},
        SeparateSoundCase{"404 falls back", LinkVideoError::httpStatus(404), {}, true},
        SeparateSoundCase{"unplayable stream falls back", LinkVideoError::unsupportedFormat(), {}, true},
        SeparateSoundCase{"503 is thrown", LinkVideoError::httpStatus(503), LinkVideoError::httpStatus(503), false},
        SeparateSoundCase{"429 is thrown", LinkVideoError::httpStatus(429), LinkVideoError::httpStatus(429), false},
        SeparateSoundCase{"network is thrown", LinkVideoError::network(), LinkVideoError::network(), false}));

TEST_F(OrchestrationTest, AFinishedVideoGetsANameOfItsOwnAndSteadyProgress)
{
    fakes.fetches = {wholeVideo()};
    const SavePipeline::Downloaded result = run(devicePrepared());
    EXPECT_EQ(result.item.kind, MediaKind::Video);
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
    std::lock_guard guard(reportsLock);
    // Has to be an ASSERT, because last() must not be called on an empty list.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_DOUBLE_EQ(reports.last(), 1.0);
    EXPECT_EQ(transfers.last(), QFileInfo(MediaFixtures::videoWithSound()).size());
}

// The token is cancelled while the fetch is under way, and the fetch itself would deliver a good
// video. The cancellation alone must therefore stop the save.
TEST_F(OrchestrationTest, ACancelledDownloadLeavesNothing)
{
    fakes.fetches = {wholeVideo()};
    fakes.duringFetch = [this] { token.cancel(); };
    expectCancelled([&] { run(devicePrepared()); });
    EXPECT_EQ(fakes.refreshCalls(), 0);
}

// A 403 would normally lead to a refresh, and a usable one is scripted. The cancellation has to be
// noticed before that route is taken, and the caller must see it instead of the 403.
TEST_F(OrchestrationTest, ACancelledSaveIsReportedAsCancelledWhateverTheStepFailedWith)
{
    fakes.fetches = {kForbidden};
    fakes.duringFetch = [this] { token.cancel(); };
    fakes.refreshes = {prepared(video(testUrl("https://cdn.example.net/fresh.mp4")))};
    expectCancelled([&] { run(devicePrepared()); });
    EXPECT_EQ(fakes.refreshCalls(), 0);
}

} // namespace
} // namespace stashwick::test
