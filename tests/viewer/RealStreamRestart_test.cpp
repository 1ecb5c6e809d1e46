// A saved video whose stream fails (as Qt 6.4's video sink fails it on a busy machine) is loaded
// again and goes on from where it stood, in picture in picture too: its picture goes on from the
// one on show and never back. Neither the first frame of the file loaded again, nor the frame
// before the one on show where the clock stood, nor the poster shown before the first frame comes
// back. The failure is the one the backend reports, raised while the video is paused. Played
// while its file loads, the backend itself hands over the first frame as it starts to play it;
// where a slow backend may hand it over otherwise, around the seek back, the test hands it over.
// The clip's frames show their numbers.
#include "tests/support/FrameNumbers.h"
#include "tests/support/MediaFixtures.h"
#include "tests/viewer/RealBackend.h"
#include "viewer/PictureInPicture.h"
#include "viewer/PlayerView.h"
#include "viewer/SoundOutputNotice.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace stashwick::test {
namespace {

constexpr int kFps = 30;
// Generous: the guard of a wait for a loaded machine, never the measure of a pass.
constexpr int kGuardMilliseconds = 90000;

// When the first frame of the file loaded again comes.
enum class FirstFrame {
    BeforeTheStreamGoesOn,
    AfterTheSeekBackToWhereItStood,
    // After the person asked for a place a second on while the file loaded.
    AfterASeekWhileItLoads,
    // The person pressed Play while the file loaded: the backend plays it from its first frame
    // until the player takes it back to where it stood.
    WhenPlayedWhileItLoads,
};

struct RestartCase {
    const char *name;
    FirstFrame firstFrame;
};
void PrintTo(const RestartCase &restart, std::ostream *out)
{
    *out << restart.name;
}

class RealStreamRestart : public testing::TestWithParam<RestartCase> {
protected:
    void SetUp() override
    {
        // The backend hands its frames over on the sink's thread.
        QObject::connect(
            player.videoSink(), &QVideoSink::videoFrameChanged, player.videoSink(),
            [this](const QVideoFrame &frame) {
                const std::lock_guard lock(handedOver);
                if (!frame.isValid())
                    ++emptyFrames;
                else if (!firstFrame.isValid())
                    firstFrame = frame;
                emptyFrameCame.notify_all();
            },
            Qt::DirectConnection);
        view.resize(640, 420);
        view.show();
        QImage poster(320, 180, QImage::Format_RGB32);
        poster.fill(Qt::white);
        view.showStill(poster);
        view.enterPictureInPicture();
        QObject::connect(&player, &Player::frameShown, &view, [this](const VideoPicture &picture) {
            shown.push_back(frameNumberOf(picture.toImage()).value_or(-1));
        });
    }

    // Holds the window's thread, running no event, until the backend has let go of the failed
    // stream: the file loaded again is not taken on yet.
    bool holdUntilTheStreamIsLetGo()
    {
        std::unique_lock lock(handedOver);
        return emptyFrameCame.wait_for(lock, std::chrono::milliseconds(kGuardMilliseconds),
                                       [this] { return emptyFrames > 0; });
    }

    // Hands the clip's first frame over again, on the sink's thread, as the backend would.
    void handOverTheFirstFrameAgain()
    {
        QVideoFrame frame;
        {
            const std::lock_guard lock(handedOver);
            frame = firstFrame;
        }
        QVideoSink *const sink = player.videoSink();
        QMetaObject::invokeMethod(
            sink, [sink, frame] { sink->setVideoFrame(frame); }, Qt::BlockingQueuedConnection);
    }

    std::string story() const { return "pictures: " + listed(shown); }

    std::mutex handedOver;
    std::condition_variable emptyFrameCame;
    QVideoFrame firstFrame;
    int emptyFrames = 0;
    std::vector<int> shown;
    MediaPlayer player{MediaFixtures::numberedVideo(QSize(640, 360), kFps, 3)};
    SoundOutputNotice notice;
    PlayerView view{player, false, notice};
};

TEST_P(RealStreamRestart, ThePictureGoesOnFromTheOneOnShow)
{
    ASSERT_TRUE(loadsMedia(player));
    togglePlayback(player);
    ASSERT_TRUE(waitUntil([&] { return !shown.empty() && shown.back() >= kFps / 2; }, kGuardMilliseconds)) << story();
    togglePlayback(player);
    const int standing = shown.back();

    auto *const backend = player.findChild<QMediaPlayer *>();
    ASSERT_NE(backend, nullptr);
    emit backend->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("Internal data stream error"));
    ASSERT_TRUE(holdUntilTheStreamIsLetGo()) << "the backend let go of the failed stream without an empty frame";
    int from = standing;
    if (GetParam().firstFrame == FirstFrame::AfterTheSeekBackToWhereItStood) {
        // The player takes the stream back as soon as the backend says it can.
        ASSERT_TRUE(
            waitUntil([&] { return backend->mediaStatus() == QMediaPlayer::LoadedMedia && backend->isSeekable(); },
                      kGuardMilliseconds));
    } else if (GetParam().firstFrame == FirstFrame::AfterASeekWhileItLoads) {
        from = standing + kFps;
        // Within the frame, not at its start: the backend takes whole milliseconds, and a
        // frame's start cut to a millisecond may lie in the frame before it.
        player.seek((from + 0.5) / kFps);
    }
    if (GetParam().firstFrame != FirstFrame::WhenPlayedWhileItLoads)
        handOverTheFirstFrameAgain();
    togglePlayback(player);
    ASSERT_TRUE(waitUntil([&] { return shown.back() >= from + kFps / 2; }, kGuardMilliseconds)) << story();

    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "a picture went back\n" << story();
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                             [&](int number) { return number > standing + kFps / 2 && number < from; }))
        << "the picture did not go on from " << from << "\n"
        << story();
    EXPECT_TRUE(view.pictureInPicture()->surface()->still().isNull()) << "the poster came back";
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, RealStreamRestart,
    testing::Values(RestartCase{"FirstFrameBeforeTheStreamGoesOn", FirstFrame::BeforeTheStreamGoesOn},
                    RestartCase{"FirstFrameAfterTheSeekBackToWhereItStood", FirstFrame::AfterTheSeekBackToWhereItStood},
                    RestartCase{"FirstFrameAfterASeekWhileItLoads", FirstFrame::AfterASeekWhileItLoads},
                    RestartCase{"FirstFrameWhenPlayedWhileItLoads", FirstFrame::WhenPlayedWhileItLoads}),
    testing::PrintToStringParamName());

} // namespace
} // namespace stashwick::test
