/*
 * Supplies the window colours and the look of a primary button. Each colour function returns a
 * reference to its own static object, which lasts until the program ends, so a caller may keep the
 * reference. primaryButtonLook() picks a colour pair by `prominent` and an opacity by the other
 * two flags.
 */
#include "views/Palette.h"

namespace stashwick {

namespace Palette {

const QColor &background()
{
    // Built on the first call, so the colour is ready even for another file's static initialiser.
    static const QColor colour(13, 16, 20);
    return colour;
}

const QColor &surface()
{
    static const QColor colour(25, 30, 36);
    return colour;
}

const QColor &text()
{
    static const QColor colour(244, 245, 247);
    return colour;
}

const QColor &secondaryText()
{
    static const QColor colour(162, 175, 184);
    return colour;
}

const QColor &accent()
{
    static const QColor colour(84, 238, 216);
    return colour;
}

const QColor &onAccent()
{
    static const QColor colour(17, 37, 41);
    return colour;
}

const QColor &fill()
{
    static const QColor colour(39, 53, 61);
    return colour;
}

const QColor &stroke()
{
    static const QColor colour(58, 70, 81);
    return colour;
}

const QColor &warning()
{
    static const QColor colour(243, 172, 150);
    return colour;
}

} // namespace Palette

PrimaryButtonLook primaryButtonLook(bool prominent, bool enabled, bool pressed)
{
    constexpr double kDisabledOpacity = 0.45;
    constexpr double kPressedOpacity = 0.75;
    // `enabled` is tested first: a disabled button held down gets 0.45, not 0.75.
    const double opacity = !enabled ? kDisabledOpacity : pressed ? kPressedOpacity : 1.0;
    // The look holds copies of the colours, so changing one leaves the palette as it is.
    if (prominent)
        return {Palette::accent(), Palette::onAccent(), opacity};
    return {Palette::fill(), Palette::text(), opacity};
}

} // namespace stashwick
