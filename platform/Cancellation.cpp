#include "platform/Cancellation.h"

namespace stashwick {

struct CancellationToken::Registration::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // Held while cancel() runs callbacks, so that a registration being dropped on another
    // thread waits until its callback has finished.
    std::recursive_mutex running;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<Registration::State>()) {}

void CancellationToken::cancel() const
{
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        callbacks.swap(m_state->callbacks);
    }
    m_state->wake.notify_all();
    std::lock_guard running(m_state->running);
    for (auto &[id, callback] : callbacks)
        callback();
}

bool CancellationToken::isCancelled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cancelled;
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancelledError();
}

void CancellationToken::sleepFor(std::chrono::milliseconds duration) const
{
    std::unique_lock lock(m_state->mutex);
    m_state->wake.wait_for(lock, duration, [this] { return m_state->cancelled; });
    if (m_state->cancelled)
        throw CancelledError();
}

CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const
{
    Registration registration;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            registration.m_state = m_state;
            registration.m_id = m_state->nextId++;
            m_state->callbacks.emplace(registration.m_id, std::move(callback));
            return registration;
        }
    }
    callback();
    return registration;
}

CancellationToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    other.m_id = 0;
}

CancellationToken::Registration &
CancellationToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        Registration old(std::move(*this));
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CancellationToken::Registration::~Registration()
{
    if (!m_state)
        return;
    bool stillRegistered;
    {
        std::lock_guard lock(m_state->mutex);
        stillRegistered = m_state->callbacks.erase(m_id) > 0;
    }
    if (!stillRegistered)
        std::lock_guard running(m_state->running);
}

} // namespace stashwick
