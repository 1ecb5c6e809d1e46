// The surface draws each frame fitted inside it and blackens the rest, whatever was there.
#include "tests/support/QtPrinters.h"
#include "tests/viewer/FakePlayer.h"
#include "viewer/VideoSurface.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace stashwick::test
