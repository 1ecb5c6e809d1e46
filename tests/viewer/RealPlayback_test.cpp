// The real player on the real Qt Multimedia backend, offscreen, with a short saved video:
// it plays, pauses and reaches its end, and its frames reach the picture under the subtitle.
#include "tests/support/MediaFixtures.h"
#include "tests/support/model/ModelStore.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/RealBackend.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/PlayerView.h"
#include "viewer/SubtitleLine.h"
#include "viewer/VideoPage.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

TEST(RealPlayback, ASavedVideoPlaysPausesAndEnds)
{
    MediaPlayer player(MediaFixtures::videoWithSound());
    VideoSurface surface(&player);
    ASSERT_TRUE(loadsMedia(player));
    EXPECT_NEAR(*player.duration(), 2.0, 0.1);

    QSignalSpy ended(&player, &Player::ended);
    player.setDefaultRate(2.0);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2; }));
    EXPECT_EQ(player.rate(), 2.0);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const double pausedAt = player.currentTime();
    EXPECT_LT(pausedAt, 2.0);

    togglePlayback(player);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_GT(surface.frameCount(), 0) << "frames reached the picture";
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), *player.duration()) << "the clock stands at the end";

    bool seeked = false;
    player.seekToStart([&] { seeked = true; });
    ASSERT_TRUE(waitUntil([&] { return seeked; }));
    EXPECT_LT(player.currentTime(), 0.5);
}

// The backend ends a clip once its picture has played out, which on a busy machine comes long
// after the clock has reached the end; here the picture's last frame is five minutes late. The
// clip ends by its clock all the same, stands at its end, and plays again from the start.
TEST(RealPlayback, EndsWhenItsClockReachesTheEndWhereverThePictureIs)
{
    MediaPlayer player(MediaFixtures::pictureLongAfterItsLength());
    VideoSurface surface(&player);
    ASSERT_TRUE(loadsMedia(player));
    QSignalSpy ended(&player, &Player::ended);
    for (int run = 1; run <= 2; ++run) {
        togglePlayback(player);
        ASSERT_TRUE(waitUntil([&] { return ended.count() == run; }))
            << "run " << run << ": the clock at " << player.currentTime() << " of " << *player.duration();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.currentTime(), *player.duration()) << "the clock stands at the end";
    }
    runWhatIsQueued();
    EXPECT_EQ(ended.count(), 2) << "each end is told once";
    EXPECT_GT(surface.frameCount(), 0);
}

// On a busy machine the backend may fail a looping clip's stream on any pass (see
// StreamRestart.h); each pass goes on after its failure, however the clip started again: by the
// viewer's replay from the start or by Play at its end. A failed stream stands still while the
// player is asked to play: here the backend is stood still a second or more into the pass (short
// of a second past where the restart on the pass before went on from) and tells of a failure.
TEST(RealPlayback, EachPassOfALoopingClipGoesOnAfterItsStreamFails)
{
    MediaPlayer player(MediaFixtures::videoWithSound());
    ASSERT_TRUE(loadsMedia(player));
    auto *backend = player.findChild<QMediaPlayer *>();
    ASSERT_NE(backend, nullptr);
    QSignalSpy ended(&player, &Player::ended);
    const std::vector<std::pair<const char *, std::function<void()>>> passes = {
        {"the first", [&] { player.play(); }},
        {"a replay", [&] { player.seekToStart([&] { player.play(); }); }},
        {"Play at the end", [&] { player.play(); }},
    };
    for (const auto &[pass, start] : passes) {
        SCOPED_TRACE(pass);
        const qsizetype endsBefore = ended.count();
        start();
        ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 1.0; }));
        backend->pause();
        emit backend->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("Internal data stream error."));
        ASSERT_TRUE(waitUntil([&] { return ended.count() > endsBefore; }))
            << "the clock stood at " << player.currentTime() << " s";
    }
}

// A speed picked in the speed menu must set the media clock going at that speed: picked before
// the media has loaded, as the menu leaves it for the next video, or while the video plays.
// Each position the player reports is paired with the monotonic time it came at, so a busy
// test thread delays the pairs but does not skew them. Past the start the media clock keeps its
// speed on a busy machine (late frames are dropped, not waited for); within it the clock is
// taken back to the picture while the backend lags after loading, so the speed is measured
// from past the start, after the clock last went back. Half again the normal speed is a wide
// band around twice it.
struct SpeedPick {
    const char *name;
    bool whilePlaying;
};
void PrintTo(const SpeedPick &pick, std::ostream *out)
{
    *out << pick.name;
}

