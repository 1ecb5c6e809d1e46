// Turns a playing video's frames into pictures on a thread of its own. The backend hands each
// frame over on the GUI thread and holds its stream until the frame has been taken there: a
// frame turned into a picture on that thread held the stream for as long, and a video larger
// than the machine could turn in time sat on its first frame. Here a frame is only noted on the
// GUI thread; the worker turns the latest one noted and skips those that came while it was
// busy, so a player that cannot keep up shows fewer frames and keeps its clock. Nor does it
// turn a frame while the GUI thread has not taken the last picture: that picture would be
// thrown away for it, and the work with it.
#pragma once

#include "viewer/media/FrameConverter.h"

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
    // The picture of the latest frame turned, on the thread the worker lives in.
    void pictureReady(const VideoPicture &picture);

private:
    void turnFrames();
    void handOver();
    // Whether a frame is noted and no picture waits to be handed over; with m_mutex held.
    bool hasWork() const;
    // Whether to start the worker on the frame noted: it is not at it and has work.
    bool startTurning();

    const QString m_file;
    // Stops the reading of the traits when the worker goes.
    const CancellationToken m_closing;
    QThreadPool m_thread;
    // Below: shared with the worker's thread.
    QMutex m_mutex;
    QVideoFrame m_next;
    QSize m_box;
    bool m_turning = false;
    VideoPicture m_ready;
    // The worker's thread only.
    PictureTraits m_traits;
    FrameConverter m_converter;
};

} // namespace stashwick
