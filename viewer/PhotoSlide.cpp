/*
 * Decodes the photo once, in the constructor, so a repaint only scales it to the widget's current
 * size.
 */
#include "viewer/PhotoSlide.h"

#include "views/PosterView.h"

#include <QImageReader>
#include <QPainter>

namespace stashwick {

PhotoSlide::PhotoSlide(const QString &path, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("photoSlide"));
    QImageReader reader(path);
    // Applies the orientation stored in the file, so the image's size already has its sides as
    // shown.
    reader.setAutoTransform(true);
    m_image = reader.read();
}

void PhotoSlide::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PosterView::placement(m_image.size(), rect(), false), m_image);
}

} // namespace stashwick
