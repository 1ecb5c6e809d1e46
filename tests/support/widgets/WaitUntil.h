// Waiting on a condition while Qt's events run, with a generous limit as a guard only.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace stashwick::test {

inline bool waitUntil(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace stashwick::test
