/*
 * Keeps scheduled calls in an unsorted list, beside a clock in seconds that moves only through
 * advance() and runNext(). Both run calls one at a time through runOneDueBy(), which searches the
 * list afresh each time, so calls added by a callback take their turn.
 */
#include "tests/support/FakeScheduler.h"

#include <algorithm>
#include <cmath>

namespace stashwick::test {

FakeScheduler::FakeScheduler(QDateTime wallStart) : m_wallStart(std::move(wallStart)) {}

QDateTime FakeScheduler::wallTime() const
{
    return m_wallStart.addMSecs(static_cast<qint64>(std::llround(m_now * 1000.0)));
}

ScheduledCall FakeScheduler::after(double seconds, std::function<void()> callback)
{
    auto live = std::make_shared<bool>(true);
    // A negative, infinite or NaN delay counts as zero: the call is due now, but still waits for
    // advance() or runNext().
    const double delay = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    m_entries.push_back({m_now + delay, m_nextOrder++, live, std::move(callback)});
    return ScheduledCall(live);
}

void FakeScheduler::dropFinished()
{
    std::erase_if(m_entries, [](const Entry &entry) { return !*entry.live; });
}

bool FakeScheduler::runOneDueBy(double limit)
{
    dropFinished();
    auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == m_entries.end() || next->due > limit)
        return false;
    // Taken out of the list before it runs, as the callback may call after(), which can reallocate
    // m_entries and invalidate the iterator.
    Entry entry = std::move(*next);
    m_entries.erase(next);
    m_now = std::max(m_now, entry.due);
    *entry.live = false;
    entry.callback();
    return true;
}

void FakeScheduler::advance(double seconds)
{
    // From 0, advance(5) with a call due at 2 that schedules another 2 seconds later runs them at
    // 2 and 4, then leaves the clock at 5.
    const double target = m_now + std::max(seconds, 0.0);
    while (runOneDueBy(target)) {
    }
    m_now = target;
}

bool FakeScheduler::runNext()
{
    dropFinished();
    if (m_entries.empty())
        return false;
    const double due = secondsToNext() + m_now;
    while (runOneDueBy(due)) {
    }
    return true;
}

int FakeScheduler::pendingCount() const
{
    // Entries whose flag was cleared stay listed until dropFinished() runs, so the size of the
    // list would count too many.
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry &entry) { return *entry.live; }));
}

double FakeScheduler::secondsToNext() const
{
    double next = -1;
    for (const Entry &entry : m_entries)
        if (*entry.live && (next < 0 || entry.due - m_now < next))
            next = std::max(entry.due - m_now, 0.0);
    return next;
}

} // namespace stashwick::test
