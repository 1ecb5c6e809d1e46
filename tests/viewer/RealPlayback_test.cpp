// The real player on the real Qt Multimedia backend, offscreen, with a short saved video:
// it plays, pauses and reaches its end, and its frames reach the picture under the subtitle.
#include "tests/support/MediaFixtures.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/MediaPlayer.h"
#include "viewer/PlayerView.h"
#include "viewer/SubtitleLine.h"
#include "viewer/VideoPage.h"
#include "viewer/VideoSurface.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// Skips the test, saying why, when the backend cannot open the file here.
#define SKIP_WITHOUT_BACKEND(player)                                                                                   \
    if (!waitUntil([&] { return (player).duration().has_value() || !(player).errorText().isEmpty(); }) ||              \
        !(player).errorText().isEmpty())                                                                               \
    GTEST_SKIP() << "the multimedia backend cannot load a video here: " << (player).errorText().toStdString()

TEST(RealPlayback, ASavedVideoPlaysPausesAndEnds)
{
    MediaPlayer player(MediaFixtures::videoWithSound());
    VideoSurface surface(player.videoSink());
    SKIP_WITHOUT_BACKEND(player);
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

    bool seeked = false;
    player.seekToStart([&] { seeked = true; });
    ASSERT_TRUE(waitUntil([&] { return seeked; }));
    EXPECT_LT(player.currentTime(), 0.5);
}

class RealVideoPageTest : public ViewerTest {};

TEST_F(RealVideoPageTest, TheSubtitleLineIsDrawnOverThePlayingVideo)
{
    const SavedItem item = video("maker", QStringLiteral("A caption"));
    seed({item}, MediaFixtures::videoWithSound());
    open();
    subtitles.setTranscript(item.id, Transcript{"en-US", {{0, 60, "Subtitles over the picture"}}});
    ViewerContext shared = context();
    shared.makePlayer = MediaPlayer::factory();
    VideoPage page(shared, item, model->libraryStore()->fileURL(item), false, {});
    page.setFixedSize(640, 420);
    page.show();
    auto &player = static_cast<MediaPlayer &>(page.player());
    SKIP_WITHOUT_BACKEND(player);
    ASSERT_TRUE(waitUntil([&] { return page.playerView().surface()->frameCount() > 3; }));
    player.pause();
    scheduler.advance(SubtitleLine::kTickSeconds);
    ASSERT_TRUE(page.subtitleLine());
    EXPECT_EQ(page.subtitleLine()->shownText(), "Subtitles over the picture");

    const QImage picture = saveScreenshot(page, "viewer-video-subtitle");
    expectContent(picture, page, {"Subtitles over the picture", "0:02"});
    const QImage &frame = page.playerView().surface()->lastFrame();
    ASSERT_FALSE(frame.isNull());
    const QColor left = frame.pixelColor(frame.width() / 4, frame.height() / 2);
    EXPECT_GT(left.red(), 150) << "the left half of the test video is red";
}

} // namespace
} // namespace stashwick::test
