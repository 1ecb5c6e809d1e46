// The nine colours every window is drawn with, and the look of a screen's main buttons.
#pragma once

#include <QColor>

namespace stashwick {

namespace Palette {
const QColor &background();
const QColor &surface();
const QColor &text();
const QColor &secondaryText();
const QColor &accent();
const QColor &onAccent();
const QColor &fill();
const QColor &stroke();
const QColor &warning();
} // namespace Palette

// How a primary button is painted in one of its states.
struct PrimaryButtonLook {
    QColor fill;
    QColor label;
    double opacity = 1.0;
};

// A prominent button is a screen's main action (accent fill); a disabled one is dimmed
// whether or not it is pressed.
PrimaryButtonLook primaryButtonLook(bool prominent, bool enabled, bool pressed);

} // namespace stashwick
