// A saved 1080p video opened on a desktop of two processors, one of them busy, while the
// window's thread is busy as it is while the viewer builds itself: the backend hands its frames
// over meanwhile, and the picture starts from the first frame and moves on from there in order.
// The clip's frames show their numbers, read from the pictures that reach the surface.
#include "tests/support/FrameNumbers.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/viewer/BusyMachine.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QVideoFrame>
#include <QVideoSink>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>

namespace stashwick::test {
namespace {

constexpr int kFps = 25;
// Generous: the guard of a wait for a loaded machine, never the measure of a pass.
constexpr int kGuardMilliseconds = 90000;

// Counts the frames the backend hands over, on whatever thread it hands them over on.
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
                ++m_count;
                m_more.notify_all();
            },
            Qt::DirectConnection);
    }

    int count()
    {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

    // Holds the calling thread, running no event, until `more` frames have come after the
    // `since`th, or the guard runs out; false then.
    bool holdUntil(int since, int more)
    {
        std::unique_lock lock(m_mutex);
        return m_more.wait_for(lock, std::chrono::milliseconds(kGuardMilliseconds),
                               [&] { return m_count >= since + more; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_more;
    int m_count = 0;
};

std::string listed(const std::vector<int> &numbers)
{
    std::ostringstream text;
    for (int number : numbers)
        text << number << " ";
    return text.str();
}

TEST(RealPlaybackStart, StartsFromTheFirstFrameWhileTheWindowsThreadIsBusy)
{
    const QString file = MediaFixtures::numberedVideo(QSize(1920, 1080), kFps, 6);
    const TwoProcessorsOneBusy desktop;
    MediaPlayer player(file);
    HandedFrames handed(player);
    VideoSurface surface(&player);
    surface.resize(640, 360);
    surface.show();
    std::vector<int> shown;
    QObject::connect(&player, &Player::frameShown, &surface, [&shown](const VideoPicture &picture) {
        shown.push_back(frameNumberOf(picture.toImage()).value_or(-1));
    });
    ASSERT_TRUE(loadsMedia(player));

    player.play();
    // Half a second of frames goes by while the window's thread is held, as it is while a
    // viewer builds itself on a busy machine.
    EXPECT_TRUE(handed.holdUntil(handed.count(), kFps / 2))
        << "the backend handed over no frame while the window's thread was busy";
    ASSERT_TRUE(
        waitUntil([&] { return (player.currentTime() >= 2.0 && shown.size() >= 2) || !player.errorText().isEmpty(); },
                  kGuardMilliseconds))
        << "pictures reached the surface: " << listed(shown);

    EXPECT_EQ(shown.front(), 0) << "the first picture is the first frame: " << listed(shown);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()) && shown.front() >= 0)
        << "every picture is a frame of the clip, in order: " << listed(shown);
    EXPECT_GT(shown.back(), 0) << "the picture moved on from the first frame: " << listed(shown);
}

} // namespace
} // namespace stashwick::test
