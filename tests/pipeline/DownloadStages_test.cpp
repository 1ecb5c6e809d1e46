// Real transfers from the loopback media server through each download route.
#include "pipeline/DownloadOrchestration.h"
#include "pipeline/PhotoSetDownload.h"
#include "platform/FileSystem.h"

#include "tests/pipeline/DownloadFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace stashwick::test {
namespace {

using SavePipeline::Format;
using ::testing::ElementsAre;
using ::testing::Lt;
using Case = LinkVideoError::Case;

// Runs whole saves against the loopback server, so status codes, lengths and bodies pass through
// the real transfer code. The refresh, the resolver service, the cover and the free space stay
// scripted, which lets a test steer recovery and byte caps without touching the real disk state.
class StageTest : public DownloadTest {
protected:
    // Services whose transfers are the real downloader's; the rest is scripted.
    SavePipeline::DownloadServices liveServices()
    {
        SavePipeline::DownloadServices scripted = fakes.services();
        SavePipeline::DownloadServices services =
            SavePipeline::liveDownloadServices(scripted.refresh, scripted.server, scripted.cover);
        // Replaced after the live set is built, because liveDownloadServices takes no free-space
        // function. Without this line the caps would depend on the machine that runs the tests.
        services.freeSpace = scripted.freeSpace;
        return services;
    }

    SavePipeline::Downloaded run(const SavePipeline::Prepared &p, Format format = Format::Video)
    {
        return SavePipeline::download(p, format, staging, progress, transfer, liveServices(), token);
    }

    // Returns a copy made under the lock, so a test can examine the reports without holding it.
    QList<double> progressReports()
    {
        std::lock_guard guard(lock);
        return reports;
    }

