// Waiting on a condition while Qt's events run, with a generous limit as a guard only.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <future>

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

// Runs `call` on a thread of its own while this thread's events run, and gives its result: for
// a call that waits on something this thread serves, such as a request to a running copy's
// socket that this thread answers.
template <typename Call> auto whileEventsRun(Call call)
{
    auto result = std::async(std::launch::async, std::move(call));
    waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}

} // namespace stashwick::test
