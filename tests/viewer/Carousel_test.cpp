// The carousel page over a seeded photo post with fake players.
#include "platform/PreferencesStore.h"
#include "platform/WorkerPool.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/OpenedFiles.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/CarouselPage.h"
#include "viewer/PhotoSlide.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/SlideVideo.h"
#include "viewer/VideoSurface.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <set>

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
    void seedSlides(const QString &videoFile, const QStringList &slides)
    {
        post = photos("p", slides, false);
        seed({*post}, videoFile);
        open();
    }
    std::unique_ptr<CarouselPage> showPage()
    {
        auto page = std::make_unique<CarouselPage>(context(), *post, std::function<void()>{});
        page->setFixedSize(480, 360);
        page->show();
        return page;
    }
    std::unique_ptr<CarouselPage> showVideoSlides(const QString &videoFile,
                                                  const QStringList &slides = {"1.mp4", "2.jpg", "3.mp4"})
    {
        seedSlides(videoFile, slides);
        return showPage();
    }
    QString slideFolder() { return QFileInfo(context().model.libraryFiles()->photoURLs(*post).first()).path(); }
    // Every worker busy until the promise is kept, as on a computer with much to do.
    static std::promise<void> holdWorkers()
    {
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        for (int thread = 0; thread < workerPool()->maxThreadCount(); ++thread)
            workerPool()->start([released] { released.wait(); });
        return release;
    }
    // The video slides whose files were read since the last look: those whose stills were drawn.
    static std::set<QString> videosRead(const OpenedFiles &opened)
    {
        std::set<QString> videos;
        std::ranges::copy_if(opened.names(), std::inserter(videos, videos.end()),
                             [](const QString &name) { return name.endsWith(QLatin1String(".mp4")); });
        return videos;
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

    std::optional<SavedItem> post;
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

// Opening a video file for the first time in a run takes longer than a person waits: a slide's
// still is drawn while its neighbour is on show, in place the moment the slide is, before any
// event has run, and kept while the slide is a step away.
TEST_F(SlideStillTest, AVideoSlideDrawnWhileItsNeighbourWasOnShowShowsItsStillAtOnce)
{
    auto page = showVideoSlides(MediaFixtures::rotatedVideo(), {"1.mp4", "2.mp4", "3.mp4"});
    drawingsDone();
    const QImage first = surface(*page).grab().toImage();
    EXPECT_TRUE(near(first.pixelColor(first.rect().center()), QColor(90, 60, 160)))
        << "the neighbour's still is not the slide's own";

    for (const int delta : {+1, +1, -1}) {
        page->step(delta);
        SCOPED_TRACE(page->index());
        EXPECT_FALSE(surface(*page).still().isNull()) << "no still when the slide came";
        drawingsDone();
    }
}

// Of a post of many video slides only those a step from the one on show are drawn, each once
// while it stays in reach; one left further behind is dropped, and drawn again if it comes back
// in reach.
TEST_F(SlideStillTest, OnlyTheSlidesAStepAwayAreDrawn)
{
    seedSlides(MediaFixtures::rotatedVideo(), {"1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4", "6.mp4"});
    const OpenedFiles opened(slideFolder());
    ASSERT_TRUE(opened.isWatching());
    auto page = showPage();
    drawingsDone();
    EXPECT_EQ(videosRead(opened), std::set<QString>{"2.mp4"}) << "the first slide shows the saved poster";

    struct Step {
        int delta;
        std::set<QString> read;
    };
    for (const Step &step :
         {Step{+1, {"3.mp4"}}, Step{+1, {"4.mp4"}}, Step{-1, {}}, Step{-1, {}}, Step{+1, {"3.mp4"}}}) {
        page->step(step.delta);
        drawingsDone();
        EXPECT_EQ(videosRead(opened), step.read) << "at slide " << page->index() + 1;
    }
}

// A person sweeping through the slides while every worker is busy leaves no drawing behind for
// the slides swept past: once a worker is free, the slide on show is drawn, not those.
TEST_F(SlideStillTest, SlidesSweptPastBeforeAWorkerWasFreeAreNotDrawn)
{
    seedSlides(MediaFixtures::rotatedVideo(), {"1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4"});
    const OpenedFiles opened(slideFolder());
    ASSERT_TRUE(opened.isWatching());
    std::promise<void> release = holdWorkers();
    auto page = showPage();
    for (int step = 0; step < 3; ++step)
        page->step(+1);
    release.set_value();
    VideoSurface &shown = surface(*page);
    ASSERT_TRUE(waitUntil([&] { return !shown.still().isNull(); }));
    const std::set<QString> read = videosRead(opened);
    EXPECT_TRUE(read.contains("4.mp4"));
    EXPECT_FALSE(read.contains("2.mp4")) << "drawn for a slide three steps behind";
}

// A page closed while its drawing waits for a worker leaves nothing to do: no slide's file is
// read once it is gone.
TEST_F(SlideStillTest, APageClosedBeforeItsDrawingEndsLeavesNoWorkBehind)
{
    seedSlides(MediaFixtures::rotatedVideo(), {"1.jpg", "2.mp4", "3.mp4"});
    const OpenedFiles opened(slideFolder());
    ASSERT_TRUE(opened.isWatching());
    std::promise<void> release = holdWorkers();
    showPage()->step(+1);
    release.set_value();
    drawingsDone();
    EXPECT_EQ(videosRead(opened), std::set<QString>{});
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
