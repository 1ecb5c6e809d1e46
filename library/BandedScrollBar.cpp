/*
 * Paints the scroll bar in strips: one style option is prepared for the whole bar, and the style
 * then draws the full control once per strip into a small reused image that is copied to the
 * widget. Since each strip gets the same option, the pressed or hovered look agrees from one strip
 * to the next.
 */
#include "library/BandedScrollBar.h"

#include <QCursor>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace stashwick {

namespace {

// Fewer rows than the painter shares out between threads.
constexpr int kBandHeight = 64;

// Any other action, such as none at all, gives SC_None, which the caller takes as "nothing is
// pressed".
QStyle::SubControl pressedPart(QAbstractSlider::SliderAction action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return QStyle::SC_ScrollBarAddLine;
    case QAbstractSlider::SliderSingleStepSub: return QStyle::SC_ScrollBarSubLine;
    case QAbstractSlider::SliderPageStepAdd: return QStyle::SC_ScrollBarAddPage;
    case QAbstractSlider::SliderPageStepSub: return QStyle::SC_ScrollBarSubPage;
    default: return QStyle::SC_None;
    }
}

} // namespace

void BandedScrollBar::setActivePart(QStyleOptionSlider &option) const
{
    const QStyle::SubControl pressed = isSliderDown() ? QStyle::SC_ScrollBarSlider : pressedPart(repeatAction());
    if (pressed != QStyle::SC_None) {
        option.activeSubControls = pressed;
        option.state |= QStyle::State_Sunken;
    } else if (underMouse()) {
        option.activeSubControls =
            style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, mapFromGlobal(QCursor::pos()), this);
    }
}

void BandedScrollBar::paintEvent(QPaintEvent *event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    setActivePart(option);
    QPainter painter(this);
    const qreal ratio = devicePixelRatio();
    const QRect dirty = event->rect();
    QImage band(QSize(width(), kBandHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    band.setDevicePixelRatio(ratio);
    for (int top = dirty.top(); top <= dirty.bottom(); top += kBandHeight) {
        // The image still holds the previous strip, which would show through wherever the style
        // paints translucently.
        band.fill(Qt::transparent);
        QPainter bandPainter(&band);
        // Brings bar row `top` to image row 0: with a dirty area from row 10, the second pass
        // shows rows 74 to 137.
        bandPainter.translate(0, -top);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &bandPainter, this);
        bandPainter.end();
        painter.drawImage(QPoint(0, top), band);
    }
}

} // namespace stashwick
