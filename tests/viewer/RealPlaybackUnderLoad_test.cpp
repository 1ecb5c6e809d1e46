// Saved videos up to 3840x2160 played by the real backend while busy loops keep every core
// busy twice over. The player cannot show every frame there; it must drop those it cannot and
// keep its clock, never sit on its first frame while it says it plays, go on after a pause, and
// end when its clock reaches the end, however far behind the picture is by then.
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/viewer/BusyMachine.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// Long enough for a pause half-way and the playing after it.
constexpr int kSeconds = 12;
// Generous: the guard of a wait for a loaded machine, never the measure of a pass.
constexpr int kGuardMilliseconds = 90000;

struct Clip {
    QSize size;
    int fps;
};
void PrintTo(const Clip &clip, std::ostream *out)
{
    *out << clip.size.width() << "x" << clip.size.height() << "at" << clip.fps;
}

class RealPlaybackUnderLoad : public testing::TestWithParam<Clip> {};

TEST_P(RealPlaybackUnderLoad, DropsFramesItCannotShowAndKeepsGoing)
{
    const QString file = MediaFixtures::movingVideo(GetParam().size, GetParam().fps, kSeconds);
    const BusyMachine busy;
    MediaPlayer player(file);
    VideoSurface surface(&player);
    surface.resize(640, 360);
    surface.show();
    ASSERT_TRUE(loadsMedia(player));

    // The pause comes by the clock, however few frames have been shown by then; after it the
    // player must show more and play to the end, which a frozen player never does.
    QSignalSpy ended(&player, &Player::ended);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() >= 2.5; }, kGuardMilliseconds))
        << surface.frameCount() << " frames shown, the clock at " << player.currentTime();
    player.pause();
    const int frames = surface.frameCount();
    const double pausedAt = player.currentTime();
    player.play();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1 && surface.frameCount() > frames; }, kGuardMilliseconds))
        << "after a pause at " << pausedAt << " with " << frames << " frames shown: " << surface.frameCount() - frames
        << " more, the clock at " << player.currentTime() << (ended.count() ? ", at the end" : "");
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.currentTime(), *player.duration()) << "the clock stands at the end";
}

// At 60 frames a second a machine this busy cannot show them all: the player drops those that
// come late.
INSTANTIATE_TEST_SUITE_P(Sizes, RealPlaybackUnderLoad, testing::Values(Clip{{3840, 2160}, 60}, Clip{{1920, 1080}, 60}),
                         testing::PrintToStringParamName());

} // namespace
} // namespace stashwick::test
