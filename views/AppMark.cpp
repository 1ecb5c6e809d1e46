/*
 * Draws the mark from paths measured as shares of its side, so one drawing serves both the icon's
 * sizes and the on-screen label. It paints on pixmaps, which need a running QGuiApplication.
 */
#include "views/AppMark.h"

#include "views/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace stashwick {

namespace {

constexpr double kCornerShare = 0.22;

// With a side of 100 the shape spans 32 to 68 across and 22 to 80 down, and the notch in its lower
// edge rises to 66 at the middle.
QPainterPath bookmark(double side)
{
    const double left = side * 0.32;
    const double right = side * 0.68;
    const double top = side * 0.22;
    const double bottom = side * 0.80;
    QPainterPath path;
    path.moveTo(left, top);
    path.lineTo(right, top);
    path.lineTo(right, bottom);
    path.lineTo(side / 2, bottom - side * 0.14);
    path.lineTo(left, bottom);
    path.closeSubpath();
    return path;
}

} // namespace

QPixmap appMarkPixmap(int size, qreal devicePixelRatio)
{
    // Allocated in device pixels but painted in logical ones: size 64 at ratio 2 gives 128 by 128
    // pixels, still drawn from 0 to 64. The ratio has to be set before the painter starts.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, and the corners outside the rounded square have to stay
    // clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = size * kCornerShare;
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.fillPath(square, Palette::surface());
    painter.fillPath(bookmark(size), Palette::accent());
    return pixmap;
}

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(appMarkPixmap(size));
    return icon;
}

AppMark::AppMark(int size, QWidget *parent) : QLabel(parent)
{
    setPixmap(appMarkPixmap(size, devicePixelRatioF()));
    setFixedSize(size, size);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace stashwick
