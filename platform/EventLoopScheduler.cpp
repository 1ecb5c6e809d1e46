#include "platform/EventLoopScheduler.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace stashwick {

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
    const double milliseconds = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 2.0e9) : 0.0;
    QTimer::singleShot(static_cast<int>(std::ceil(milliseconds)), Qt::PreciseTimer, &m_timerContext,
                       [live, callback = std::move(callback)] {
                           if (!*live)
                               return;
                           *live = false;
                           callback();
                       });
    return ScheduledCall(live);
}

} // namespace stashwick
