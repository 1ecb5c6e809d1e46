#include "net/WriteBehind.h"

namespace stashwick {

WriteBehind::WriteBehind(Flush flush, std::size_t window) : m_flush(std::move(flush)), m_window(window) {}

WriteBehind::~WriteBehind()
{
    stop();
}

void WriteBehind::wrote(std::size_t total)
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopping || total - m_flushedFrom < m_window)
            return;
        m_flushedFrom = total;
        m_flushWanted = true;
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
    std::unique_lock guard(m_lock);
    while (true) {
        m_wake.wait(guard, [this] { return m_flushWanted || m_stopping; });
        if (m_stopping)
            return;
        m_flushWanted = false;
        guard.unlock();
        const int failure = m_flush();
        guard.lock();
        if (failure && !m_failure)
            m_failure = failure;
    }
}

} // namespace stashwick
