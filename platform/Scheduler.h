// Time for the timer-driven views (the mascot, the transfer line, the subtitle line): a
// monotonic clock, the wall clock, and one-shot calls after a delay. Views take it as an
// interface so that tests move time by hand instead of waiting for it.
#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace stashwick {

// A call waiting in a scheduler. Cancelling it, or dropping the handle, means the callback
// never runs; an owner that keeps its handles as members cannot be called after it is gone.
class ScheduledCall {
public:
    ScheduledCall() = default;
    // `forget`, when given, runs once when a pending call is cancelled: the scheduler lets go
    // of the call there and then, so that a cancelled call holds nothing while it waits.
    explicit ScheduledCall(std::shared_ptr<bool> live, std::function<void()> forget = {})
        : m_live(std::move(live)), m_forget(std::move(forget))
    {
    }
    ScheduledCall(ScheduledCall &&other) noexcept = default;
    ScheduledCall &operator=(ScheduledCall &&other) noexcept
    {
        cancel();
        m_live = std::move(other.m_live);
        m_forget = std::move(other.m_forget);
        return *this;
    }
    ScheduledCall(const ScheduledCall &) = delete;
    ScheduledCall &operator=(const ScheduledCall &) = delete;
    ~ScheduledCall() { cancel(); }

    void cancel()
    {
        if (isPending()) {
            *m_live = false;
            if (m_forget)
                m_forget();
        }
        m_live.reset();
        m_forget = nullptr;
    }
    // True from scheduling until the call has run or was cancelled.
    bool isPending() const { return m_live && *m_live; }

private:
    std::shared_ptr<bool> m_live;
    std::function<void()> m_forget;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Seconds on a clock that never goes back; only differences mean anything.
    virtual double monotonicSeconds() const = 0;
    virtual QDateTime wallTime() const = 0;

    // Runs the callback once on this thread's event loop after the delay (a negative delay
    // counts as none). The callback may schedule further calls.
    [[nodiscard]] virtual ScheduledCall after(double seconds, std::function<void()> callback) = 0;
};

} // namespace stashwick
