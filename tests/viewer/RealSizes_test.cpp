// Videos of every size a decoder takes, played by the real backend, are drawn whole wherever
// the viewer shows a video: the video page, picture in picture and a carousel's video slide.
// Tiny and odd sides and widths that are no whole number of 16 pixels are where a converter
// working on blocks of pixels leaves columns out or writes past the picture.
#include "core/LibraryStore.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/model/ModelStore.h"
#include "tests/viewer/RealBackend.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/PictureInPicture.h"
#include "viewer/PlayerView.h"
#include "viewer/SlideVideo.h"
#include "viewer/VideoPage.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

class RealVideoSizes : public ViewerTest, public testing::WithParamInterface<QSize> {
protected:
    // Whether the surface's last frame was made for the surface: the whole picture fitted inside
    // it. A short clip on a busy machine shows few of its frames, the first perhaps before the
    // surface had its size.
    static bool showsFittedFrame(const VideoSurface &surface)
    {
        const VideoPicture &frame = surface.lastFrame();
        const QSize fitted = GetParam().scaled(surface.size(), Qt::KeepAspectRatio);
        return !frame.isNull() && std::abs(frame.size().width() - fitted.width()) <= 1 &&
               std::abs(frame.size().height() - fitted.height()) <= 1;
    }

    // The surface's last frame is red up to each corner (a picture of a few pixels comes out of
    // its encoder a duller red).
    static void expectWholeAndRed(const VideoSurface &surface, const char *where)
    {
        SCOPED_TRACE(where);
        const QImage frame = surface.lastFrame().toImage();
        const int right = frame.width() - 1, bottom = frame.height() - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            const QColor seen = frame.pixelColor(corner);
            EXPECT_TRUE(seen.red() > 128 && seen.green() < seen.red() / 2 && seen.blue() < seen.red() / 2)
                << "at " << corner.x() << "," << corner.y() << ": " << seen.name().toStdString();
        }
    }
};

TEST_P(RealVideoSizes, AreDrawnWholeOnThePageInPictureInPictureAndOnASlide)
{
    const QString file = MediaFixtures::redVideo(GetParam());
    const SavedItem item = video("maker");
    seed({item}, file);
    open();
    ViewerContext real = context();
    real.makePlayer = MediaPlayer::factory();
    {
        VideoPage page(real, item, ModelStore::of(*model)->fileURL(item), false, {});
        page.resize(640, 420);
        page.show();
        ASSERT_TRUE(loadsMedia(static_cast<MediaPlayer &>(page.player())));
        const VideoSurface &onPage = *page.playerView().surface();
        ASSERT_TRUE(waitUntil([&] { return showsFittedFrame(onPage); }));
        expectWholeAndRed(onPage, "the video page");

        page.findChild<QToolButton *>("pictureInPictureButton")->click();
        const PictureInPictureWindow *small = page.playerView().pictureInPicture();
        ASSERT_TRUE(small);
        const int carried = small->surface()->frameCount();
        ASSERT_TRUE(
            waitUntil([&] { return small->surface()->frameCount() > carried && showsFittedFrame(*small->surface()); }));
        expectWholeAndRed(*small->surface(), "picture in picture");
    }
    SlideVideo slide(real, file, {});
    slide.resize(480, 360);
    slide.show();
    const VideoSurface &onSlide = *slide.findChild<VideoSurface *>();
    ASSERT_TRUE(waitUntil([&] { return showsFittedFrame(onSlide); }));
    expectWholeAndRed(onSlide, "a carousel's video slide");
}

INSTANTIATE_TEST_SUITE_P(Decoded, RealVideoSizes, testing::ValuesIn(MediaFixtures::awkwardPictureSizes()),
                         testing::PrintToStringParamName());

} // namespace
} // namespace stashwick::test
