// How one grid tile is drawn: the poster in a 3:4 rounded frame with the kind-and-length
// badge, the selection ring drawn inside the edge, and one to three lines of text below.
#pragma once

#include "core/SavedItem.h"

#include <QImage>
#include <QRect>

class QPainter;

namespace stashwick::ItemTile {

// The height of every tile of a column this wide: the poster and room for three lines.
int height(int columnWidth);
QRect posterRect(const QRect &tile);
// The poster cropped to fill a rounded frame, or the placeholder fill.
void paintRoundedPoster(QPainter &painter, const QRect &frame, const QImage &poster, double radius);
void paint(QPainter &painter, const QRect &tile, const SavedItem &item, const QImage &poster, bool isSelected);

} // namespace stashwick::ItemTile
