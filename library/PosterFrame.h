// A grid tile's poster in its rounded frame, with the ring inside the frame's edge. Filling
// and stroking antialiased rounded paths cost more than the rest of a tile together, so the
// frame's shape and its two rings are drawn once for each frame size and kept; a tile then
// only crops its poster to the frame and takes the shape's corners off it.
#pragma once

#include <QImage>
#include <QRect>

class QPainter;

namespace stashwick::PosterFrame {

// The poster cropped to fill the frame (or the placeholder fill when it is null) and the
// ring: 1 wide in the stroke colour, or 3 wide in the accent colour when selected.
// `ratio` is the device pixel ratio the painter draws at.
void paint(QPainter &painter, const QRect &frame, const QImage &poster, bool isSelected, qreal ratio);

// The poster scaled to cover `size` device pixels and centred, as premultiplied ARGB.
QImage cover(const QImage &poster, const QSize &size);

} // namespace stashwick::PosterFrame
