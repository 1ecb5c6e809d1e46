// A viewer moved between screens of different scales: its frames follow the scale of the
// screen it is on, without a resize.
#include "tests/support/QtPrinters.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/FakePlayer.h"
#include "viewer/VideoSurface.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

class VideoSurfaceScales : public testing::Test {
protected:
    void SetUp() override
    {
        for (QScreen *screen : QGuiApplication::screens())
            (screen->devicePixelRatio() == 2 ? dense : plain) = screen;
        if (!plain || !dense)
            GTEST_FAIL() << "run with the two screens of two-scales.json (see CMakeLists.txt)";
        surface.resize(320, 180);
        surface.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    }

    // Moves the surface's window to the screen and waits until it is drawn there.
    void moveTo(QScreen *screen)
    {
        surface.windowHandle()->setScreen(screen);
        ASSERT_TRUE(waitUntil([&] { return surface.devicePixelRatio() == screen->devicePixelRatio(); }));
    }

    // The screens at scale 1 and at scale 2.
    QScreen *plain = nullptr;
    QScreen *dense = nullptr;
    FakePlayer player{QStringLiteral("video.mp4")};
    VideoSurface surface{&player};
};

TEST_F(VideoSurfaceScales, FramesAreMadeForTheScaleOfTheScreenShowingThem)
{
    moveTo(plain);
    ASSERT_TRUE(waitUntil([&] { return player.framesWithin == QSize(320, 180); }))
        << "at scale 1: " << testing::PrintToString(player.framesWithin);
    moveTo(dense);
    EXPECT_TRUE(waitUntil([&] { return player.framesWithin == QSize(640, 360); }))
        << "at scale 2, the same size in twice the pixels each way: " << testing::PrintToString(player.framesWithin);
    moveTo(plain);
    EXPECT_TRUE(waitUntil([&] { return player.framesWithin == QSize(320, 180); }))
        << "back at scale 1: " << testing::PrintToString(player.framesWithin);
}

} // namespace
} // namespace stashwick::test
