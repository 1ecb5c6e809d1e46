// A scheduler whose time moves only when a test says so. Due calls run in order of their
// due time (then of scheduling), each with the clock set to its due time.
#pragma once

#include "platform/Scheduler.h"

#include <cstdint>
#include <vector>

namespace stashwick::test {

class FakeScheduler : public Scheduler {
public:
    explicit FakeScheduler(QDateTime wallStart = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));

    double monotonicSeconds() const override { return m_now; }
    QDateTime wallTime() const override;
    ScheduledCall after(double seconds, std::function<void()> callback) override;

    // Moves time forward, running every call that falls due on the way, including calls
    // scheduled by those calls.
    void advance(double seconds);
    // Moves time to the next pending call and runs it (and any due at the same moment).
    // False when nothing is pending.
    bool runNext();
    // The number of calls still waiting.
    int pendingCount() const;
    // Seconds until the next pending call, or a negative number when none waits.
    double secondsToNext() const;

private:
    struct Entry {
        double due;
        std::uint64_t order;
        std::shared_ptr<bool> live;
        std::function<void()> callback;
    };
    void dropFinished();
    bool runOneDueBy(double limit);

    QDateTime m_wallStart;
    double m_now = 0;
    std::uint64_t m_nextOrder = 0;
    std::vector<Entry> m_entries;
};

} // namespace stashwick::test
