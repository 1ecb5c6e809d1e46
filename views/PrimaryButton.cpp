/*
 * Draws a capsule button whose height follows its wrapped label. labelBounds measures the text
 * with the same flags and horizontal padding that paintEvent draws it with, so the height a layout
 * gets from heightForWidth fits the lines painted later. Change one and the other must follow.
 */
#include "views/PrimaryButton.h"

#include "views/FocusRing.h"
#include "views/Palette.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace stashwick {

namespace {

constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

} // namespace

PrimaryButton::PrimaryButton(const QString &text, bool prominent, QWidget *parent)
    : QAbstractButton(parent), m_prominent(prominent)
{
    setText(text);
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    setFont(semibold);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setCursor(Qt::PointingHandCursor);
}

QRect PrimaryButton::labelBounds(int width) const
{
    // A width under the padding still leaves one pixel to wrap in, never a negative width.
    const int textWidth = std::max(1, width - 2 * kHorizontalPadding);
    return fontMetrics().boundingRect(QRect(0, 0, textWidth, 10000), kTextFlags, text());
}

int PrimaryButton::heightForWidth(int width) const
{
    // A 20 pixel label gives 40, raised to 56; a 50 pixel one gives 70.
    return std::max(kMinimumHeight, labelBounds(width).height() + 2 * kVerticalPadding);
}

QSize PrimaryButton::sizeHint() const
{
    const int width = fontMetrics().horizontalAdvance(text()) + 2 * kHorizontalPadding;
    return {width, heightForWidth(width)};
}

QSize PrimaryButton::minimumSizeHint() const
{
    return {2 * kHorizontalPadding, kMinimumHeight};
}

void PrimaryButton::paintEvent(QPaintEvent *)
{
    const PrimaryButtonLook look = primaryButtonLook(m_prominent, isEnabled(), isDown());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    QPainterPath capsule;
    // Half a pixel in on each side keeps the antialiased edge inside the widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bounds.height() / 2;
    capsule.addRoundedRect(bounds, radius, radius);
    painter.fillPath(capsule, look.fill);
    if (showsFocusRing(*this)) {
        // The ring is drawn at full strength whatever the look's opacity, which then returns for
        // the label.
        painter.setOpacity(1.0);
        paintFocusRing(painter, bounds, radius, m_prominent);
        painter.setOpacity(look.opacity);
    }
    painter.setPen(look.label);
    painter.drawText(rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding),
                     kTextFlags, text());
}

} // namespace stashwick
