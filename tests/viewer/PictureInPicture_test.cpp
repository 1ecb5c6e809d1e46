// Picture in picture over fake players: where it is offered, the small window it opens, the
// picture moving into it and back, and the player playing on throughout.
#include "model/LibraryFiles.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/CarouselPage.h"
#include "viewer/PictureInPicture.h"
#include "viewer/PlayerView.h"
#include "viewer/SlideVideo.h"
#include "viewer/VideoPage.h"
#include "viewer/VideoSurface.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// All four combinations of the two inputs are listed, so the offer is pinned as an "and": a
// picture is not enough on an audio-only page, and a page that is not audio only is not enough
// without a picture.
TEST(PictureInPictureRule, OfferedForAPictureOnly)
{
    struct Case {
        bool audioOnly;
        bool withPicture;
        bool offered;
    };
    for (const Case &c :
         {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}, Case{true, false, false}}) {
        FakePlayer player("a.mp4");
        player.withPicture = c.withPicture;
        EXPECT_EQ(offersPictureInPicture(c.audioOnly, player), c.offered)
            << "audio only " << c.audioOnly << ", picture " << c.withPicture;
    }
}

// A frame of one colour, wide unless another shape is given.
QImage frameOf(const QColor &colour, QSize shape = QSize(32, 18))
{
    // A new QImage holds undefined pixels, so it has to be filled before it is handed on.
    QImage image(shape, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Each test starts with one seeded video and makes its own pages. The player of a page is reached
// afterwards, as the last one the fixture's factory gave out.
class PictureInPictureTest : public ViewerTest {
protected:
    void SetUp() override
    {
        // The item has to be in place before the library is opened; tests that seed other posts
        // repeat both calls in this order.
        seed({item});
        open();
    }
    std::unique_ptr<VideoPage> page(bool audioOnly = false)
    {
        // The empty callback means that there is no next item to move on to. The page is really
        // shown, since isVisible() is false for a child of a hidden page and the notice could then
        // not be checked.
        auto shown = std::make_unique<VideoPage>(context(), item, "/media/a.mp4", audioOnly, std::function<void()>{});
        shown->resize(640, 400);
        shown->show();
        return shown;
    }
    // Searches the whole tree below `owner` and gives null when no such button exists, which the
    // tests use to check that something is not offered.
    static QToolButton *button(const QWidget &owner, const char *name) { return owner.findChild<QToolButton *>(name); }
    // Valid only once a page has been made; after a second page it names that page's player.
    FakePlayer &player() { return *players.last(); }
    // The picture moves into the small window; it is given back when the test is over.
    PictureInPictureWindow &enter(VideoPage &shown)
    {
        // Fails by throwing, because the ASSERT macros of googletest work only in functions that
        // return void. The exception ends the test before a null button or window is used.
        QToolButton *offer = button(shown, "pictureInPictureButton");
        if (!offer)
            throw std::runtime_error("the video page offers no picture in picture");
        offer->click();
        PictureInPictureWindow *window = shown.playerView().pictureInPicture();
        if (!window || !window->isVisible())
            throw std::runtime_error("no picture in picture window on show");
        return *window;
    }
    static bool noticeShown(const VideoPage &shown)
    {
        // A notice that does not exist and one that is hidden both count as not shown.
        auto *notice = shown.findChild<QLabel *>("pictureInPictureNotice");
        return notice && notice->isVisible();
    }

    SavedItem item = video("maker");
};

TEST_F(PictureInPictureTest, OfferedOnVideoPagesAndVideoSlidesButNotForSounds)
{
    // Both pages are made from the same item, so the audio-only flag alone decides whether the
    // button is there.
    auto video = page();
    auto sound = page(true);
    EXPECT_TRUE(button(*video, "pictureInPictureButton"));
    EXPECT_FALSE(button(*sound, "pictureInPictureButton"));

    // The post holds a video file beside a photo, so that the carousel has a SlideVideo to find.
    const SavedItem post = photos("p", {"1.mp4", "2.jpg"}, true);
    seed({post});
    open();
    CarouselPage carousel(context(), post, {});
    auto *slide = carousel.findChild<SlideVideo *>();
    ASSERT_TRUE(slide);
    EXPECT_TRUE(button(*slide, "pictureInPictureButton")) << "a video slide plays a picture";
}

TEST_F(PictureInPictureTest, ThePictureMovesToASmallWindowAboveTheOthersAndBack)
{
    auto shown = page();
    VideoSurface &inViewer = *shown->playerView().surface();
    // Taken before the window opens: the page may already have started its player, and only a
    // further call to play would mean that the move restarted it.
    const int playsBefore = player().plays;
    PictureInPictureWindow &window = enter(*shown);

    EXPECT_TRUE(window.isWindow());
    EXPECT_FALSE(window.parentWidget()) << "minimizing the viewer must not take the window along";
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint})
        EXPECT_TRUE(window.windowFlags().testFlag(flag)) << flag;
    EXPECT_LT(window.width(), shown->width());
    // What makes a tiling compositor float it rather than give it half the screen.
    EXPECT_EQ(window.minimumSize(), window.size());
    EXPECT_EQ(window.maximumSize(), window.size());
    EXPECT_TRUE(noticeShown(*shown));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button(window, "returnToViewerButton"))->text(QAccessible::Name),
              "Back to the Viewer")
        << "the symbol button is named for a screen reader";

    // Counted after the window has opened, so only a frame drawn in the wrong place can raise it.
    // The window's own surface then counts exactly one, as no frame was sent before this one.
    const int viewerFrames = inViewer.frameCount();
    player().showFrame(frameOf(Qt::red));
    EXPECT_EQ(window.surface()->frameCount(), 1);
    EXPECT_EQ(inViewer.frameCount(), viewerFrames) << "the picture is drawn in one place";
    EXPECT_TRUE(player().playing);
    EXPECT_EQ(player().plays, playsBefore) << "the same playback goes on";
    EXPECT_EQ(player().pauses, 0);

    // A QPointer turns null when its object is destroyed. `window` itself dangles after the
    // deferred delete below, so from there on only `gone` may be read.
    QPointer<PictureInPictureWindow> gone(&window);
    button(window, "returnToViewerButton")->click();
    // The view has to let go of the window at once, although the window object may live until its
    // deferred deletion.
    EXPECT_FALSE(shown->playerView().pictureInPicture());
    EXPECT_FALSE(noticeShown(*shown));
    // No frame was sent between the click and this check, so the red one must have been carried
    // back from the window.
    EXPECT_EQ(inViewer.lastFrame().toImage().pixelColor(0, 0), QColor(Qt::red)) << "the viewer shows the frame on show";
    player().showFrame(frameOf(Qt::blue));
    EXPECT_EQ(inViewer.lastFrame().toImage().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(player().playing);
    // A deleteLater() waits for an event loop, which this test does not run; sending the deferred
    // deletes by hand carries it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone) << "the window is gone once back";
}

