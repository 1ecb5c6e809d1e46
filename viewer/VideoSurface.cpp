#include "viewer/VideoSurface.h"

#include "views/PosterView.h"

#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

namespace stashwick {

VideoSurface::VideoSurface(QVideoSink *sink, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    setSink(sink);
}

void VideoSurface::setSink(QVideoSink *sink)
{
    if (m_sink)
        disconnect(m_sink, nullptr, this, nullptr);
    m_sink = sink;
    m_frame = QImage();
    if (sink) {
        connect(sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::takeFrame);
        // A paused player sends no new frame: start from the one on show.
        takeFrame(sink->videoFrame());
    }
    update();
}

void VideoSurface::takeFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    m_frame = m_converter.image(frame);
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
