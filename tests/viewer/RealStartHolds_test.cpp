// Where a frame skips part of a video's first seconds, the player takes the clock back to the
// picture, and the picture goes on from the frame the stream lands on. The frames that skip are
// ones the test hands over, on the sink's thread, as a backend far behind its clock would: black,
// they show no number. The clips' frames show theirs.
#include "tests/support/FrameNumbers.h"
#include "tests/support/MediaFixtures.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QVideoFrame>
#include <QVideoSink>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace stashwick::test {
namespace {

constexpr int kFps = 30;
constexpr qint64 kFrameMicroseconds = 1'000'000 / kFps;
// Generous: the guard of a wait for a loaded machine, never the measure of a pass.
constexpr int kGuardMilliseconds = 90000;
// What a picture without a number reads as.
constexpr int kNoNumber = -1;

class RealStartHolds : public testing::Test {
protected:
    testing::AssertionResult opens(const QString &file)
    {
        player = std::make_unique<MediaPlayer>(file);
        QObject::connect(
            player->videoSink(), &QVideoSink::videoFrameChanged, player->videoSink(),
            [this](const QVideoFrame &frame) {
                const std::lock_guard lock(handedOver);
                if (frame.isValid() && !firstFrame.isValid())
                    firstFrame = frame;
            },
            Qt::DirectConnection);
        surface = std::make_unique<VideoSurface>(player.get());
        surface->resize(640, 360);
        surface->show();
        QObject::connect(player.get(), &Player::frameShown, surface.get(), [this](const VideoPicture &picture) {
            shown.push_back(frameNumberOf(picture.toImage()).value_or(kNoNumber));
        });
        if (testing::AssertionResult loaded = loadsMedia(*player); !loaded)
            return loaded;
        player->play();
        if (!waitUntil([&] { return !shown.empty(); }, kGuardMilliseconds))
            return testing::AssertionFailure() << "no picture came";
        return testing::AssertionSuccess();
    }

    // Hands over a black frame of the clip's format stamped at `microseconds`, on the sink's
    // thread, as the backend does. A frame of its own each time: the sink passes on no frame that
    // shares its data with the one before.
    void handOverAFrameAt(qint64 microseconds)
    {
        QVideoFrameFormat format;
        {
            const std::lock_guard lock(handedOver);
            format = firstFrame.surfaceFormat();
        }
        QVideoFrame frame(format);
        frame.map(QVideoFrame::WriteOnly);
        for (int plane = 0; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), 0, frame.mappedBytes(plane));
        frame.unmap();
        frame.setStartTime(microseconds);
        frame.setEndTime(microseconds + kFrameMicroseconds);
        QVideoSink *const sink = player->videoSink();
        QMetaObject::invokeMethod(
            sink, [sink, frame] { sink->setVideoFrame(frame); }, Qt::BlockingQueuedConnection);
    }

    std::mutex handedOver;
    QVideoFrame firstFrame;
    std::vector<int> shown;
    std::unique_ptr<MediaPlayer> player;
    std::unique_ptr<VideoSurface> surface;
};

// The backend takes whole milliseconds, and at 30 frames a second most frames end within one:
// the clock taken back to the end of the picture's frame, cut short, lands on that frame again.
// On a busy machine, where the frames after it came late once more, the picture stood on it while
// the clock went back and forth. Paused, the stream lands once on each hold and brings nothing else.
TEST_F(RealStartHolds, TheClockTakenBackToThePictureLandsOnTheFrameAfterIt)
{
    ASSERT_TRUE(opens(MediaFixtures::numberedVideo(QSize(640, 360), kFps, 2)));
    player->pause();
    // Frame 10 ends at 366,666 µs, within the 366th millisecond. The seek goes within the frame,
    // not to its start: the backend takes whole milliseconds.
    player->seek(10.5 / kFps);
    ASSERT_TRUE(waitUntil([&] { return shown.back() == 10; }, kGuardMilliseconds)) << listed(shown);

    const size_t before = shown.size();
    handOverAFrameAt(11 * kFrameMicroseconds + 1'000'000);
    ASSERT_TRUE(waitUntil([&] { return shown.size() > before; }, kGuardMilliseconds)) << listed(shown);
    EXPECT_EQ(shown.back(), 11) << "pictures: " << listed(shown);
}

// The clock is taken back to the picture where it runs well past it without a frame, and where a
// frame far on comes: a machine too busy for the start met both after every hold, and its start
// went on at a fiftieth of its speed. Once the clock has been taken back by the start's length, the
// picture goes on with the frames that come, as after the start. Here the picture ends at 1 s while
// the sound goes on to 3 s, so the backend brings no frame after it.
TEST_F(RealStartHolds, ThePictureKeepsToTheClockOnceTheStartWasHeldBackByItsLength)
{
    ASSERT_TRUE(
        opens(MediaFixtures::make(QStringLiteral("numbered-picture-1s-sound-3s.mp4"),
                                  {"-i", MediaFixtures::numberedVideo(QSize(640, 360), kFps, 1), "-f", "lavfi", "-i",
                                   "sine=duration=3", "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac"})));
    constexpr double kClockFarOn = 1.9;
    constexpr qint64 kFrameFarOn = 2'500'000;
    // Each round the clock runs 0.9 s past the picture and is taken back: in all, past the start's
    // length within four rounds.
    for (int round = 0; round < 8; ++round) {
        ASSERT_TRUE(waitUntil([&] { return player->currentTime() >= kClockFarOn; }, kGuardMilliseconds))
            << "round " << round << ": the clock stands at " << player->currentTime();
        bool takenBack = false;
        for (int frame = 0; frame < 100 && !takenBack; ++frame) {
            handOverAFrameAt(kFrameFarOn);
            runWhatIsQueued();
            if (shown.back() == kNoNumber)
                return;
            takenBack = player->currentTime() < kClockFarOn - 0.5;
        }
        ASSERT_TRUE(takenBack) << "round " << round << ": neither shown nor the clock taken back";
    }
    FAIL() << "the frame far on was never shown; pictures: " << listed(shown);
}

} // namespace
} // namespace stashwick::test