// A letterboxed window would cover the desktop with black bars: the window is the video's
// shape, an upright phone video's as much as a wide one's, and follows a change of it.
TEST_F(PictureInPictureTest, TheWindowTakesTheVideosShape)
{
    auto shown = page();
    // Sent before the window opens, so that the window has a shape to open in.
    player().showFrame(frameOf(Qt::red, QSize(90, 160)));
    PictureInPictureWindow &window = enter(*shown);
    // The longer side is kSide and the other follows from the frame: 90 by 160 is 9 to 16, so a
    // kSide of 320 would give 180 by 320.
    EXPECT_EQ(window.size(), QSize(PictureInPictureWindow::kSide * 9 / 16, PictureInPictureWindow::kSide));

    // Taken before the shape changes: growing wider and lower must move the top left corner and
    // leave this one.
    const QPoint corner = window.geometry().bottomRight();
    player().showFrame(frameOf(Qt::red, QSize(160, 90)));
    EXPECT_EQ(window.size(), QSize(PictureInPictureWindow::kSide, PictureInPictureWindow::kSide * 9 / 16));
    EXPECT_EQ(window.geometry().bottomRight(), corner) << "it stays in its corner";
}

// A window opened before the first frame has come is not black: it shows the poster the viewer
// showed, in the poster's shape, until that frame, and the poster goes back with the picture.
TEST_F(PictureInPictureTest, BeforeTheFirstFrameTheWindowShowsThePosterInItsShape)
{
    const QColor poster(200, 120, 40);
    // Written over the item's poster before the page is made, so that the page finds this picture
    // and not the seeded one.
    QImage upright(90, 160, QImage::Format_RGB32);
    upright.fill(poster);
    QPainter(&upright).fillRect(0, 0, 90, 40, poster.darker()); // a band at the top tells up from down
    ASSERT_TRUE(upright.save(model->libraryFiles()->posterURL(item), "JPG"));
    // Takes fractions of the width and height, so the same point is read whatever the surface's
    // size or the screen's pixel ratio. The "- 1" keeps a fraction of 1 inside the image.
    const auto at = [](VideoSurface &surface, double x, double y) {
        const QImage shown = surface.grab().toImage();
        return shown.pixelColor(int(x * (shown.width() - 1)), int(y * (shown.height() - 1)));
    };
    // JPEG and scaling shift colours a little, so the channel differences are summed and must stay
    // below 24. The poster and its darker band lie about 180 apart, far too much to be taken for
    // each other.
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24;
    };
    auto shown = page();
    PictureInPictureWindow &window = enter(*shown);
    saveScreenshot(window, "picture-in-picture-poster");
    EXPECT_EQ(window.size(), QSize(PictureInPictureWindow::kSide * 9 / 16, PictureInPictureWindow::kSide))
        << "the poster's shape, not a wide window with bars";
    EXPECT_TRUE(near(at(*window.surface(), 0.5, 0.6), poster)) << "the poster, not black";
    // The band fills rows 0 to 39 of 160, the top quarter: 0.1 lies in it and 0.6 below it. Upside
    // down, 0.1 would show the plain poster colour.
    EXPECT_TRUE(near(at(*window.surface(), 0.5, 0.1), poster.darker())) << "upright";

    button(window, "returnToViewerButton")->click();
    VideoSurface &inViewer = *shown->playerView().surface();
    EXPECT_TRUE(near(at(inViewer, 0.5, 0.6), poster)) << "back in the viewer before a frame: the poster again";

    // Opens a second window, still without a frame, so that the change from poster to frame
    // happens inside it. The frame is 32 by 18, which is 16 to 9, and turns the upright window
    // into a wide one.
    PictureInPictureWindow &again = enter(*shown);
    player().showFrame(frameOf(Qt::red));
    EXPECT_EQ(at(*again.surface(), 0.5, 0.5), QColor(Qt::red)) << "the first frame takes the poster's place";
    EXPECT_EQ(again.size(), QSize(PictureInPictureWindow::kSide, PictureInPictureWindow::kSide * 9 / 16))
        << "and its shape";
    again.showStill(upright);
    EXPECT_EQ(at(*again.surface(), 0.5, 0.5), QColor(Qt::red)) << "a still never covers a frame";
}

