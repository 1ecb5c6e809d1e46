// The ring a widget that paints itself draws while the keyboard's focus is on it: an outline
// in the accent colour just inside the widget's shape. A click gives a button the focus too,
// but shows no ring; only moving the focus with the keyboard does.
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace stashwick {

bool showsFocusRing(const QWidget &widget);
// Outlines the rounded shape, whose corners have `radius`, in the accent colour, or in the
// text colour over a shape the accent fills.
void paintFocusRing(QPainter &painter, const QRectF &shape, double radius, bool overAccent = false);

} // namespace stashwick
