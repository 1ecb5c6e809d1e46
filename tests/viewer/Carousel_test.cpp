// The carousel page over a seeded photo post with fake players.
#include "platform/PreferencesStore.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/CarouselPage.h"
#include "viewer/PhotoSlide.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/SlideVideo.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>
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