class RealPlaybackSpeed : public testing::TestWithParam<SpeedPick> {};

TEST_P(RealPlaybackSpeed, RunsTheMediaClockAtTheSpeedPicked)
{
    MediaPlayer player(
        MediaFixtures::make("ten-seconds.mp4", {"-f", "lavfi", "-i", "testsrc2=s=32x32:r=25:d=10", "-c:v", "libx264",
                                                "-pix_fmt", "yuv420p", "-preset", "ultrafast"}));
    if (!GetParam().whilePlaying)
        player.setDefaultRate(2.0);
    player.play(); // at once, as a page that opens starts its video
    QElapsedTimer wall;
    wall.start();
    struct Report {
        double wallSeconds;
        double mediaSeconds;
    };
    QList<Report> reports;
    QObject::connect(&player, &Player::timeChanged, &player, [&] {
        reports.append({wall.nsecsElapsed() / 1e9, player.currentTime()});
    });
    QSignalSpy ended(&player, &Player::ended);
    ASSERT_TRUE(loadsMedia(player));
    double pickedAt = 0;
    if (GetParam().whilePlaying) {
        ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2; }));
        pickedAt = player.currentTime();
        player.setDefaultRate(2.0);
        EXPECT_EQ(player.rate(), 2.0);
    }
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));

    // A stretch well inside the video after the pick, away from its end, and past the start the
    // player holds: after the clock last went back into it, and half a second beyond it.
    constexpr double kStartSeconds = 3;
    const auto wentBack =
        std::adjacent_find(reports.rbegin(), reports.rend(), [](const Report &later, const Report &r) {
            return later.mediaSeconds < r.mediaSeconds && later.mediaSeconds < kStartSeconds;
        });
    const auto from = std::find_if(wentBack.base(), reports.end(), [&](const Report &r) {
        return r.mediaSeconds >= std::max(pickedAt, kStartSeconds) + 0.5;
    });
    const auto to = std::find_if(reports.rbegin(), reports.rend(), [](const Report &r) { return r.mediaSeconds <= 9; });
    ASSERT_TRUE(from != reports.end() && to != reports.rend() && to->mediaSeconds - from->mediaSeconds > 3)
        << reports.size() << " reports";
    const double speed = (to->mediaSeconds - from->mediaSeconds) / (to->wallSeconds - from->wallSeconds);
    EXPECT_GT(speed, 1.5) << "media seconds a second";
}

INSTANTIATE_TEST_SUITE_P(Picks, RealPlaybackSpeed,
                         testing::Values(SpeedPick{"BeforeTheMediaLoads", false}, SpeedPick{"WhilePlaying", true}),
                         [](const testing::TestParamInfo<SpeedPick> &info) { return info.param.name; });

class RealVideoPageTest : public ViewerTest {};

TEST_F(RealVideoPageTest, TheSubtitleLineIsDrawnOverThePlayingVideo)
{
    const SavedItem item = video("maker", QStringLiteral("A caption"));
    seed({item}, MediaFixtures::videoWithSound());
    open();
    subtitles.setTranscript(item.id, Transcript{"en-US", {{0, 60, "Subtitles over the picture"}}});
    ViewerContext shared = context();
    shared.makePlayer = MediaPlayer::factory();
    VideoPage page(shared, item, ModelStore::of(*model)->fileURL(item), false, {});
    page.setFixedSize(640, 420);
    page.show();
    auto &player = static_cast<MediaPlayer &>(page.player());
    ASSERT_TRUE(loadsMedia(player));
    ASSERT_TRUE(waitUntil([&] { return page.playerView().surface()->frameCount() > 3; }));
    player.pause();
    scheduler.advance(SubtitleLine::kTickSeconds);
    ASSERT_TRUE(page.subtitleLine());
    EXPECT_EQ(page.subtitleLine()->shownText(), "Subtitles over the picture");

    const QImage picture = saveScreenshot(page, "viewer-video-subtitle");
    expectContent(picture, page, {"Subtitles over the picture", "0:02"});
    const QImage frame = page.playerView().surface()->lastFrame().toImage();
    ASSERT_FALSE(frame.isNull());
    const QColor left = frame.pixelColor(frame.width() / 4, frame.height() / 2);
    EXPECT_GT(left.red(), 150) << "the left half of the test video is red";
}

} // namespace
} // namespace stashwick::test
