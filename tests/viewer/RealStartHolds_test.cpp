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
            shown.push_back(frameNumberOf(picture.toImage()).value_or(-1));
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

} // namespace
} // namespace stashwick::test
