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
    // For the frames of `file`, whose traits the worker reads before it turns the first.
    explicit FrameWorker(QString file, QObject *parent = nullptr);
    // Waits for the frame being turned, if any: one frame's work.
    ~FrameWorker() override;

    // Notes the frame to turn next, in place of any noted before that has not been started.
    void take(const QVideoFrame &frame);
    // Pictures from now on fit inside `box`, in pixels; with none, at the frames' own size.
    void fitInside(QSize box);

signals:
    // The picture of the latest frame turned, on the thread the worker lives in. Pictures
    // that come while the last one has not been handed over yet replace it.
    void pictureReady(const QImage &picture);

private:
    void turnFrames();
    void handOver();

    const QString m_file;
    // Stops the reading of the traits when the worker goes.
    const CancellationToken m_closing;
    QThreadPool m_thread;
    // Below: shared with the worker's thread.
    QMutex m_mutex;
    QVideoFrame m_next;
    QSize m_box;
    bool m_turning = false;
    QImage m_ready;
    // The worker's thread only.
    PictureTraits m_traits;
    FrameConverter m_converter;
};

} // namespace stashwick
