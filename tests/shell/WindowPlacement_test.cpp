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

} // namespace
} // namespace stashwick
