// The real player in the real video page on an X server with a window manager and no sound
// server (the test script sets that up): a video plays, silently, and the viewer says once
// that there is no sound output; picture in picture carries the playing video there and
// back. Off-screen checks do not stand for this desktop.
#include "core/LibraryStore.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/model/ModelStore.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/PictureInPicture.h"
#include "viewer/PlayerView.h"
#include "viewer/VideoPage.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QAudioDevice>
#include <QGuiApplication>
#include <QLabel>
#include <QMediaDevices>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// Generous: the backend takes seconds to give up on the sound server on a loaded machine.
constexpr int kPlaybackGuardMilliseconds = 90000;

class DesktopPlaybackTest : public ViewerTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display: run through run-on-silent-desktop.sh";
        if (!QMediaDevices::audioOutputs().isEmpty())
            GTEST_SKIP() << "a sound output is present: run through run-on-silent-desktop.sh";
        seed({first, second}, MediaFixtures::videoWithSound());
        open();
        window.setWindowTitle(QStringLiteral("Viewer"));
        window.setMinimumSize(640, 420);
        new QVBoxLayout(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Shows the item's page in the window, in place of the one before.
    VideoPage &show(const SavedItem &item)
    {
        ViewerContext real = context();
        real.makePlayer = MediaPlayer::factory();
        page = std::make_unique<VideoPage>(real, item, ModelStore::of(*model)->fileURL(item), false,
                                           std::function<void()>{}, &window);
        window.layout()->addWidget(page.get());
        page->show();
        return *page;
    }
    // Waits until the page's player has played past `seconds`, or has failed.
    static bool playsPast(VideoPage &shown, double seconds)
    {
        auto &player = static_cast<MediaPlayer &>(shown.player());
        return waitUntil([&] { return player.currentTime() > seconds || !player.errorText().isEmpty(); },
                         kPlaybackGuardMilliseconds) &&
               player.errorText().isEmpty();
    }

    static bool saysNoSound(const VideoPage &shown)
    {
        auto *notice = shown.findChild<QLabel *>("noSoundOutputNotice");
        return notice && notice->isVisible() && notice->text() == SoundOutputNotice::text();
    }

    const SavedItem first = video("maker");
    const SavedItem second = video("other");
    QWidget window;
    std::unique_ptr<VideoPage> page;
};

TEST_F(DesktopPlaybackTest, AVideoPlaysSilentlyAndTheViewerSaysSoOnceARun)
{
    VideoPage &shown = show(first);
    ASSERT_TRUE(playsPast(shown, 0.5)) << static_cast<MediaPlayer &>(shown.player()).errorText().toStdString();
    EXPECT_FALSE(shown.player().hasSoundOutput());
    EXPECT_TRUE(saysNoSound(shown));
    EXPECT_GT(shown.playerView().surface()->frameCount(), 0) << "the picture moves with the clock";
    saveScreenshot(window, "viewer-x11-no-sound-output");

    VideoPage &next = show(second);
    ASSERT_TRUE(playsPast(next, 0.5));
    EXPECT_FALSE(saysNoSound(next)) << "once a run, not for every item";
}

TEST_F(DesktopPlaybackTest, PictureInPictureCarriesThePlayingVideoAndGivesItBack)
{
    VideoPage &shown = show(first);
    ASSERT_TRUE(playsPast(shown, 0.2));
    shown.findChild<QToolButton *>("pictureInPictureButton")->click();
    PictureInPictureWindow *small = shown.playerView().pictureInPicture();
    ASSERT_TRUE(small);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(small));
    const double movedAt = shown.player().currentTime();
    // The position moves on the player's own clock, not with the frames drawn: wait for both.
    ASSERT_TRUE(waitUntil([&] { return small->surface()->frameCount() > 3 && shown.player().currentTime() > movedAt; },
                          kPlaybackGuardMilliseconds))
        << "the same playback went on in the small window: " << small->surface()->frameCount() << " frames, at "
        << shown.player().currentTime() << " s after " << movedAt << " s";
    EXPECT_LT(small->width(), window.width());
    saveScreenshot(*small, "viewer-picture-in-picture");

    QTest::mouseDClick(small, Qt::LeftButton);
    EXPECT_FALSE(shown.playerView().pictureInPicture());
    const int framesBack = shown.playerView().surface()->frameCount();
    shown.player().seek(0);
    shown.player().play();
    ASSERT_TRUE(waitUntil([&] { return shown.playerView().surface()->frameCount() > framesBack + 3; },
                          kPlaybackGuardMilliseconds))
        << "the picture is back in the viewer";
}

} // namespace
} // namespace stashwick::test
