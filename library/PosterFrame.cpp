/*
 * Draws a tile from prepared images rather than from paths. paint() gets the frame's images from
 * art(), which makes them on first use and keeps them under a key of size, ratio and colours.
 * cover() then brings the poster to the same device pixels, clipToShape() thins its corners by the
 * shape's alpha, and the ring goes on last. The images sit in one static cache without a lock, so
 * painting has to stay on one thread.
 */
#include "library/PosterFrame.h"

#include "library/LibraryStyle.h"
#include "views/Palette.h"
#include "views/PosterView.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace stashwick::PosterFrame {

namespace {

// A window resize passes through many column widths; only the latest few are kept.
constexpr int kKeptSizes = 8;

struct Art {
    QImage shape;       // white, its alpha the frame's coverage
    QImage placeholder; // the frame in the placeholder fill
    QImage rings[2];    // unselected, selected
};

// Sized in device pixels but drawn on in logical ones: a 100 by 60 frame at ratio 1.5 gives 150 by
// 90 pixels. The fill is needed because a new QImage starts with uninitialised pixels.
QImage blank(const QSize &frame, qreal ratio)
{
    QImage image((QSizeF(frame) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

QImage filledShape(const QSize &frame, qreal ratio, const QColor &colour)
{
    QImage image = blank(frame, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(QPointF(), QSizeF(frame)), LibraryStyle::kTileRadius, LibraryStyle::kTileRadius);
    painter.fillPath(rounded, colour);
    return image;
}

// Both rings lie inside the edge, so selecting never changes the tile's size.
QImage ring(const QSize &frame, qreal ratio, bool isSelected)
{
    QImage image = blank(frame, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = isSelected ? 3 : 1;
    QColor colour = isSelected ? Palette::accent() : Palette::stroke();
    if (!isSelected)
        colour.setAlphaF(0.6);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width));
    // A pen straddles its path, so the path moves in by half the width: at width 3 it runs 1.5
    // inside the edge and the stroke covers 0 to 3. The radius shrinks by the same 1.5, which
    // keeps the outer curve on the frame's.
    const QRectF inner = QRectF(QPointF(), QSizeF(frame)).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    const double radius = LibraryStyle::kTileRadius - width / 2;
    painter.drawRoundedRect(inner, radius, radius);
    return image;
}

const Art &art(const QSize &frame, qreal ratio)
{
    // The colours are part of the key: the appearance may change while the program runs.
    const QString key = QStringLiteral("%1x%2@%3/%4/%5/%6")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(ratio)
                            .arg(Palette::fill().rgba())
                            .arg(Palette::stroke().rgba())
                            .arg(Palette::accent().rgba());
    static QCache<QString, Art> kept(kKeptSizes);
    if (const Art *found = kept.object(key))
        return *found;
    auto *made = new Art{filledShape(frame, ratio, Qt::white),
                         filledShape(frame, ratio, Palette::fill()),
                         {ring(frame, ratio, false), ring(frame, ratio, true)}};
    // Each entry costs 1, so a ninth set pushes out the least recently used. The cache owns the
    // set; the returned reference holds only until a later call evicts it.
    kept.insert(key, made);
    return *made;
}

// Premultiplied colour must shrink with its alpha, so all four channels take the same factor: at
// alpha 128 a channel of 200 becomes 200 * 128 / 255 = 100.
QRgb scaledBy(QRgb pixel, uint alpha)
{
    return qRgba(qRed(pixel) * alpha / 255, qGreen(pixel) * alpha / 255, qBlue(pixel) * alpha / 255,
                 qAlpha(pixel) * alpha / 255);
}

// Takes off what lies outside the shape: the corners, and the soft edge of their curve.
void clipToShape(QImage &picture, const QImage &shape)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(picture.scanLine(y));
        const auto *coverage = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const uint alpha = qAlpha(coverage[x]);
            if (alpha != 255)
                pixels[x] = scaledBy(pixels[x], alpha);
        }
    }
}

} // namespace

QImage cover(const QImage &poster, const QSize &size)
{
    const QRectF placed = PosterView::placement(QSizeF(poster.size()), QRectF(QPointF(), QSizeF(size)), true);
    // A poster decoded for this frame needs no scaling, only the crop.
    if (std::abs(placed.width() - poster.width()) < 0.5 && std::abs(placed.height() - poster.height()) < 0.5) {
        // A 320 by 180 poster centred over a 180 by 180 frame lies at x = -70, so the crop starts
        // 70 pixels in.
        const QPoint offset(int(std::lround(-placed.x())), int(std::lround(-placed.y())));
        return poster.copy(QRect(offset, size)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, poster);
    return scaled;
}

void paint(QPainter &painter, const QRect &frame, const QImage &poster, bool isSelected, qreal ratio)
{
    const Art &pieces = art(frame.size(), ratio);
    if (poster.isNull()) {
        painter.drawImage(frame.topLeft(), pieces.placeholder);
    } else {
        QImage picture = cover(poster, pieces.shape.size());
        clipToShape(picture, pieces.shape);
        // Set only after the crop and the clipping, which count device pixels; the painter needs
        // it to draw the picture at the frame's logical size.
        picture.setDevicePixelRatio(ratio);
        painter.drawImage(frame.topLeft(), picture);
    }
    painter.drawImage(frame.topLeft(), pieces.rings[isSelected ? 1 : 0]);
}

} // namespace stashwick::PosterFrame
