#include "viewer/VideoSurface.h"

#include "viewer/Player.h"
#include "views/PosterView.h"

#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace stashwick {

VideoSurface::VideoSurface(Player *player, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    m_clock.start();
    m_nextPaint.setSingleShot(true);
    connect(&m_nextPaint, &QTimer::timeout, this, [this] {
        m_paintDue = true;
        update();
    });
    setPlayer(player);
}

void VideoSurface::setPlayer(Player *player)
{
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    m_frame = VideoPicture();
    m_still = QImage();
    if (player && player->hasPicture()) {
        connect(player, &Player::frameShown, this, &VideoSurface::takeFrame);
        // A paused player sends no new frame: start from the one on show.
        takeFrame(player->currentFrame());
        askForFramesToFit();
    }
    update();
}

QSize VideoSurface::boxInPixels() const
{
    return size() * devicePixelRatio();
}

void VideoSurface::askForFramesToFit()
{
    m_askedFor = boxInPixels();
    if (m_player && m_player->hasPicture())
        m_player->showFramesWithin(m_askedFor);
}

void VideoSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    askForFramesToFit();
}

void VideoSurface::showStill(const QImage &still)
{
    if (!m_frame.isNull())
        return;
    m_still = still;
    update();
}

QSize VideoSurface::pictureSize() const
{
    return m_frame.isNull() ? m_still.size() : m_frame.size();
}

void VideoSurface::takeFrame(const VideoPicture &frame)
{
    if (frame.isNull())
        return;
    m_frame = frame;
    m_still = QImage();
    ++m_frames;
    paintInTurn();
}

void VideoSurface::paintInTurn()
{
    if (m_paintDue || m_nextPaint.isActive())
        return;
    m_nextPaint.start(int(m_pacing.waitFrom(m_clock.nsecsElapsed(), refreshNanoseconds())));
}

qint64 VideoSurface::refreshNanoseconds() const
{
    constexpr double kUsualHertz = 60;
    const QScreen *const on = screen();
    const double hertz = on && on->refreshRate() >= 1 ? on->refreshRate() : kUsualHertz;
    return std::llround(1e9 / hertz);
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    m_paintDue = false;
    m_pacing.painted(m_clock.nsecsElapsed(), refreshNanoseconds());
    // A window moved to a screen of another scale is drawn anew at that scale, without a resize:
    // the frames come for it from here on.
    if (boxInPixels() != m_askedFor)
        askForFramesToFit();
    QPainter painter(this);
    if (m_frame.isNull()) {
        painter.fillRect(rect(), Qt::black);
        if (!m_still.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(PosterView::placement(m_still.size(), rect(), false), m_still);
        }
        return;
    }
    const QRectF fitted = PosterView::placement(m_frame.size(), rect(), false);
    const QSizeF drawn = QSizeF(m_frame.size()) / devicePixelRatio();
    // A frame made for this size, give or take the rounding of its sides, is copied pixel for
    // pixel; one made for the size before a resize is scaled until the next comes.
    const bool madeForThisSize =
        qAbs(fitted.width() - drawn.width()) <= 2 && qAbs(fitted.height() - drawn.height()) <= 2;
    const QRectF picture =
        madeForThisSize ? QRectF(fitted.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn) : fitted;
    // Only the bars beside the picture are blackened: the picture covers the rest, and filling
    // it first would write every pixel of a frame twice.
    const QRect covered(QPoint(int(std::ceil(picture.left())), int(std::ceil(picture.top()))),
                        QPoint(int(std::floor(picture.right())) - 1, int(std::floor(picture.bottom())) - 1));
    // A picture that fills the surface leaves none: the painter would still walk the clip.
    if (const QRegion bars = QRegion(rect()).subtracted(QRegion(covered)); !bars.isEmpty()) {
        painter.setClipRegion(bars);
        painter.fillRect(rect(), Qt::black);
        painter.setClipping(false);
    }
    if (madeForThisSize && drawStraight(painter, picture.topLeft()))
        return;
    if (!madeForThisSize)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(picture, m_frame.toImage());
}

bool VideoSurface::drawStraight(QPainter &painter, QPointF topLeft) const
{
    // The window's pixels as a rule; a picture or a pixmap where the widget is grabbed.
    QPaintEngine *const engine = painter.paintEngine();
    QPaintDevice *const device = engine ? engine->paintDevice() : nullptr;
    if (!m_frame.hasPlanes() || !device || device->devType() != QInternal::Image)
        return false;
    const QTransform toDevice = painter.deviceTransform();
    const QRectF placed = toDevice.mapRect(QRectF(topLeft, QSizeF(m_frame.size()) / devicePixelRatio()));
    if (toDevice.type() > QTransform::TxScale || qAbs(placed.width() - m_frame.size().width()) > 0.5 ||
        qAbs(placed.height() - m_frame.size().height()) > 0.5)
        return false;
    auto &pixels = *static_cast<QImage *>(device);
    // The region the painter may paint in, in the device's pixels: this widget's part of the
    // update, less the widgets on top of it that paint themselves whole.
    const QRegion clip = engine->systemClip();
    return m_frame.drawInto(pixels, placed.topLeft().toPoint(), clip.isEmpty() ? QRegion(pixels.rect()) : clip);
}

} // namespace stashwick
