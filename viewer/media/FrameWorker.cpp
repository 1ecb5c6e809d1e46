/*
 * Passes frames and pictures between two threads through one slot each way, both guarded by
 * m_mutex. take() fills m_next, turnFrames() turns it into m_ready, and handOver(), queued to this
 * object's thread, empties that and restarts the loop if a frame is waiting.
 */
#include "viewer/media/FrameWorker.h"

#include <QMutexLocker>

namespace stashwick {

FrameWorker::FrameWorker(QString file, QObject *parent) : QObject(parent), m_file(std::move(file))
{
    // With one thread tasks run in order, so m_traits is written before turnFrames() reads it,
    // without a lock.
    m_thread.setMaxThreadCount(1);
    // Read while the backend opens the file; the first frame waits for it on the one thread.
    m_thread.start([this] { m_traits = pictureTraits(m_file, m_closing); });
}

FrameWorker::~FrameWorker()
{
    {
        QMutexLocker lock(&m_mutex);
        // Lets a running loop end after its current frame instead of starting another.
        m_next = QVideoFrame();
    }
    m_closing.cancel();
    m_thread.waitForDone();
}

void FrameWorker::take(const QVideoFrame &frame)
{
    QMutexLocker lock(&m_mutex);
    m_next = frame;
    if (!startTurning())
        return;
    lock.unlock();
    m_thread.start([this] { turnFrames(); });
}

bool FrameWorker::hasWork() const
{
    return m_next.isValid() && m_ready.isNull();
}

bool FrameWorker::startTurning()
{
    if (m_turning || !hasWork())
        return false;
    m_turning = true;
    return true;
}

void FrameWorker::fitInside(QSize box)
{
    QMutexLocker lock(&m_mutex);
    m_box = box;
}

void FrameWorker::turnFrames()
{
    for (;;) {
        QMutexLocker lock(&m_mutex);
        if (!hasWork()) {
            // Cleared under the lock that found no work, so a later take() starts a new loop.
            m_turning = false;
            return;
        }
        const QVideoFrame frame = std::exchange(m_next, QVideoFrame());
        const QSize box = m_box;
        lock.unlock();
        VideoPicture picture = m_converter.picture(frame, box, m_traits);
        if (picture.isNull())
            continue;
        lock.relock();
        m_ready = std::move(picture);
        lock.unlock();
        QMetaObject::invokeMethod(this, &FrameWorker::handOver, Qt::QueuedConnection);
    }
}

void FrameWorker::handOver()
{
    QMutexLocker lock(&m_mutex);
    // Must come before startTurning(), since hasWork() is false while m_ready is filled.
    const VideoPicture picture = std::exchange(m_ready, VideoPicture());
    // The frames that came meanwhile waited for this picture to be taken: the latest is next.
    const bool turn = startTurning();
    lock.unlock();
    if (turn)
        m_thread.start([this] { turnFrames(); });
    if (!picture.isNull())
        emit pictureReady(picture);
}

} // namespace stashwick
