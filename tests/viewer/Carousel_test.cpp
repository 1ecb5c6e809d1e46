// The carousel page over a seeded photo post with fake players.
#include "platform/PreferencesStore.h"
#include "platform/WorkerPool.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/CarouselPage.h"
#include "viewer/PhotoSlide.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/SlideVideo.h"
#include "viewer/VideoSurface.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

class CarouselTest : public ViewerTest {
protected:
    std::unique_ptr<CarouselPage> show(const SavedItem &post, bool hasNext = false)
    {
        seed({post});
        open();
        std::function<void()> onEnded;
        if (hasNext)
            onEnded = [this] { ++nextCalls; };
        auto page = std::make_unique<CarouselPage>(context(), post, onEnded);
        page->resize(480, 360);
        return page;
    }
    static QString counter(const CarouselPage &page) { return page.findChild<QLabel *>("slideCounter")->text(); }
    static bool enabled(const CarouselPage &page, const char *button)
    {
        return page.findChild<QToolButton *>(button)->isEnabled();
    }
    // Sends a key and tells whether the page took it.
    static bool press(CarouselPage &page, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&page, &event);
        return event.isAccepted();
    }

    int nextCalls = 0;
};

TEST_F(CarouselTest, PhotoSlidesWithASoundtrackThatPausesUnderAVideoSlide)
{
    auto page = show(photos("p", {"1.jpg", "2.mp4", "3.jpg"}, true));
    FakePlayer *soundtrack = players.forPath("sound.m4a");
    ASSERT_TRUE(soundtrack);
    EXPECT_TRUE(soundtrack->playing) << "a photo slide first: the soundtrack starts";
    EXPECT_EQ(counter(*page), "1 / 3");
    EXPECT_FALSE(enabled(*page, "previousSlideButton"));
    EXPECT_TRUE(enabled(*page, "nextSlideButton"));
    EXPECT_FALSE(press(*page, Qt::Key_Left)) << "nothing before the first slide: the key passes on";
    EXPECT_TRUE(page->findChild<PhotoSlide *>()->hasImage());

    EXPECT_TRUE(press(*page, Qt::Key_Right));
    EXPECT_EQ(counter(*page), "2 / 3");
    EXPECT_FALSE(soundtrack->playing) << "a video slide pauses the soundtrack";
    FakePlayer *slide = players.forPath("2.mp4");
    ASSERT_TRUE(slide);
    EXPECT_TRUE(slide->playing);
    EXPECT_TRUE(press(*page, Qt::Key_Space));
    EXPECT_FALSE(slide->playing) << "space toggles the slide's own video";
    EXPECT_FALSE(soundtrack->playing);

    QTest::mouseClick(page->findChild<QToolButton *>("nextSlideButton"), Qt::LeftButton);
    EXPECT_EQ(counter(*page), "3 / 3");
    EXPECT_FALSE(players.forPath("2.mp4")) << "the video slide left with its player";
    EXPECT_TRUE(soundtrack->playing) << "a photo slide resumes the soundtrack";
    EXPECT_FALSE(enabled(*page, "nextSlideButton"));
    EXPECT_FALSE(press(*page, Qt::Key_Right));
    EXPECT_TRUE(press(*page, Qt::Key_Space));
    EXPECT_FALSE(soundtrack->playing) << "space on a photo slide toggles the soundtrack";
}

TEST_F(CarouselTest, AFirstVideoSlideKeepsTheSoundtrackWaiting)
{
    auto page = show(photos("p", {"1.mp4", "2.jpg"}, true));
    FakePlayer *soundtrack = players.forPath("sound.m4a");
    ASSERT_TRUE(soundtrack);
    EXPECT_EQ(soundtrack->plays, 0);
    page->step(+1);
    EXPECT_TRUE(soundtrack->playing);
}

// A video slide is black until its first frame, seconds on a busy computer: a still of it stands
// in. The save keeps a poster for the first slide only; any other slide's still is drawn from its
// file, here a video turned a quarter clockwise, so red over blue, twice as high as wide.
class SlideStillTest : public CarouselTest {
protected:
    std::unique_ptr<CarouselPage> showVideoSlides(const QString &videoFile)
    {
        const SavedItem post = photos("p", {"1.mp4", "2.jpg", "3.mp4"}, false);
        seed({post}, videoFile);
        open();
        auto page = std::make_unique<CarouselPage>(context(), post, std::function<void()>{});
        page->setFixedSize(480, 360);
        page->show();
        return page;
    }
    static VideoSurface &surface(const CarouselPage &page) { return *page.findChild<VideoSurface *>(); }
    // The drawing of a still off the window's thread is over and its result handed back.
    static void drawingsDone()
    {
        workerPool()->waitForDone();
        runWhatIsQueued();
    }
    static bool near(const QColor &a, const QColor &b)
    {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 60;
    }
    // Where the picture lies on the black of the surface.
    static QRect pictureIn(const QImage &shown)
    {
        QRect found;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (qGray(shown.pixel(x, y)) > 24)
                    found |= QRect(x, y, 1, 1);
            }
        }
        return found;
    }
};

