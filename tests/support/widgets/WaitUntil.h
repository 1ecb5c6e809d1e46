// Waiting on a condition while Qt's events run, with a generous limit as a guard only.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace stashwick::test {

// `guardMilliseconds` is only ever raised for work that is slow on a loaded machine.
inline bool waitUntil(const std::function<bool()> &condition, int guardMilliseconds = 30000)
{
    QDeadlineTimer deadline(guardMilliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace stashwick::test
