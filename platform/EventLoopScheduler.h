// The scheduler of the running program: the steady clock, and one precise Qt timer on the
// event loop of the thread that made the scheduler, set for the earliest call waiting. The
// calls wait in an ordered map that a cancel takes its call out of, so however many calls come
// and go (a deadline for each of thousands of connections), Qt holds one timer for them all and
// a cancelled call holds nothing.
#pragma once

#include "platform/Scheduler.h"

#include <QObject>
#include <cstdint>
#include <map>
#include <utility>

namespace stashwick {

class EventLoopScheduler : public QObject, public Scheduler {
public:
    EventLoopScheduler() = default;
    ~EventLoopScheduler() override;
    EventLoopScheduler(const EventLoopScheduler &) = delete;
    EventLoopScheduler &operator=(const EventLoopScheduler &) = delete;

    double monotonicSeconds() const override;
    QDateTime wallTime() const override;
    // Only on the thread that made the scheduler; the call runs there.
    ScheduledCall after(double seconds, std::function<void()> callback) override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // Due time in seconds, then the order of scheduling.
    using Key = std::pair<double, std::uint64_t>;
    struct Call {
        std::shared_ptr<bool> live;
        std::function<void()> callback;
    };

    void forget(const Key &key);
    void runDue();
    // Sets the timer for the earliest call, or stops it when none waits.
    void arm();

    std::map<Key, Call> m_calls;
    std::uint64_t m_nextOrder = 0;
    int m_timer = 0;
    double m_armedFor = 0;
};

} // namespace stashwick
