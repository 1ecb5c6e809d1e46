// Waiting on a condition while Qt's events run, with a generous limit as a guard only.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

namespace stashwick::test {

// Runs this thread's events, sleeping until one arrives or a short tick passes. Conditions
// that another thread or program changes are seen within the tick; and the waiting test takes
// no core from that program, or from an X server it asks, on a machine with two busy ones.
inline void runEventsOrTick()
{
    constexpr int kTickMilliseconds = 10;
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(kTickMilliseconds);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// `guardMilliseconds` is only ever raised for work that is slow on a loaded machine. The
// answer is the condition's last result: a condition that acts (raises a window, say) is not
// asked again after it held.
inline bool waitUntil(const std::function<bool()> &condition, int guardMilliseconds = 30000)
{
    QDeadlineTimer deadline(guardMilliseconds);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        runEventsOrTick();
    }
}

// Runs what this thread has been handed so far, the calls put off to a later turn of the event
// loop (QTimer::singleShot(0, ...)) included: a check after it that something did not happen
// has waited for all that could bring it.
inline void runWhatIsQueued()
{
    bool reached = false;
    QObject marker;
    QTimer::singleShot(0, &marker, [&reached] { reached = true; });
    waitUntil([&reached] { return reached; });
}

} // namespace stashwick::test
