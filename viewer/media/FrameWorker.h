// Turns a playing video's frames into pictures on a thread of its own. The backend hands each
// frame over on the GUI thread and holds its stream until the frame has been taken there: a
// frame turned into a picture on that thread held the stream for as long, and a video larger
// than the machine could turn in time sat on its first frame. Here a frame is only noted on the
// GUI thread; the worker turns the latest one noted and skips those that came while it was
// busy, so a player that cannot keep up shows fewer frames and keeps its clock.
#pragma once

#include "viewer/media/FrameConverter.h"

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QThreadPool>
#include <QVideoFrame>

namespace stashwick {

class FrameWorker : public QObject {
    Q_OBJECT

public:
    explicit FrameWorker(QObject *parent = nullptr);
    // Waits for the frame being turned, if any: one frame's work.
    ~FrameWorker() override;

    // Notes the frame to turn next, in place of any noted before that has not been started.
    void take(const QVideoFrame &frame);

signals:
    // The picture of the latest frame turned, on the thread the worker lives in. Pictures
    // that come while the last one has not been handed over yet replace it.
    void pictureReady(const QImage &picture);

private:
    void turnFrames();
    void handOver();

    QThreadPool m_thread;
    // Below: shared with the worker's thread.
    QMutex m_mutex;
    QVideoFrame m_next;
    bool m_turning = false;
    QImage m_ready;
    // The worker's thread only.
    FrameConverter m_converter;
};

} // namespace stashwick
