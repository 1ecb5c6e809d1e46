/*
 * Decides whether a self-painted widget shows a focus ring, and draws it.
 */
#include "views/FocusRing.h"

#include "views/Palette.h"

#include <QPainter>
#include <QWidget>

namespace stashwick {

namespace {

constexpr double kRingWidth = 2;

} // namespace

bool showsFocusRing(const QWidget &widget)
{
    // Qt sets this attribute on the top-level window, not on the widget itself.
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QRectF &shape, double radius, bool overAccent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(overAccent ? Palette::text() : Palette::accent(), kRingWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half of its width, 1, comes off each side and the radius: a
    // radius of 8 is drawn as 7.
    const double inset = kRingWidth / 2;
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.restore();
}

} // namespace stashwick
