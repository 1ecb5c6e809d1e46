// A saved 1080p video opened on a desktop of two processors, one of them busy: it plays from the
// first frame and its picture moves on from there in order, also while the window's thread is
// busy as it is while the viewer builds itself; and no frame of the start is left out while the
// clock runs, though the backend decodes slowly for a while after it loads; nor does the start
// stand still where the file stamps its frames later than its clock. The clip's frames show their
// numbers, read from the pictures that reach the surface; the frames the backend hands over are
// numbered by their times.
#include "tests/support/FrameNumbers.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/viewer/BusyMachine.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>

namespace stashwick::test {
namespace {

constexpr int kFps = 25;
// Generous: the guard of a wait for a loaded machine, never the measure of a pass.
constexpr int kGuardMilliseconds = 90000;

// Numbers the frames the backend hands over, on whatever thread it hands them over on.
class HandedFrames {
public:
    explicit HandedFrames(MediaPlayer &player)
    {
        QObject::connect(
            player.videoSink(), &QVideoSink::videoFrameChanged, player.videoSink(),
            [this](const QVideoFrame &frame) {
                if (!frame.isValid())
                    return;
                const std::lock_guard lock(m_mutex);
                m_numbers.insert(int(std::lround(frame.startTime() * kFps / 1e6)));
                m_more.notify_all();
            },
            Qt::DirectConnection);
    }

    std::set<int> numbers()
    {
        const std::lock_guard lock(m_mutex);
        return m_numbers;
    }

    // Holds the calling thread, running no event, until the frame numbered `number` or a later
    // one has come, or the guard runs out; false then.
    bool holdUntilFrame(int number)
    {
        std::unique_lock lock(m_mutex);
        return m_more.wait_for(lock, std::chrono::milliseconds(kGuardMilliseconds),
                               [&] { return !m_numbers.empty() && *m_numbers.rbegin() >= number; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_more;
    std::set<int> m_numbers;
};

// A player of the numbered clip on two busy processors, its pictures drawn on a surface, the
// number of each picture that reaches the surface noted.
class NumberedStart : public testing::Test {
protected:
    void SetUp() override
    {
        surface.resize(640, 360);
        surface.show();
        QObject::connect(&player, &Player::frameShown, &surface, [this](const VideoPicture &picture) {
            shown.push_back(frameNumberOf(picture.toImage()).value_or(-1));
        });
    }

    // Plays until the clock has run `seconds` and at least two pictures came, or the player
    // failed.
    testing::AssertionResult playFor(double seconds)
    {
        player.play();
        if (!waitUntil(
                [&] { return (player.currentTime() >= seconds && shown.size() >= 2) || !player.errorText().isEmpty(); },
                kGuardMilliseconds))
            return testing::AssertionFailure() << "the clock did not run " << seconds << " s in time";
        return testing::AssertionSuccess();
    }

    // Whether the backend handed over every frame from the first up to the picture on show: the
    // clock did not run away from the picture. The frame of the last picture may not be counted
    // yet, the player taking each frame before the count does; those before it are.
    testing::AssertionResult handedOverEveryFrameBeforeThePicture()
    {
        const std::set<int> numbers = handed->numbers();
        for (int number = 0; number < shown.back(); ++number) {
            if (!numbers.contains(number))
                return testing::AssertionFailure()
                       << "the backend left out frame " << number
                       << "; pictures that reached the surface: " << listed(shown)
                       << "frames handed over: " << listed({numbers.begin(), numbers.end()});
        }
        return testing::AssertionSuccess();
    }

    const TwoProcessorsOneBusy desktop;
    // Where a test counts them; it outlasts the player, whose sink's thread it is called on.
    std::unique_ptr<HandedFrames> handed;
    MediaPlayer player{MediaFixtures::numberedVideo(QSize(1920, 1080), kFps, 6)};
    VideoSurface surface{&player};
    std::vector<int> shown;
};

using RealPlaybackStart = NumberedStart;

// The stream starts from the first frame and keeps to its clock though the window's thread takes
// no picture for a while. Which pictures reach the surface meanwhile is the player's to choose: it
// turns the latest frame handed over, so where it is still busy (reading the file's details, say)
// as the next frame comes, the first picture is a later frame; the poster stays on show till then.
TEST_F(RealPlaybackStart, StartsFromTheFirstFrameWhileTheWindowsThreadIsBusy)
{
    handed = std::make_unique<HandedFrames>(player);
    ASSERT_TRUE(loadsMedia(player));

    player.play();
    // Half a second of the stream goes by while the window's thread is held, as it is while a
    // viewer builds itself on a busy machine. Not half a second of frames: on a machine too busy
    // to decode the clip in time the backend drops the late frames and hands over one a second
    // or so, until the player takes the clock back to the picture, which it does on the window's
    // thread: held until half a second of frames had come, the clip ran to its end with fewer.
    EXPECT_TRUE(handed->holdUntilFrame(kFps / 2))
        << "the stream did not run half a second while the window's thread was busy";
    ASSERT_TRUE(
        waitUntil([&] { return (player.currentTime() >= 2.0 && shown.size() >= 2) || !player.errorText().isEmpty(); },
                  kGuardMilliseconds))
        << "pictures reached the surface: " << listed(shown);

    EXPECT_TRUE(handedOverEveryFrameBeforeThePicture());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()) && shown.front() >= 0)
        << "every picture is a frame of the clip, in order: " << listed(shown);
    EXPECT_GT(shown.back(), 0) << "the picture moved on from the first frame: " << listed(shown);
}

// No frame of the first two seconds of clock is left out: where the backend falls behind as it
// starts and drops the frames that come late, the clock goes back to the picture, so the backend
// hands over every frame up to the picture on show, and the picture goes through them in order.
// That the picture shows each of them, the first too, is not asked: on a machine too busy to turn
// every frame into a picture in time the player turns the latest one, as it does past the start.
TEST_F(RealPlaybackStart, LeavesOutNoFrameOfTheStartWhileTheClockRuns)
{
    handed = std::make_unique<HandedFrames>(player);
    ASSERT_TRUE(loadsMedia(player));
    ASSERT_TRUE(playFor(2.0)) << "pictures reached the surface: " << listed(shown);

    ASSERT_TRUE(std::is_sorted(shown.begin(), shown.end()) && shown.front() >= 0)
        << "every picture is a frame of the clip, in order: " << listed(shown);
    ASSERT_TRUE(handedOverEveryFrameBeforeThePicture());
    EXPECT_GE(shown.back(), kFps) << "the picture moved with the clock: " << listed(shown);
}

// Holds the sink's thread, on which the backend hands its frames over, from the event it runs
// next until it is let go: a busy machine holds it so while the clock runs.
class HeldSinkThread {
public:
    explicit HeldSinkThread(MediaPlayer &player)
    {
        QMetaObject::invokeMethod(player.videoSink(), [hold = m_hold] {
            std::unique_lock lock(hold->mutex);
            hold->letGo.wait(lock, [&] { return hold->free; });
        });
    }
    ~HeldSinkThread() { letGo(); }
    HeldSinkThread(const HeldSinkThread &) = delete;
    HeldSinkThread &operator=(const HeldSinkThread &) = delete;

