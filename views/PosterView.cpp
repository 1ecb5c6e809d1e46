/*
 * Draws one local image scaled into a widget, or a plain fill without one. setPath() loads the
 * image, and paintEvent() hands it to paint(), which asks placement() for the target rectangle.
 */
#include "views/PosterView.h"

#include "views/Palette.h"

#include <QImageReader>
#include <QPainter>

namespace stashwick {

PosterView::PosterView(bool fills, QWidget *parent) : QWidget(parent), m_fills(fills) {}

void PosterView::setPath(const std::optional<QString> &path)
{
    // Cleared first, so without a path the image stays null, which paint() takes as the sign for
    // the placeholder.
    m_image = QImage();
    if (path) {
        QImageReader reader(*path);
        reader.setAutoTransform(true);
        m_image = reader.read();
    }
    update();
}

QRectF PosterView::placement(const QSizeF &imageSize, const QRectF &bounds, bool fills)
{
    if (imageSize.isEmpty())
        return bounds;
    // A 200x100 image in 100x100 bounds stays 200x100 when filling, with 50 overhanging left and
    // right, and becomes 100x50 when fitting.
    const QSizeF scaled = imageSize.scaled(bounds.size(), fills ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(bounds.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

void PosterView::paint(QPainter &painter, const QRect &bounds, const QImage &image, bool fills)
{
    if (image.isNull()) {
        painter.fillRect(bounds, Palette::fill());
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cuts off the overhang of a filling image. The clip stays set on the painter, so a caller
    // that draws on must save and restore it.
    painter.setClipRect(bounds);
    painter.drawImage(placement(image.size(), bounds, fills), image);
}

void PosterView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_image, m_fills);
}

} // namespace stashwick
