// Draws a player's frames, fitted inside the widget on black. Child widgets (the subtitle
// line) sit on top of it like on any other widget.
#pragma once

#include "viewer/FrameConverter.h"

#include <QImage>
#include <QPointer>
#include <QVideoSink>
#include <QWidget>

class QVideoFrame;

namespace stashwick {

class VideoSurface : public QWidget {
    Q_OBJECT

public:
    explicit VideoSurface(QVideoSink *sink, QWidget *parent = nullptr);

    // Draws the frames of `sink` from now on; with none, the picture goes black.
    void setSink(QVideoSink *sink);

    // Frames drawn so far.
    int frameCount() const { return m_frames; }
    const QImage &lastFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeFrame(const QVideoFrame &frame);

    QPointer<QVideoSink> m_sink;
    FrameConverter m_converter;
    QImage m_frame;
    int m_frames = 0;
};

} // namespace stashwick
