// The surface draws each frame fitted inside it and blackens the rest, whatever was there, and
// paints frames in turn: the newest, once for all that came while a paint was due.
#include "tests/support/NoisePictures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/widgets/PaintCounter.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/FakePlayer.h"
#include "viewer/VideoSurface.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QTest>

namespace stashwick::test {
namespace {

class VideoSurfaceFrames : public testing::TestWithParam<QSize> {};

// Frames made for the surface's size, one a pixel short of it on each side (drawn between
// whole pixels), and one scaled until a frame for the size comes.
TEST_P(VideoSurfaceFrames, LeaveNothingOfWhatWasThereBeside)
{
    FakePlayer player(QStringLiteral("video.mp4"));
    VideoSurface surface(&player);
    surface.resize(200, 100);
    QImage frame(GetParam(), QImage::Format_RGB32);
    frame.fill(Qt::red);
    player.showFrame(frame);

    QImage shown(surface.size(), QImage::Format_RGB32);
    shown.fill(Qt::green);
    surface.render(&shown);
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(Qt::red)) << "the frame in the middle";
    EXPECT_EQ(shown.pixelColor(2, 50), QColor(Qt::black)) << "the bar on the left";
    EXPECT_EQ(shown.pixelColor(197, 50), QColor(Qt::black)) << "the bar on the right";
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_NE(shown.pixelColor(x, y), QColor(Qt::green)) << "at " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoSurfaceFrames, testing::Values(QSize(100, 100), QSize(98, 98), QSize(50, 50)),
                         testing::PrintToStringParamName());

// Where the surface is drawn: the window it sits in, a picture it is rendered into, a pixmap
// grabbed from it.
enum class Drawn { InTheWindow, IntoAPicture, IntoAPixmap };

class VideoSurfaceDrawn : public testing::TestWithParam<Drawn> {};

// A frame of colour planes lands as its pixels wherever the surface is drawn: away from the
// window's corner, around a widget on top of it (whose right edge leaves an odd column of the
// frame next), and in a window only inside the widget that holds it, which shows part of it.
TEST_P(VideoSurfaceDrawn, AsTheFramesPixelsWhereTheyShow)
{
    FakePlayer player(QStringLiteral("video.mp4"));
    QWidget window;
    window.resize(200, 120);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    QWidget holder(&window);
    holder.setGeometry(20, 15, 120, 70);
    VideoSurface surface(&player, &holder);
    surface.setGeometry(-9, -5, 170, 96);
    QWidget cover(&surface);
    cover.setGeometry(15, 12, 10, 9);
    cover.setAutoFillBackground(true);
    cover.setPalette(QPalette(Qt::green));
    const VideoPicture frame = noisePlanes(surface.size(), 1);
    player.showFrame(frame);
    const QImage pixels = frame.toImage();

    QImage shown;
    // Where the surface's top left is in `shown`, and the part of `shown` the surface shows in.
    QPoint origin;
    QRect showing;
    switch (GetParam()) {
    case Drawn::InTheWindow: {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        surface.repaint();
        QPaintDevice *const device = window.backingStore()->paintDevice();
        ASSERT_EQ(device->devType(), QInternal::Image);
        shown = static_cast<QImage *>(device)->copy(window.rect());
        origin = surface.mapTo(&window, QPoint());
        showing = holder.geometry();
        break;
    }
    case Drawn::IntoAPicture:
        shown = QImage(surface.size(), QImage::Format_RGB32);
        shown.fill(Qt::white);
        surface.render(&shown);
        showing = surface.rect();
        break;
    case Drawn::IntoAPixmap:
        shown = surface.grab().toImage();
        showing = surface.rect();
        break;
    }
    const QRect covered = cover.geometry().translated(origin);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint at(x, y);
            const QColor expected = !showing.contains(at)  ? QColor(Qt::white)
                                    : covered.contains(at) ? QColor(Qt::green)
                                                           : QColor(pixels.pixel(at - origin));
            ASSERT_EQ(QColor(shown.pixel(at)), expected) << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, VideoSurfaceDrawn,
                         testing::Values(Drawn::InTheWindow, Drawn::IntoAPicture, Drawn::IntoAPixmap));

QImage filled(QColor colour)
{
    QImage frame(200, 100, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// Frames that come one after another, with the window's thread going through what was posted to
// it between them, as it does between two frames of a video, are painted once, the newest; a
// frame after that paint gets a paint of its own.
TEST(VideoSurfacePaints, TheNewestOfTheFramesThatCameWhileAPaintWasDue)
{
    FakePlayer player(QStringLiteral("video.mp4"));
    VideoSurface surface(&player);
    surface.resize(200, 100);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    PaintCounter paints;
    surface.installEventFilter(&paints);
    const auto shows = [&surface](QColor colour) {
        QPaintDevice *const device = surface.backingStore()->paintDevice();
        return device->devType() == QInternal::Image && static_cast<QImage *>(device)->pixelColor(100, 50) == colour;
    };
    player.showFrame(filled(Qt::red));
    ASSERT_TRUE(waitUntil([&] { return paints.count > 0 && shows(Qt::red); }));

    const int before = paints.count;
    for (QColor colour : {Qt::green, Qt::yellow, Qt::cyan, Qt::blue}) {
        player.showFrame(filled(colour));
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return paints.count > before; }));
    EXPECT_TRUE(shows(Qt::blue)) << "the paint draws the newest frame";
    player.showFrame(filled(Qt::magenta));
    ASSERT_TRUE(waitUntil([&] { return shows(Qt::magenta); }));
    EXPECT_EQ(paints.count, before + 2) << "one paint for the four frames, one for the frame after";
}

} // namespace
} // namespace stashwick::test
