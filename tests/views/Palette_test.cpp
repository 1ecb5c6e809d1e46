/*
 * Pins the palette to exact hex values, then checks how a button's colours and opacity follow from
 * its state, and how its height answers to the length of its label. The look comes from the free
 * function primaryButtonLook, so the state table needs no widget and no painting. Real buttons are
 * built just for the height and the size policy.
 */
#include "views/Palette.h"
#include "views/PrimaryButton.h"

#include <gtest/gtest.h>

namespace stashwick {
namespace {

TEST(Palette, EachColourIsItsOpaqueHexValue)
{
    const struct {
        const char *name;
        const QColor &colour;
        const char *hex;
    } cases[] = {
        {"background", Palette::background(), "#0d1014"},
        {"surface", Palette::surface(), "#191e24"},
        {"text", Palette::text(), "#f4f5f7"},
        {"secondaryText", Palette::secondaryText(), "#a2afb8"},
        {"accent", Palette::accent(), "#54eed8"},
        {"onAccent", Palette::onAccent(), "#112529"},
        {"fill", Palette::fill(), "#27353d"},
        {"stroke", Palette::stroke(), "#3a4651"},
        {"warning", Palette::warning(), "#f3ac96"},
    };
    for (const auto &test : cases) {
        // HexRgb leaves the alpha out of the name, so opacity needs its own check. The spec
        // matters as well: QColor's equality compares it, so the same shade held as HSV would not
        // equal its RGB twin.
        EXPECT_EQ(test.colour.name(QColor::HexRgb), QLatin1String(test.hex)) << test.name;
        EXPECT_EQ(test.colour.alpha(), 255) << test.name;
        EXPECT_EQ(test.colour.spec(), QColor::Rgb) << test.name;
    }
}

TEST(PrimaryButtonLook, FillLabelAndOpacityFollowTheState)
{
    // Prominence picks the two colours, while enabled and pressed pick the opacity. Disabled wins
    // over pressed: the row true, false, true expects 0.45 and not 0.75.
    const struct {
        bool prominent, enabled, pressed;
        QColor fill, label;
        double opacity;
    } cases[] = {
        {true, true, false, Palette::accent(), Palette::onAccent(), 1.0},
        {true, true, true, Palette::accent(), Palette::onAccent(), 0.75},
        {true, false, true, Palette::accent(), Palette::onAccent(), 0.45},
        {false, false, false, Palette::fill(), Palette::text(), 0.45},
        {false, true, true, Palette::fill(), Palette::text(), 0.75},
        {false, true, false, Palette::fill(), Palette::text(), 1.0},
    };
    for (const auto &test : cases) {
        const auto look = primaryButtonLook(test.prominent, test.enabled, test.pressed);
        // A failure prints the three flags run together, such as truefalsetrue for a prominent,
        // disabled, pressed button.
        const auto label = testing::Message() << test.prominent << test.enabled << test.pressed;
        EXPECT_EQ(look.fill, test.fill) << label;
        EXPECT_EQ(look.label, test.label) << label;
        EXPECT_DOUBLE_EQ(look.opacity, test.opacity) << label;
    }
}

TEST(PrimaryButton, ShortLabelKeepsTheMinimumHeightAndALongOneGrows)
{
    const PrimaryButton shortButton(QStringLiteral("Continue"), true);
    EXPECT_EQ(shortButton.heightForWidth(300), PrimaryButton::kMinimumHeight);
    const PrimaryButton longButton(QStringLiteral("Save this link and every other link that follows it in the "
                                                  "clipboard, again and again, until nothing is left"),
                                   false);
    EXPECT_GT(longButton.heightForWidth(200), PrimaryButton::kMinimumHeight);
    EXPECT_EQ(longButton.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

} // namespace
} // namespace stashwick
