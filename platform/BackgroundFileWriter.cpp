/*
 * Passes contents from post() to one worker thread through a single slot, m_pending, guarded by
 * m_mutex. run() empties the slot and writes, while flush() sleeps until slot and worker are both
 * idle.
 */
#include "platform/BackgroundFileWriter.h"

namespace stashwick {

BackgroundFileWriter::BackgroundFileWriter(Write write) : m_write(std::move(write)) {}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundFileWriter::post(QByteArray contents)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(contents);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    // Waiters in flush() share this condition variable, so waking just one could miss the worker.
    m_changed.notify_all();
}

void BackgroundFileWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        // What is pending is written even when stopping.
        if (!m_pending)
            return;
        const QByteArray contents = std::move(*m_pending);
        // Moving out of the optional leaves it engaged; without the reset, run() would write
        // again.
        m_pending.reset();
        m_writing = true;
        // Unlocked, post() needn't wait for the disk; m_writing keeps flush() waiting.
        lock.unlock();
        m_write(contents);
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

} // namespace stashwick