TEST_F(SlideStillTest, TheFirstSlideShowsItsPosterAtOnceAndALaterOneItsFirstPicture)
{
    auto page = showVideoSlides(MediaFixtures::rotatedVideo());
    const QImage first = surface(*page).grab().toImage();
    EXPECT_TRUE(near(first.pixelColor(first.rect().center()), QColor(90, 60, 160)))
        << "the saved poster before any event has run, not "
        << first.pixelColor(first.rect().center()).name().toStdString();
    saveScreenshot(*page, "carousel-video-slide-poster");

    page->step(+2);
    VideoSurface &third = surface(*page);
    ASSERT_TRUE(waitUntil([&] { return !third.still().isNull(); })) << "no still drawn from the file";
    saveScreenshot(*page, "carousel-video-slide-still");
    const QImage shown = third.grab().toImage();
    const QRect picture = pictureIn(shown);
    EXPECT_NEAR(double(picture.width()) / picture.height(), 0.5, 0.05) << "the video's upright shape, not stretched";
    EXPECT_EQ(picture.height(), shown.height()) << "fitted to the surface";
    const int middle = picture.center().x();
    EXPECT_TRUE(near(shown.pixelColor(middle, picture.top() + picture.height() / 5), Qt::red)) << "upright";
    EXPECT_TRUE(near(shown.pixelColor(middle, picture.bottom() - picture.height() / 5), Qt::blue));
}

// A frame that comes before the still is drawn is never covered by it; a file that gives no
// picture leaves the slide as it is, black until its player shows something.
TEST_F(SlideStillTest, ALateStillCoversNoFrameAndAFileWithoutAPictureGivesNone)
{
    struct Case {
        const char *name;
        QString file;
        bool frameFirst;
    };
    for (const Case &c : {Case{"frame-first", MediaFixtures::rotatedVideo(), true},
                          Case{"no-picture", MediaFixtures::textNamedMp4(), false}}) {
        SCOPED_TRACE(c.name);
        auto page = showVideoSlides(c.file);
        page->step(+2);
        VideoSurface &third = surface(*page);
        if (c.frameFirst) {
            QImage green(160, 90, QImage::Format_RGB32);
            green.fill(Qt::green);
            players.forPath("3.mp4")->showFrame(green);
        }
        drawingsDone();
        saveScreenshot(*page, QStringLiteral("carousel-video-slide-") + c.name);
        EXPECT_TRUE(third.still().isNull());
        const QImage shown = third.grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.rect().center()), c.frameFirst ? QColor(Qt::green) : QColor(Qt::black));
    }
}

TEST_F(CarouselTest, OnePhotoWithoutSoundtrackTakesNoKeys)
{
    auto page = show(photos("p", {"1.jpg"}, false));
    EXPECT_EQ(counter(*page), "1 / 1");
    EXPECT_FALSE(enabled(*page, "previousSlideButton"));
    EXPECT_FALSE(enabled(*page, "nextSlideButton"));
    EXPECT_FALSE(press(*page, Qt::Key_Left));
    EXPECT_FALSE(press(*page, Qt::Key_Right));
    EXPECT_FALSE(press(*page, Qt::Key_Space)) << "no soundtrack to toggle";
    EXPECT_TRUE(players.made.empty());
}

TEST_F(CarouselTest, AnUnreadablePhotoOrCapitalMp4ShowsNothingButKeepsTheControls)
{
    auto page = show(photos("p", {"1.MP4"}, false));
    auto *slide = page->findChild<PhotoSlide *>();
    ASSERT_TRUE(slide) << "a capital MP4 is a photo slide";
    EXPECT_FALSE(slide->hasImage());
    EXPECT_EQ(counter(*page), "1 / 1");
}

TEST_F(CarouselTest, TheSoundtracksEndFollowsThePlaybackPreferences)
{
    preferences.setBoolean(kPlayNextKey, true);
    auto page = show(photos("p", {"1.jpg"}, true), true);
    FakePlayer *soundtrack = players.forPath("sound.m4a");
    soundtrack->finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(nextCalls, 1);
}

TEST_F(CarouselTest, WithTheLibraryClosedThereAreNoSlides)
{
    const SavedItem post = photos("p", {"1.jpg"}, true);
    model = std::make_unique<AppModel>(SavePipeline::Operations{}, preferences, AppModel::Places{libraryRoot(), {}});
    CarouselPage page(context(), post, {});
    EXPECT_EQ(page.count(), 0);
    EXPECT_EQ(page.findChild<QLabel *>("slideCounter")->text(), "1 / 0");
    EXPECT_FALSE(page.soundtrack());
}

} // namespace
} // namespace stashwick::test
