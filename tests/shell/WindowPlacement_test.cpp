/*
 * Tables of free areas, sizes and expected corners pin down where a window frame and the tray
 * panel are placed. Each result is compared with its exact corner and, where the height fits, the
 * whole rectangle must also lie in the free area. That second check would expose an expected
 * corner that was itself wrong.
 */
#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

namespace stashwick {
namespace {

// A 1280 x 1000 screen whose top 32 pixels a panel keeps, and a second one to its right.
const QRect kArea(0, 32, 1280, 968);
const QRect kRightArea(1280, 0, 1920, 1080);

TEST(FramePlacement, KeepsAWindowPlacedOnTheScreenAndCentresAnyOther)
{
    struct Case {
        const char *name;
        QRect area;
        QRect frame;
        bool placedBefore;
        QPoint expected;
    };
    // Centring adds half the spare room to the area's corner: (1280 - 540) / 2 = 370 and 32 + (968
    // - 520) / 2 = 256. A window at y 519 would end at 1039, past 1000, so it is centred too. For
    // a height of 1200 the sum gives -84, and the area's top, 32, is used instead.
    const Case cases[] = {
        {"never placed: centred", kArea, {0, 0, 540, 520}, false, {370, 256}},
        {"placed and on the screen: stays", kArea, {100, 100, 540, 520}, true, {100, 100}},
        {"placed, its bottom below the screen", kArea, {700, 519, 540, 520}, true, {370, 256}},
        {"placed, its top under the panel", kArea, {100, 10, 540, 520}, true, {370, 256}},
        {"placed on another screen", kArea, {1500, 100, 540, 520}, true, {370, 256}},
        {"taller than the screen: its top shows", kArea, {0, 0, 540, 1200}, false, {370, 32}},
        {"a screen that does not start at zero", kRightArea, {0, 0, 540, 520}, false, {1970, 280}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint corner = framePlacement(c.area, c.frame, c.placedBefore);
        EXPECT_EQ(corner, c.expected);
        if (c.frame.height() <= c.area.height()) {
            EXPECT_TRUE(c.area.contains(QRect(corner, c.frame.size())));
        }
    }
}

// The panel opens from the tray icon away from the bar that holds it, whichever edge that
// is, and lies whole in the free area for the size it has now: the idle card's, or the taller
// save card's when it grows.
TEST(PanelPlacement, OpensFromTheIconAwayFromItsBarAndStaysWhole)
{
    // Where a bar reserves no room, the free area equals this rectangle and the panel must end at
    // the icon instead: 976 - 450 = 526.
    const QRect screen(0, 0, 1280, 1000);
    const QSize idle(340, 206);
    const QSize grown(340, 450);
    struct Case {
        const char *name;
        QRect anchor;
        QRect area;
        QSize panel;
        QPoint expected;
    };
    // Under a top bar the panel is centred on the icon: QRect puts the centre of 600 to 623 at
    // 611, and 611 - 170 = 441. Near the right edge, 1268 - 170 = 1098 is cut to 1280 - 340 = 940.
    // Beside a side bar the tops line up, unless the panel would run out: 960 + 450 passes 1000,
    // so it moves up to 550.
    const Case cases[] = {
        {"bar at the top, icon at the right", {1256, 4, 24, 24}, {0, 32, 1280, 968}, idle, {940, 32}},
        {"bar at the top, a click in it", {1268, 15, 1, 1}, {0, 30, 1280, 970}, idle, {940, 30}},
        {"bar at the bottom, a click in it", {1268, 985, 1, 1}, {0, 0, 1280, 970}, idle, {940, 764}},
        {"bar at the bottom, grown", {1268, 985, 1, 1}, {0, 0, 1280, 970}, grown, {940, 520}},
        {"bar at the bottom, not kept free", {1256, 976, 24, 24}, screen, grown, {940, 526}},
        {"bar at the left", {4, 600, 24, 24}, {32, 0, 1248, 1000}, idle, {32, 600}},
        {"bar at the left, icon near the bottom", {4, 960, 24, 24}, {32, 0, 1248, 1000}, grown, {32, 550}},
        {"bar at the right", {1256, 300, 24, 24}, {0, 0, 1248, 1000}, idle, {908, 300}},
        {"icon in the middle of a top bar", {600, 4, 24, 24}, {0, 32, 1280, 968}, idle, {441, 32}},
        {"taller than the screen: its top shows", {1268, 985, 1, 1}, {0, 0, 1280, 970}, {340, 1200}, {940, 0}},
        {"a second screen", {3176, 4, 24, 24}, {1280, 32, 1920, 1048}, idle, {2860, 32}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case's area starts this far right; the area beside a left bar starts at 32
        // and still belongs to the first screen.
        const QRect whole = c.area.left() >= 1280 ? QRect(1280, 0, 1920, 1080) : screen;
        const QPoint corner = panelPlacement(c.anchor, whole, c.area, c.panel);
        EXPECT_EQ(corner, c.expected);
        if (c.panel.height() <= c.area.height()) {
            EXPECT_TRUE(c.area.contains(QRect(corner, c.panel))) << "whole in the free area";
        }
    }
}

} // namespace
} // namespace stashwick
