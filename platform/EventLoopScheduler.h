// The scheduler of the running program: Qt's precise timers on the calling thread's event
// loop and the steady clock.
#pragma once

#include "platform/Scheduler.h"

#include <QObject>

namespace stashwick {

class EventLoopScheduler : public Scheduler {
public:
    double monotonicSeconds() const override;
    QDateTime wallTime() const override;
    ScheduledCall after(double seconds, std::function<void()> callback) override;

private:
    // Timers are parented to this, so none fires after the scheduler is gone.
    QObject m_timerContext;
};

} // namespace stashwick
