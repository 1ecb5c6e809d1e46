#include "platform/Cancellation.h"

namespace stashwick {

struct CancellationToken::Registration::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // The callback cancel() runs at the moment, and the thread it runs on: dropping its
    // registration on another thread waits until it has returned.
    std::uint64_t runningId = 0;
    std::thread::id runningThread;
    std::condition_variable callbackReturned;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<Registration::State>()) {}

// Callbacks leave the list one at a time under the lock, so that a registration whose
// callback is no longer listed knows it either has run or is the one running.
void CancellationToken::cancel() const
{
    std::unique_lock lock(m_state->mutex);
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    m_state->wake.notify_all();
    while (!m_state->callbacks.empty()) {
        auto next = m_state->callbacks.begin();
        std::function<void()> callback = std::move(next->second);
        m_state->runningId = next->first;
        m_state->runningThread = std::this_thread::get_id();
        m_state->callbacks.erase(next);
        lock.unlock();
        callback();
        callback = nullptr;
        lock.lock();
        m_state->runningId = 0;
        m_state->runningThread = {};
        m_state->callbackReturned.notify_all();
    }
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

CancellationToken::Registration &CancellationToken::Registration::operator=(Registration &&other) noexcept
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
    std::unique_lock lock(m_state->mutex);
    if (m_state->callbacks.erase(m_id) > 0)
        return;
    // The callback may still use what the registration's owner frees next; but a callback
    // that drops its own registration must not wait for itself.
    m_state->callbackReturned.wait(
        lock, [this] { return m_state->runningId != m_id || m_state->runningThread == std::this_thread::get_id(); });
}

} // namespace stashwick
