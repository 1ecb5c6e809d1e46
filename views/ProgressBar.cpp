/*
 * Shows progress in one of two ways. Without a fraction a child QProgressBar covers the widget and
 * paintEvent draws nothing; with one the child is hidden and the capsule is painted here. The
 * painted width comes from m_shown, which the slide animation moves towards the fraction last set.
 */
#include "views/ProgressBar.h"

#include "views/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace stashwick {

namespace {

QPainterPath capsule(const QRectF &bounds)
{
    QPainterPath path;
    path.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    return path;
}

} // namespace

ProgressBar::ProgressBar(QWidget *parent)
    : QWidget(parent), m_running(new QProgressBar(this)), m_slide(new QVariantAnimation(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty range is how QProgressBar is told to show a busy indicator.
    m_running->setRange(0, 0);
    m_running->setTextVisible(false);
    QPalette tint = m_running->palette();
    tint.setColor(QPalette::Highlight, Palette::accent());
    tint.setColor(QPalette::Base, Palette::surface());
    tint.setColor(QPalette::Window, Palette::surface());
    m_running->setPalette(tint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_running);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::Linear);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        update();
    });
    setAccessibleName(QStringLiteral("Progress"));
}

void ProgressBar::setFraction(std::optional<double> fraction)
{
    const bool wasRunning = isIndeterminate();
    m_fraction = fraction;
    m_running->setVisible(!fraction);
    if (!fraction)
        return;
    const double target = std::clamp(*fraction, 0.0, 1.0);
    m_slide->stop();
    // Coming from the running indicator there is no earlier fill to slide from, so the bar starts
    // at its target.
    if (wasRunning) {
        m_shown = target;
    } else {
        // m_shown is where the bar stands, even partway through a slide: stopped at 0.3 on the way
        // to 0.5, it goes on from 0.3 to a new 0.6.
        m_slide->setStartValue(m_shown);
        m_slide->setEndValue(target);
        m_slide->start();
    }
    setAccessibleDescription(QString::number(std::lround(target * 100)) + QLatin1Char('%'));
    update();
}

int ProgressBar::filledWidth(double fraction, int width)
{
    // Written as a negation so that NaN, which compares false, also gives no width.
    if (!(fraction > 0))
        return 0;
    // A fraction of 0.25 over 200 pixels fills 50; 1.4 fills all 200.
    return static_cast<int>(std::lround(std::min(fraction, 1.0) * width));
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    if (isIndeterminate())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - kHeight) / 2.0, width(), kHeight);
    painter.fillPath(capsule(track), Palette::surface());
    // The bar often sits on a surface of the track's own colour: its edge keeps it in sight.
    painter.strokePath(capsule(track.adjusted(0.5, 0.5, -0.5, -0.5)), QPen(Palette::stroke(), 1));
    const int filled = filledWidth(m_shown, width());
    if (filled > 0)
        painter.fillPath(capsule(QRectF(track.topLeft(), QSizeF(filled, kHeight))), Palette::accent());
}

} // namespace stashwick