    ScriptedServices fakes;
    std::mutex lock;
    QList<double> reports; // -1 stands for an indeterminate report
    // Bytes received so far and the total, which is empty when it is not known.
    QList<std::pair<std::int64_t, std::optional<std::int64_t>>> transfers;
    std::function<void(std::int64_t)> onTransfer;
    const SavePipeline::ProgressCallback progress = [this](std::optional<double> fraction) {
        std::lock_guard guard(lock);
        reports.append(fraction.value_or(-1));
    };
    const SavePipeline::TransferCallback transfer = [this](std::int64_t received, std::optional<std::int64_t> total) {
        {
            // The inner block releases the lock before the hook runs. std::mutex is not recursive,
            // so a hook that called progressReports() with the lock still held would block
            // forever.
            std::lock_guard guard(lock);
            transfers.append({received, total});
        }
        // An empty std::function converts to false, so tests that set no hook skip the call.
        if (onTransfer)
            onTransfer(received);
    };
};

ResolvedLinkAudio sound(const WebUrl &address)
{
    // The 99 seconds at the end are deliberately far from the fixture's real length of about one
    // second, so a test can tell a measured duration from a copied one.
    ResolvedLinkAudio audio{address,
                            {},
                            QStringLiteral("7001"),
                            testUrl("https://www.tiktok.com/music/x-7001"),
                            QStringLiteral("A song"),
                            QStringLiteral("singer"),
                            std::nullopt,
                            99.0};
    return audio;
}

// The video indices count from zero, so {1} marks the second member as a video. The Referer header
// belongs to the set and has to arrive with its requests.
ResolvedLinkPhotos photoSet(QList<WebUrl> members, QSet<std::int64_t> videoIndices = {},
                            std::optional<WebUrl> soundtrack = std::nullopt)
{
    return ResolvedLinkPhotos(std::move(members), {{QStringLiteral("Referer"), QStringLiteral("https://x.example/")}},
                              QStringLiteral("1"), std::nullopt, std::nullopt, QStringLiteral("three pictures"),
                              LinkPostStats{.likes = 5, .comments = 6, .views = 7}, std::move(soundtrack),
                              std::move(videoIndices));
}

// Sounds -------------------------------------------------------------------------------

TEST_F(StageTest, ASoundIsReencodedMeasuredAndGivenItsCover)
{
    script("/sound.mp3", {{200, fileBytes(MediaFixtures::taggedMp3())}});
    fakes.cover = jpeg(40, 40);
    ResolvedLinkAudio audio = sound(mediaUrl("/sound.mp3"));
    audio.posterURL = testUrl("https://img.example.net/cover.jpg");

    // Asking for a video makes no difference to a post that is a sound: the item is still saved as
    // audio.
    const SavePipeline::Downloaded result = run(prepared(audio), Format::Video);
    EXPECT_EQ(result.item.kind, MediaKind::Audio);
    EXPECT_EQ(result.item.caption, "A song");
    EXPECT_EQ(result.item.creator, "singer");
    EXPECT_NEAR(result.item.duration, 1.0, 0.1) << "the measured duration, not the sound's own";
    EXPECT_EQ(result.item.byteCount, QFileInfo(result.file).size());
    EXPECT_EQ(result.poster, fakes.cover);
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
    // The server delivers an MP3 and the saved file holds AAC, which shows that the sound was
    // encoded again and not just renamed.
    EXPECT_EQ(MediaFixtures::probe(result.file).audioCodec, "aac");

    // The transfer ends at 0.9 and the finished item reports 1.0, with no report in between. The
    // last two entries are therefore fixed however many came before them.
    const QList<double> seen = progressReports();
    ASSERT_GE(seen.size(), 2);
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    EXPECT_DOUBLE_EQ(seen[seen.size() - 2], 0.9) << "the download fills nine tenths of the bar";
    const qint64 size = QFileInfo(MediaFixtures::taggedMp3()).size();
    EXPECT_EQ(transfers.last(), std::make_pair(std::int64_t(size), std::optional<std::int64_t>(size)));
}

TEST_F(StageTest, ASoundOfUnknownLengthReportsIndeterminateProgress)
{
    // With false as its third value the reply gives no length. No fraction can be worked out then,
    // so each report before the closing 1.0 is recorded as -1, and the step to 0.9 is missing too.
    script("/sound.mp3", {{200, fileBytes(MediaFixtures::taggedMp3()), false}});
    run(prepared(sound(mediaUrl("/sound.mp3"))));
    const QList<double> seen = progressReports();
    ASSERT_GE(seen.size(), 2);
    EXPECT_THAT(seen.mid(0, seen.size() - 1), ::testing::Each(-1.0));
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
}

TEST_F(StageTest, ASoundRefusedWith403IsInspectedAgainOnce)
{
    script("/old.mp3", {{403}});
    script("/new.mp3", {{200, fileBytes(MediaFixtures::taggedMp3())}});
    // The refresh supplies a new address for the same sound, and the second download uses that
    // one.
    fakes.refreshes = {prepared(sound(mediaUrl("/new.mp3")))};
    const SavePipeline::Downloaded result = run(prepared(sound(mediaUrl("/old.mp3"))));
    EXPECT_EQ(result.item.kind, MediaKind::Audio);
    EXPECT_EQ(fakes.refreshCalls(), 1);
    // Clears the first run's file out of staging before the second run starts.
    removeQuietly(result.file);

    // Now the refreshed address is refused as well. The save ends with that 403 instead of asking
    // for another inspection.
    script("/new.mp3", {{403}});
    EXPECT_EQ(failureOf([&] { run(prepared(sound(mediaUrl("/old.mp3")))); }), LinkVideoError::httpStatus(403));
}

TEST_F(StageTest, ASoundThatBecameAVideoChangedKind)
{
    script("/old.mp3", {{403}});
    // A sound save does not turn into a video save half-way. The error differs from the opposite
    // change, where a video that became a sound is an unsupported link.
    fakes.refreshes = {prepared(video(mediaUrl("/v.mp4")))};
    EXPECT_EQ(failureOf([&] { run(prepared(sound(mediaUrl("/old.mp3")))); }),
              LinkVideoError::parseFailed("sound changed kind"));
}

TEST_F(StageTest, ASoundFileWithoutSoundIsNotAVideo)
{
    // The reply is a valid file with status 200, so the transfer succeeds. It is the inspection
    // afterwards that finds no sound track and refuses it.
    script("/sound.m4a", {{200, fileBytes(MediaFixtures::silentVideo())}});
    EXPECT_EQ(failureOf([&] { run(prepared(sound(mediaUrl("/sound.m4a")))); }).kind(), Case::NotAVideo);
}

TEST_F(StageTest, ASoundGetsHalfTheSpareSpace)
{
    // One byte short of the smallest amount that is accepted, so the save is refused before the
    // server is contacted.
    fakes.freeBytes = 319'999'999;
    EXPECT_EQ(failureOf([&] { run(prepared(sound(mediaUrl("/sound.mp3")))); }).kind(), Case::InsufficientStorage);
    EXPECT_EQ(requestsFor("/sound.mp3"), 0);

    // Of 320'000'000 free bytes 20'000'000 are spare, and a sound may use half, because the
    // download and its encoded copy lie on the disk together. The cap is thus 10'000'000.
    fakes.freeBytes = 320'000'000;
    QByteArray large = fileBytes(MediaFixtures::taggedMp3());
    // One byte more than the cap. The start is still the real MP3, so only the size can be the
    // reason for the refusal.
    large.resize(10'000'001);
    script("/sound.mp3", {{200, large}});
    EXPECT_EQ(failureOf([&] { run(prepared(sound(mediaUrl("/sound.mp3")))); }), LinkVideoError::tooLarge(10'000'000));
}

TEST_F(StageTest, ACancelledSoundDownloadLeavesNothing)
{
    QByteArray bytes = fileBytes(MediaFixtures::taggedMp3());
    script("/sound.mp3", {{200, bytes, true, true}});
    // Cancels from inside the transfer callback, that is, once bytes have begun to arrive and
    // there is something to clean up.
    onTransfer = [this](std::int64_t) { token.cancel(); };
    expectCancelled([&] { run(prepared(sound(mediaUrl("/sound.mp3")))); });
}

// Photo sets -----------------------------------------------------------------------------

TEST_F(StageTest, APhotoSetIsAssembledInOrderWithItsSoundtrack)
{
    script("/1.jpg", {{200, jpeg(120, 80, Qt::red)}});
    script("/2.mp4", {{200, fileBytes(MediaFixtures::videoWithSound())}});
    script("/3.jpg", {{200, jpeg(30, 60)}});
    script("/track.mp3", {{200, fileBytes(MediaFixtures::taggedMp3())}});
    const ResolvedLinkPhotos photos =
        photoSet({mediaUrl("/1.jpg"), mediaUrl("/2.mp4"), mediaUrl("/3.jpg")}, {1}, mediaUrl("/track.mp3"));

    // The requested format has no effect on a photo set: asking for sound still saves all the
    // pictures, with the soundtrack beside them.
    const SavePipeline::Downloaded result = run(prepared(photos), Format::Audio);
    EXPECT_EQ(result.item.kind, MediaKind::Photos);
    // Names count from 001 in the order of the post. The extension follows the kind of member, so
    // the one at index 1 becomes 002.mp4.
    EXPECT_THAT(result.item.photoNames, ElementsAre("001.jpg", "002.mp4", "003.jpg"));
    EXPECT_THAT(QDir(result.file).entryList(QDir::Files, QDir::Name),
                ElementsAre("001.jpg", "002.mp4", "003.jpg", "soundtrack.m4a"));
    EXPECT_EQ(result.item.audioName, "soundtrack.m4a");
    // The item takes its size from the first picture, 120 by 80, and the poster checked below has
    // that size too. The third picture, 30 by 60, has no influence on either.
    EXPECT_EQ(result.item.width, 120);
    EXPECT_EQ(result.item.height, 80);
    // The pictures have no length of their own, so the duration is that of the soundtrack.
    EXPECT_NEAR(result.item.duration, 1.0, 0.1);
    EXPECT_EQ(result.item.creator, "creator") << "the link's creator hint without its at sign";
    EXPECT_EQ(result.item.likes, 5);
    EXPECT_EQ(result.item.views, 7);
    ASSERT_TRUE(result.poster);
    EXPECT_EQ(QImage::fromData(*result.poster).size(), QSize(120, 80));
    EXPECT_TRUE(result.file.endsWith(".photos"));
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
    // These working names are used inside the folder that is kept, so they have to be gone before
    // the set counts as finished.
    for (const char *name : {"photo.download", "soundtrack.download"})
        EXPECT_FALSE(QFileInfo::exists(QDir(result.file).filePath(name)));

    // The byte count covers all files in the folder, the soundtrack included, and not just the
    // pictures.
    std::int64_t stored = 0;
    for (const QString &name : QDir(result.file).entryList(QDir::Files))
        stored += QFileInfo(QDir(result.file).filePath(name)).size();
    EXPECT_EQ(result.item.byteCount, stored);

    // Three members and one soundtrack make four equal steps. The bar starts at 0, stands at 0.25
    // after the first member and at 0.75 when all members are stored, and the soundtrack fills the
    // rest.
    const QList<double> seen = progressReports();
    EXPECT_EQ(seen.mid(0, 2), (QList<double>{0.0, 0.25}));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    EXPECT_TRUE(seen.contains(0.75));
    EXPECT_TRUE(transfers.isEmpty()) << "a photo set sends no byte counts";
    EXPECT_EQ(server.seenRequests().first().headers.value("referer"), "https://x.example/");
}

TEST_F(StageTest, AStoryPhotoRefusedWith403IsInspectedAgainButAPostPhotoIsNot)
{
    script("/old.jpg", {{403}});
    script("/new.jpg", {{200, jpeg(20, 20)}});
    fakes.refreshes = {prepared(photoSet({mediaUrl("/new.jpg")}), storyLink())};

    // The prepared post is an ordinary one by default. Its 403 is thrown as it is, and the refresh
    // scripted above stays unused.
    EXPECT_EQ(failureOf([&] { run(prepared(photoSet({mediaUrl("/old.jpg")}))); }), LinkVideoError::httpStatus(403));
    EXPECT_EQ(fakes.refreshCalls(), 0);

    // The same refused address under a story link is inspected again, and the picture comes from
    // the new address.
    const SavePipeline::Downloaded result = run(prepared(photoSet({mediaUrl("/old.jpg")}), storyLink()));
    EXPECT_EQ(fakes.refreshCalls(), 1);
    EXPECT_THAT(result.item.photoNames, ElementsAre("001.jpg"));
    removeQuietly(result.file);

    // The next refresh turns the story into a sound. A photo set cannot be completed from that, so
    // the change is reported as an error of its own.
    fakes.refreshes = {prepared(sound(mediaUrl("/s.mp3")), storyLink())};
    EXPECT_EQ(failureOf([&] { run(prepared(photoSet({mediaUrl("/old.jpg")}), storyLink())); }),
              LinkVideoError::parseFailed("story changed kind"));
}

// A photo set that fails part-way leaves nothing behind.
struct PhotoFailureCase {
    const char *name;
    QByteArray second;                    // the body of the second member
    std::optional<QByteArray> soundtrack; // the soundtrack's body, when the set has one
    LinkVideoError expected;
};
void PrintTo(const PhotoFailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class PhotoFailureTest : public StageTest, public ::testing::WithParamInterface<PhotoFailureCase> {};

TEST_P(PhotoFailureTest, RemovesTheWholeFolder)
{
    const PhotoFailureCase &c = GetParam();
    // The first member is always good, so the folder already holds a finished picture when a later
    // part fails.
    script("/1.jpg", {{200, jpeg(20, 20)}});
    script("/2.jpg", {{200, c.second}});
    // The address is scripted and passed on only when the case has a soundtrack; otherwise the set
    // is built without one.
    if (c.soundtrack)
        script("/track", {{200, *c.soundtrack}});
    const ResolvedLinkPhotos photos = photoSet({mediaUrl("/1.jpg"), mediaUrl("/2.jpg")}, {},
                                               c.soundtrack ? std::optional(mediaUrl("/track")) : std::nullopt);
    EXPECT_EQ(failureOf([&] { run(prepared(photos)); }), c.expected);
}

// The first two rows fail on the second member and the last one only after both pictures are
// stored. The 9000 by 10 picture is a small file, so it is refused for its dimensions and not for
// its bytes.
INSTANTIATE_TEST_SUITE_P(
    Download, PhotoFailureTest,
    ::testing::Values(PhotoFailureCase{"a member that is no picture", "not a picture", std::nullopt,
                                       LinkVideoError::parseFailed("invalid or oversized photo")},
                      PhotoFailureCase{"a picture over the size limit", jpeg(9000, 10), std::nullopt,
                                       LinkVideoError::parseFailed("invalid or oversized photo")},
                      PhotoFailureCase{"a soundtrack without sound", jpeg(20, 20),
                                       fileBytes(MediaFixtures::silentVideo()), LinkVideoError::notAVideo()}));

TEST_F(StageTest, APhotoSetOfNoneOrTooManyMembersIsRefusedBeforeAnyRequest)
{
    // The limit named in the error depends on the members: 300'000'000 for a set without videos,
    // and 2'000'000'000 for the one below, in which index 7 is marked as a video.
    EXPECT_EQ(failureOf([&] { run(prepared(photoSet({}))); }), LinkVideoError::tooLarge(300'000'000));
    const QList<WebUrl> many(101, mediaUrl("/1.jpg"));
    EXPECT_EQ(failureOf([&] { run(prepared(photoSet(many, {7}))); }), LinkVideoError::tooLarge(2'000'000'000));
    // Both sets are refused by counting their members, so nothing may have been asked of the
    // server.
    EXPECT_TRUE(server.seenRequests().isEmpty());
}

TEST_F(StageTest, ACancelledPhotoSetLeavesNothing)
{
    script("/1.jpg", {{200, jpeg(20, 20)}});
    script("/track.mp3", {{200, fileBytes(MediaFixtures::taggedMp3()), true, true}});
    onTransfer = [this](std::int64_t) { token.cancel(); };
    // A photo set sends no byte counts; its progress tells when the soundtrack is under way.
    const SavePipeline::ProgressCallback cancelling = [this](std::optional<double> fraction) {
        // One picture and one soundtrack make two steps, so 0.5 is reached with the picture
        // stored. A value strictly between 0.5 and 1 can only come from the soundtrack's transfer,
        // and the folder already has content to remove by then.
        if (fraction && *fraction > 0.5 && *fraction < 1)
            token.cancel();
    };
    expectCancelled([&] {
        // Calls the pipeline directly, because run() passes the fixture's own progress callback
        // and this test needs the cancelling one.
        SavePipeline::download(prepared(photoSet({mediaUrl("/1.jpg")}, {}, mediaUrl("/track.mp3"))), Format::Video,
                               staging, cancelling, transfer, liveServices(), token);
    });
}

// Videos ---------------------------------------------------------------------------------

TEST_F(StageTest, AVideoComesWithItsPosterAndSubtitles)
{
    script("/v.mp4", {{200, fileBytes(MediaFixtures::videoWithSound())}});
    script("/subs.vtt", {{200, "WEBVTT\n\n00:00.000 --> 00:01.000\nHello there\n"}});
    fakes.cover = jpeg(50, 50);
    ResolvedLinkVideo offered = video(mediaUrl("/v.mp4"));
    offered.posterURL = testUrl("https://img.example.net/p.jpg");
    offered.subtitle = LinkSubtitle{mediaUrl("/subs.vtt"), QStringLiteral("en")};
    offered.caption = QStringLiteral("a clip");

    const SavePipeline::Downloaded result = run(prepared(offered));
    EXPECT_EQ(result.item.kind, MediaKind::Video);
    EXPECT_EQ(result.item.caption, "a clip");
    EXPECT_EQ(result.item.width, 64);
    EXPECT_EQ(result.item.height, 32);
    // With a cover address set, the poster is the picture the cover service returned and not a
    // frame of the video.
    EXPECT_EQ(result.poster, fakes.cover);
    ASSERT_TRUE(result.transcript);
    EXPECT_EQ(result.transcript->locale, "en");
    EXPECT_EQ(result.transcript->plainText(), "Hello there");
    // A video is stored byte for byte as the server sent it, unlike an MP3 sound, which is encoded
    // again.
    EXPECT_EQ(fileBytes(result.file), fileBytes(MediaFixtures::videoWithSound()));
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
    const QList<double> seen = progressReports();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.last(), 1.0);
    EXPECT_EQ(transfers.last().first, QFileInfo(MediaFixtures::videoWithSound()).size());
}

TEST_F(StageTest, TheSoundOfAVideoComesFromItsSeparateStream)
{
    script("/sound.m4a", {{200, fileBytes(MediaFixtures::soundOnlyMpeg4())}});
    // Subtitles are an extra: the 404 only leaves the transcript empty.
    script("/subs.vtt", {{404}});
    ResolvedLinkVideo offered = video(mediaUrl("/v.mp4"));
    offered.audioURL = mediaUrl("/sound.m4a");
    offered.subtitle = LinkSubtitle{mediaUrl("/subs.vtt"), QStringLiteral("en")};

    const SavePipeline::Downloaded result = run(prepared(offered), Format::Audio);
    EXPECT_EQ(result.item.kind, MediaKind::Audio);
    EXPECT_EQ(result.item.creator, "creator");
    // A stream that is already sound in an MPEG-4 file is kept unchanged, with no encoding step.
    EXPECT_EQ(fileBytes(result.file), fileBytes(MediaFixtures::soundOnlyMpeg4()));
    EXPECT_FALSE(result.transcript) << "a missing subtitle track does not fail the save";
    // The whole video must not be requested when its separate stream is usable.
    EXPECT_EQ(requestsFor("/v.mp4"), 0);
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
}

// With no resolver-service address set (the default) there is no service to fall back to:
// a failed download of a video resolved on the device ends with its own error.
struct NoServiceCase {
    const char *name;
    Reply reply;
    LinkVideoError expected;
};
void PrintTo(const NoServiceCase &c, std::ostream *out)
{
    *out << c.name;
}

class NoServiceTest : public StageTest, public ::testing::WithParamInterface<NoServiceCase> {};

TEST_P(NoServiceTest, AFailedVideoDownloadEndsWithItsOwnError)
{
    script("/v.mp4", {GetParam().reply});
    SavePipeline::DownloadServices services = liveServices();
    // Built without an address, the live service function has nothing to ask. The error of the
    // download then has to come through unchanged, not one about the missing service.
    services.server = SavePipeline::liveServer(std::nullopt);
    EXPECT_EQ(failureOf([&] {
                  SavePipeline::download(prepared(video(mediaUrl("/v.mp4"))), Format::Video, staging, progress,
                                         transfer, services, token);
              }),
              GetParam().expected);
    // A single request shows that the failure is not retried, not even after the 500.
    EXPECT_EQ(requestsFor("/v.mp4"), 1);
}

// The last reply has status 200 and an HTML body. The content decides here, not the status, so it
// ends as no video.
INSTANTIATE_TEST_SUITE_P(
    Download, NoServiceTest,
    ::testing::Values(NoServiceCase{"missing", {404}, LinkVideoError::httpStatus(404)},
                      NoServiceCase{"server error", {500}, LinkVideoError::httpStatus(500)},
                      NoServiceCase{"no media", {200, "<html>not a video</html>"}, LinkVideoError::notAVideo()}));

// Larger than the stretch after which the download is flushed behind the transfer, so the
// flushing runs beside the writes and beside the inspection that finishes the item.
QByteArray withTrailingFreeBox(QByteArray video, qsizetype payload)
{
    // The size field of an MPEG-4 box counts its own eight header bytes. A payload of 20'971'520
    // gives 20'971'528, stored with the highest byte first as 01 40 00 08. The field has 32 bits,
    // so payload plus 8 has to stay below 4 GiB.
    const quint32 size = quint32(payload + 8);
    const char header[8] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size), 'f', 'r', 'e', 'e'};
    // The length is passed because the header is no C string: it has no terminator and may contain
    // zero bytes.
    video.append(header, 8);
    video.append(QByteArray(payload, '\x5a'));
    return video;
}

// Without a cover address the poster is the first frame, made while the tail is flushed.
TEST_F(StageTest, ALargeVideoFlushedOnTheWayArrivesWholeWithAFramePoster)
{
    // Adds 20 MiB. Readers skip a free box, so the file stays a playable video and only grows.
    const QByteArray body = withTrailingFreeBox(fileBytes(MediaFixtures::videoWithSound()), qsizetype(20) << 20);
    script("/v.mp4", {{200, body}});
    const SavePipeline::Downloaded result = run(prepared(video(mediaUrl("/v.mp4"))));
    EXPECT_EQ(result.item.kind, MediaKind::Video);
    EXPECT_EQ(result.item.byteCount, body.size());
    // Compared with == inside EXPECT_TRUE, so that a mismatch does not print both 20 MiB bodies.
    EXPECT_TRUE(fileBytes(result.file) == body);
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
    ASSERT_TRUE(result.poster);
    // The poster has the 64 by 32 pixels of the fixture video, as a frame taken from it must.
    EXPECT_EQ(QImage::fromData(*result.poster, "jpeg").size(), QSize(64, 32));
}

// Only the first bytes look like a video: the download passes, the inspection fails while
// the file is being flushed, and nothing of it stays.
TEST_F(StageTest, ALargeDownloadThatIsNoVideoLeavesNothing)
{
    // A lone file-type box whose size field, 0x18, equals its 24 bytes. The length is given
    // explicitly because the literal starts with zero bytes. It is split after \x18 because the
    // letter f that follows is a hexadecimal digit and would be read as part of the escape.
    QByteArray body("\0\0\0\x18"
                    "ftypisom"
                    "\0\0\0\0isommp42",
                    24);
    body.append(QByteArray(qsizetype(20) << 20, '\x5a'));
    script("/v.mp4", {{200, body}});
    SavePipeline::DownloadServices services = liveServices();
    // Without a service the download's own error reaches the test. Otherwise a file that is no
    // video would send the save on to the service.
    services.server = SavePipeline::liveServer(std::nullopt);
    const LinkVideoError failure = failureOf([&] {
        SavePipeline::download(prepared(video(mediaUrl("/v.mp4"))), Format::Video, staging, progress, transfer,
                               services, token);
    });
    EXPECT_EQ(failure, LinkVideoError::notAVideo());
    // Checked here after the failed inspection, when the whole body had already been written to
    // staging.
    EXPECT_TRUE(stagingEntries().isEmpty());
}

// A picture the player has no decoder for would play black under a running clock: such a
// video is refused as a format the program cannot play, whatever its container.
TEST_F(StageTest, AVideoWhosePictureThePlayerCannotDecodeIsRefused)
{
    script("/v.mp4", {{200, fileBytes(MediaFixtures::av1VideoWithSound())}});
    SavePipeline::DownloadServices services = liveServices();
    services.server = SavePipeline::liveServer(std::nullopt);
    const LinkVideoError failure = failureOf([&] {
        SavePipeline::download(prepared(video(mediaUrl("/v.mp4"))), Format::Video, staging, progress, transfer,
                               services, token);
    });
    EXPECT_EQ(failure, LinkVideoError::unsupportedFormat());
    EXPECT_TRUE(stagingEntries().isEmpty());
}

TEST_F(StageTest, TheSoundOfAVideoWhosePictureThePlayerCannotDecodeIsSaved)
{
    script("/v.mp4", {{200, fileBytes(MediaFixtures::av1VideoWithSound())}});
    // The same file that is refused as a video passes as a sound, since its picture is not kept.
    // The post offers no separate stream, so the sound is taken out of the whole video.
    const SavePipeline::Downloaded sound = run(prepared(video(mediaUrl("/v.mp4"))), Format::Audio);
    EXPECT_EQ(sound.item.kind, MediaKind::Audio);
    EXPECT_NEAR(sound.item.duration, 2.0, 0.1);
}

TEST_F(StageTest, ACancelledVideoDownloadLeavesNothing)
{
    script("/v.mp4", {{200, fileBytes(MediaFixtures::videoWithSound()), true, true}});
    onTransfer = [this](std::int64_t) { token.cancel(); };
    expectCancelled([&] { run(prepared(video(mediaUrl("/v.mp4")))); });
    // A cancellation is not a failed download, so it must not start any recovery.
    EXPECT_EQ(fakes.refreshCalls(), 0);
}

} // namespace
} // namespace stashwick::test
