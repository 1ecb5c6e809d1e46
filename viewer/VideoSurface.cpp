#include "viewer/VideoSurface.h"

#include "viewer/Player.h"
#include "views/PosterView.h"

#include <QPainter>

namespace stashwick {

VideoSurface::VideoSurface(Player *player, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    setPlayer(player);
}

void VideoSurface::setPlayer(Player *player)
{
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    m_frame = QImage();
    if (player && player->hasPicture()) {
        connect(player, &Player::frameShown, this, &VideoSurface::takeFrame);
        // A paused player sends no new frame: start from the one on show.
        takeFrame(player->currentFrame());
    }
    update();
}

void VideoSurface::takeFrame(const QImage &frame)
{
    if (frame.isNull())
        return;
    m_frame = frame;
    ++m_frames;
    update();
}

void VideoSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_frame.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(PosterView::placement(m_frame.size(), rect(), false), m_frame);
    }
}

} // namespace stashwick
