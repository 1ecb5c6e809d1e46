#include "bench/support/EventWaits.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace stashwick::bench {
namespace {
// Often enough that a condition is seen within a frame of becoming true.
constexpr int kConditionPollMs = 5;
} // namespace

void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int guardMilliseconds)
{
    const QDeadlineTimer deadline(guardMilliseconds);
    while (!condition() && !deadline.hasExpired())
        runEventsFor(kConditionPollMs);
    return condition();
}

} // namespace stashwick::bench
