#include "viewer/media/FrameWorker.h"

#include <QMutexLocker>

namespace stashwick {

FrameWorker::FrameWorker(QString file, QObject *parent) : QObject(parent), m_file(std::move(file))
{
    m_thread.setMaxThreadCount(1);
    // Read while the backend opens the file; the first frame waits for it on the one thread.
    m_thread.start([this] { m_traits = pictureTraits(m_file, m_closing); });
}

FrameWorker::~FrameWorker()
{
    {
        QMutexLocker lock(&m_mutex);
        m_next = QVideoFrame();
    }
    m_closing.cancel();
    m_thread.waitForDone();
}

void FrameWorker::take(const QVideoFrame &frame)
{
    QMutexLocker lock(&m_mutex);
    m_next = frame;
    if (std::exchange(m_turning, true))
        return;
    lock.unlock();
    m_thread.start([this] { turnFrames(); });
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
        if (!m_next.isValid()) {
            m_turning = false;
            return;
        }
        const QVideoFrame frame = std::exchange(m_next, QVideoFrame());
        const QSize box = m_box;
        lock.unlock();
        QImage picture = m_converter.image(frame, box, m_traits);
        if (picture.isNull())
            continue;
        lock.relock();
        const bool waiting = !m_ready.isNull();
        m_ready = std::move(picture);
        lock.unlock();
        // One hand-over waits on the GUI thread at a time: a busy GUI thread then gets the
        // latest picture once rather than every picture in turn.
        if (!waiting)
            QMetaObject::invokeMethod(this, &FrameWorker::handOver, Qt::QueuedConnection);
    }
}

void FrameWorker::handOver()
{
    QMutexLocker lock(&m_mutex);
    const QImage picture = std::exchange(m_ready, QImage());
    lock.unlock();
    if (!picture.isNull())
        emit pictureReady(picture);
}

} // namespace stashwick