// A video slide draws its still from its file off the window's thread: one that comes after the
// picture went into the window shows there, and the window takes its shape.
TEST_F(PictureInPictureTest, AStillDrawnWhileInTheWindowShowsThereInItsShape)
{
    const SavedItem post = photos("p", {"1.jpg", "2.mp4"}, false);
    seed({post}, MediaFixtures::rotatedVideo());
    open();
    CarouselPage carousel(context(), post, {});
    // The video is the second file of the post, so its slide has to be stepped to.
    carousel.step(+1);
    QToolButton *offer = button(*carousel.findChild<SlideVideo *>(), "pictureInPictureButton");
    ASSERT_TRUE(offer);
    offer->click();
    PictureInPictureWindow *window = carousel.findChild<PlayerView *>()->pictureInPicture();
    ASSERT_TRUE(window);
    // Guards the premise of the test: were the still there already, the wait below would end at
    // once and prove nothing about a late one.
    ASSERT_TRUE(window->surface()->still().isNull()) << "drawn before the window opened: nothing to check";

    // The still comes from another thread, so the test waits for it and does not expect it at a
    // fixed moment.
    ASSERT_TRUE(waitUntil([&] { return !window->surface()->still().isNull(); }));
    // The picture as shown is half as wide as it is high, so the window is kSide high and half of
    // that wide.
    EXPECT_EQ(window->size(), QSize(PictureInPictureWindow::kSide / 2, PictureInPictureWindow::kSide))
        << "the upright video's shape";
}

TEST_F(PictureInPictureTest, ADoubleClickOrClosingTheWindowReturnsThePicture)
{
    auto shown = page();
    // The window opened here is given back by the double click, which is what lets enter() open
    // another one below.
    QTest::mouseDClick(&enter(*shown), Qt::LeftButton);
    EXPECT_FALSE(shown->playerView().pictureInPicture());

    enter(*shown).close();
    EXPECT_FALSE(shown->playerView().pictureInPicture()) << "the desktop's close hands it back too";
    EXPECT_FALSE(noticeShown(*shown));
    EXPECT_TRUE(player().playing);
}

TEST_F(PictureInPictureTest, AMinimizedViewerPlaysOnInTheWindowAndAPageLeavingStopsBoth)
{
    auto shown = page();
    enter(*shown);
    // Minimizing and hide() both take the page off the screen, but only hide() may stop the
    // player, so the two are tried in turn on the same page. The assertion after it makes sure
    // that the platform really minimized it.
    shown->showMinimized();
    ASSERT_TRUE(shown->isMinimized());
    EXPECT_TRUE(player().playing) << "the desktop hid the viewer: the small window plays on";
    EXPECT_TRUE(shown->playerView().pictureInPicture());

    shown->hide();
    EXPECT_FALSE(player().playing) << "the page left the screen";
    EXPECT_FALSE(shown->playerView().pictureInPicture());
}

TEST_F(PictureInPictureTest, ThePageGoingWhileInTheWindowTakesTheWindowAlong)
{
    auto shown = page();
    // The window has no parent widget, so Qt does not delete it along with the page. It has to be
    // gone as soon as the page is destroyed, since no events are run before the check.
    QPointer<PictureInPictureWindow> window(&enter(*shown));
    shown.reset();
    EXPECT_FALSE(window);
}

} // namespace
} // namespace stashwick::test