    void letGo()
    {
        const std::lock_guard lock(m_hold->mutex);
        m_hold->free = true;
        m_hold->letGo.notify_all();
    }

private:
    // Shared with the held thread, which may take up the hold only after this has gone.
    struct Hold {
        std::mutex mutex;
        std::condition_variable letGo;
        bool free = false;
    };
    const std::shared_ptr<Hold> m_hold = std::make_shared<Hold>();
};

// Most saved videos store their frames out of order, and the backend stamps their frames later
// than its clock by the delay that takes. Where the clock runs well past the picture within the
// start, the frame the clock is taken back to comes stamped past the picture: the picture goes
// on from it, and the clock with it.
TEST(RealPlaybackStartOfReorderedFrames, GoesOnWhereTheClockWasTakenBackToThePicture)
{
    std::vector<int> shown;
    double furthest = 0;
    bool takenBack = false;
    MediaPlayer player(MediaFixtures::numberedVideoWithReorderedFrames(QSize(640, 360), kFps, 6));
    VideoSurface surface(&player);
    surface.resize(640, 360);
    surface.show();
    QObject::connect(&player, &Player::frameShown, &surface, [&](const VideoPicture &picture) {
        shown.push_back(frameNumberOf(picture.toImage()).value_or(-1));
    });
    QObject::connect(&player, &Player::timeChanged, &surface, [&] {
        furthest = std::max(furthest, player.currentTime());
        takenBack = takenBack || player.currentTime() < furthest - 0.25;
    });
    ASSERT_TRUE(loadsMedia(player));
    player.play();
    ASSERT_TRUE(waitUntil([&] { return !shown.empty(); }, kGuardMilliseconds));

    HeldSinkThread held(player);
    ASSERT_TRUE(waitUntil([&] { return takenBack; }, kGuardMilliseconds))
        << "the clock was not taken back to the picture; it ran to " << furthest;
    held.letGo();

    EXPECT_TRUE(waitUntil([&] { return player.currentTime() >= 2.0 && shown.back() >= kFps; }, kGuardMilliseconds))
        << "the clock stands at " << player.currentTime() << "; pictures: " << listed(shown);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "pictures: " << listed(shown);
}

} // namespace
} // namespace stashwick::test
