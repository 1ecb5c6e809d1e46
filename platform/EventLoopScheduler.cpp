#include "platform/EventLoopScheduler.h"

#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace stashwick {

namespace {

// The longest wait a Qt timer takes, in milliseconds: a later call is looked at again then.
constexpr double kLongestWaitMs = 2.0e9;

} // namespace

EventLoopScheduler::~EventLoopScheduler()
{
    // Handles may outlive the scheduler: their calls never run.
    for (auto &[key, call] : m_calls)
        *call.live = false;
}

double EventLoopScheduler::monotonicSeconds() const
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QDateTime EventLoopScheduler::wallTime() const
{
    return QDateTime::currentDateTimeUtc();
}

ScheduledCall EventLoopScheduler::after(double seconds, std::function<void()> callback)
{
    auto live = std::make_shared<bool>(true);
    const double delay = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    const Key key{monotonicSeconds() + delay, m_nextOrder++};
    m_calls.emplace(key, Call{live, std::move(callback)});
    if (m_calls.begin()->first == key)
        arm();
    return ScheduledCall(live, [self = QPointer(this), key] {
        if (self)
            self->forget(key);
    });
}

void EventLoopScheduler::forget(const Key &key)
{
    const bool wasFirst = !m_calls.empty() && m_calls.begin()->first == key;
    m_calls.erase(key);
    if (wasFirst)
        arm();
}

void EventLoopScheduler::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return;
    // Qt's timers repeat: this one is set again for whatever waits now.
    killTimer(std::exchange(m_timer, 0));
    runDue();
    arm();
}

// Calls scheduled while these run wait for the next turn of the event loop, however soon they
// are due, so that a call that schedules itself again cannot hold the loop.
void EventLoopScheduler::runDue()
{
    const double now = monotonicSeconds();
    const std::uint64_t scheduledBefore = m_nextOrder;
    for (auto first = m_calls.begin(); first != m_calls.end() && first->first.first <= now; first = m_calls.begin()) {
        if (first->first.second >= scheduledBefore)
            return;
        Call call = std::move(m_calls.extract(first).mapped());
        *call.live = false;
        // The others keep their timer while this one runs, through an event loop of its own too.
        arm();
        call.callback();
    }
}

void EventLoopScheduler::arm()
{
    if (m_calls.empty()) {
        if (m_timer != 0)
            killTimer(std::exchange(m_timer, 0));
        return;
    }
    const double due = m_calls.begin()->first.first;
    if (m_timer != 0 && due == m_armedFor)
        return;
    if (m_timer != 0)
        killTimer(m_timer);
    const double waitMs = std::clamp(std::ceil((due - monotonicSeconds()) * 1000.0), 0.0, kLongestWaitMs);
    m_timer = startTimer(std::chrono::milliseconds(static_cast<qint64>(waitMs)), Qt::PreciseTimer);
    m_armedFor = due;
}

} // namespace stashwick
