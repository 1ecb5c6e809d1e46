// A saved video paused and played again, in the viewer or in picture in picture, on an idle
// desktop and on one of two processors, one of them busy: while it is paused its picture and its
// clock stand; after Play the picture moves on from where it stood, in order, and with its clock.
// It is paused at its first picture, as a person pauses a video that has just opened, and again
// while it moves. The clip's frames show their numbers, read from the pictures that reach the
// surface.
#include "tests/support/FrameNumbers.h"
#include "tests/support/MediaFixtures.h"
#include "tests/viewer/BusyMachine.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/PlayerView.h"
#include "viewer/SoundOutputNotice.h"
#include "viewer/media/MediaPlayer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>

namespace stashwick::test {
namespace {

// Generous: the guard of a wait for a loaded machine, never the measure of a pass.
constexpr int kGuardMilliseconds = 90000;
// Short: every frame of it lies in the part where the backend is slow after loading.
constexpr int kSeconds = 3;
// How long a paused video is looked at.
constexpr int kLookMilliseconds = 1000;

enum class Place { Viewer, PictureInPicture };
enum class Load { AtRest, TwoProcessorsOneBusy };

struct PauseCase {
    const char *name;
    QSize size;
    int fps;
    const char *pixelFormat;
    Place place;
    Load load;
};
void PrintTo(const PauseCase &pause, std::ostream *out)
{
    *out << pause.name;
}

class RealPauseAndPlay : public testing::TestWithParam<PauseCase> {
protected:
    void SetUp() override
    {
        // Made before the processors are loaded, where ffmpeg would take its time.
        const QString file =
            MediaFixtures::numberedVideo(GetParam().size, GetParam().fps, kSeconds, GetParam().pixelFormat);
        if (GetParam().load == Load::TwoProcessorsOneBusy)
            desktop.emplace();
        player = std::make_unique<MediaPlayer>(file);
        view = std::make_unique<PlayerView>(*player, false, notice);
        view->resize(640, 420);
        view->show();
        if (GetParam().place == Place::PictureInPicture)
            view->enterPictureInPicture();
        QObject::connect(player.get(), &Player::frameShown, view.get(), [this](const VideoPicture &picture) {
            shown.push_back(frameNumberOf(picture.toImage()).value_or(-1));
            clocks.push_back(player->currentTime());
        });
        ended = std::make_unique<QSignalSpy>(player.get(), &Player::ended);
    }

    int frameAt(double seconds) const { return int(seconds * GetParam().fps); }

    // Pauses the playing video, looks at it for a while, and plays it on: while it is paused the
    // clock goes no further than the backend's pause takes it, a frame at most, and the picture
    // no further than the frame it holds ready after the clock (read in whole milliseconds);
    // after Play the picture moves on, in order, half a second before the clip ends by its clock.
    testing::AssertionResult pausesAndPlaysOn()
    {
        togglePlayback(*player);
        const double pausedAt = player->currentTime();
        const size_t before = shown.size();
        double furthest = pausedAt;
        // Only looked at, never waited for: a slow machine can show less of a fault, never make
        // one up.
        QElapsedTimer looking;
        looking.start();
        waitUntil([&] {
            furthest = std::max(furthest, player->currentTime());
            return looking.elapsed() >= kLookMilliseconds;
        });
        if (furthest > pausedAt + 1.0 / GetParam().fps)
            return testing::AssertionFailure() << "the clock ran on from " << pausedAt << " to " << furthest;
        const auto beyond = std::find_if(shown.begin() + before, shown.end(), [&](int number) {
            return number > frameAt(furthest + 1.0 / GetParam().fps) + 1;
        });
        if (beyond != shown.end())
            return testing::AssertionFailure()
                   << "picture " << beyond - shown.begin() << " moved on while paused at " << furthest;
        const size_t played = shown.size();
        const int from = shown.back();
        togglePlayback(*player);
        if (!waitUntil([&] { return shown.back() >= from + GetParam().fps / 2 || ended->count() > 0; },
                       kGuardMilliseconds))
            return testing::AssertionFailure() << "the picture did not move on from " << from << " in time";
        if (shown.back() < from + GetParam().fps / 2)
            return testing::AssertionFailure() << "the clip ended by its clock with the picture at " << shown.back();
        const auto back = std::adjacent_find(shown.begin() + played - 1, shown.end(), std::greater<int>());
        if (back != shown.end())
            return testing::AssertionFailure() << "picture " << back - shown.begin() + 1 << " went back after Play";
        return testing::AssertionSuccess();
    }

    std::string story() const
    {
        std::ostringstream text;
        text << "pictures: " << listed(shown) << "\nclock at each: ";
        for (double clock : clocks)
            text << int(clock * GetParam().fps) << " ";
        text << "\nclock now " << player->currentTime();
        return text.str();
    }

    std::optional<TwoProcessorsOneBusy> desktop;
    SoundOutputNotice notice;
    std::unique_ptr<MediaPlayer> player;
    std::unique_ptr<PlayerView> view;
    std::unique_ptr<QSignalSpy> ended;
    std::vector<int> shown;
    std::vector<double> clocks;
};

TEST_P(RealPauseAndPlay, ThePictureAndTheClockStandWhilePausedAndMoveOnAfterPlay)
{
    ASSERT_TRUE(loadsMedia(*player));
    togglePlayback(*player);
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }, kGuardMilliseconds)) << story();
    ASSERT_TRUE(pausesAndPlaysOn()) << "paused at the first picture\n" << story();
    ASSERT_TRUE(pausesAndPlaysOn()) << "paused while it moved\n" << story();
    ASSERT_TRUE(waitUntil([&] { return ended->count() > 0; }, kGuardMilliseconds)) << story();
}

// The pictures that cost a player most, each at rest and on busy processors, in one place or the
// other: 4K at 60 frames a second in picture in picture on busy processors is where the backend
// falls furthest behind after Play.
INSTANTIATE_TEST_SUITE_P(
    Clips, RealPauseAndPlay,
    testing::Values(
        PauseCase{"Portrait10BitInTheViewer", {1080, 1920}, 30, "yuv420p10le", Place::Viewer, Load::AtRest},
        PauseCase{"Portrait10BitInTheViewerOnBusyProcessors",
                  {1080, 1920},
                  30,
                  "yuv420p10le",
                  Place::Viewer,
                  Load::TwoProcessorsOneBusy},
        PauseCase{"OddSides444InPictureInPicture", {1081, 1921}, 30, "yuv444p", Place::PictureInPicture, Load::AtRest},
        PauseCase{"OddSides444InPictureInPictureOnBusyProcessors",
                  {1081, 1921},
                  30,
                  "yuv444p",
                  Place::PictureInPicture,
                  Load::TwoProcessorsOneBusy},
        PauseCase{"UltraHd60InTheViewer", {3840, 2160}, 60, "yuv420p", Place::Viewer, Load::AtRest},
        PauseCase{"UltraHd60InPictureInPictureOnBusyProcessors",
                  {3840, 2160},
                  60,
                  "yuv420p",
                  Place::PictureInPicture,
                  Load::TwoProcessorsOneBusy}),
    testing::PrintToStringParamName());

} // namespace
} // namespace stashwick::test
