/*
 * Runs a write-out on a background thread as the writer reports growing totals. m_lock guards both
 * positions, the stop flag and the failure: wrote moves m_askedTo on, and run brings m_startedTo
 * up to it, taking all that has gathered as one range. Once stop has been called, wrote does
 * nothing.
 */
#include "net/WriteBehind.h"

namespace stashwick {

WriteBehind::WriteBehind(WriteOut writeOut, std::size_t window) : m_writeOut(std::move(writeOut)), m_window(window) {}

WriteBehind::~WriteBehind()
{
    stop();
}

void WriteBehind::wrote(std::size_t total)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopping || total - m_askedTo < m_window)
            return;
        m_askedTo = total;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

int WriteBehind::stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard guard(m_lock);
    return m_failure;
}

void WriteBehind::run()
{
    FileRange previous;
    std::unique_lock guard(m_lock);
    while (true) {
        m_wake.wait(guard, [this] { return m_askedTo > m_startedTo || m_stopping; });
        if (m_stopping)
            return;
        // If 100 bytes were handed out and the writer has since asked for 200 and then 300, this
        // range starts at 100 and is 200 long.
        const FileRange fresh{m_startedTo, m_askedTo - m_startedTo};
        m_startedTo = m_askedTo;
        // The lock is released for the write-out, so that wrote() does not wait for the disk.
        guard.unlock();
        const int failure = m_writeOut(fresh, previous);
        previous = fresh;
        guard.lock();
        if (failure && !m_failure)
            m_failure = failure;
    }
}

} // namespace stashwick
