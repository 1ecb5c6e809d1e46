/*
 * Holds a hand-driven scheduler and one that runs on Qt's event loop to the same rules: calls run
 * in order of due time, and a cancelled call does not run. after() returns a ScheduledCall that
 * owns the pending call, so dropping or overwriting it cancels the call, and tests keep handles
 * they never read. The fake's tests move time with advance() or runNext(). The others run a
 * QEventLoop until a scheduled call quits it, or ask Qt which timers it holds.
 */
#include "platform/EventLoopScheduler.h"
#include "tests/support/FakeScheduler.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace stashwick {
namespace {

using test::FakeScheduler;

TEST(FakeScheduler, RunsDueCallsInOrderWithTheClockAtTheirDueTime)
{
    FakeScheduler scheduler;
    std::string log;
    std::vector<double> times;
    auto b = scheduler.after(2, [&] {
        log += 'b';
        times.push_back(scheduler.monotonicSeconds());
    });
    auto a = scheduler.after(1, [&] {
        log += 'a';
        times.push_back(scheduler.monotonicSeconds());
    });
    auto c = scheduler.after(2, [&] { log += 'c'; });
    scheduler.advance(1.5);
    EXPECT_EQ(log, "a");
    EXPECT_TRUE(b.isPending());
    EXPECT_FALSE(a.isPending());
    // The clock goes from 1.5 to 11.5, but b, due at 2, must read 2.0 while it runs. c is due at 2
    // as well and follows b because it was scheduled later.
    scheduler.advance(10);
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(times, (std::vector<double>{1.0, 2.0}));
    EXPECT_DOUBLE_EQ(scheduler.monotonicSeconds(), 11.5);
    EXPECT_EQ(scheduler.wallTime(), QDateTime(QDate(2026, 1, 1), QTime(12, 0, 11, 500), Qt::UTC));
}

TEST(FakeScheduler, CallsScheduledByACallRunWhenTheyFallInsideTheAdvance)
{
    FakeScheduler scheduler;
    int ticks = 0;
    ScheduledCall tick;
    std::function<void()> again = [&] {
        ++ticks;
        // Overwrites the handle of the call that is running. The new delay counts from this call's
        // due time, so the ticks fall at 1, 2, 3, 4 and 5, and the sixth waits at 6.
        tick = scheduler.after(1, again);
    };
    tick = scheduler.after(1, again);
    scheduler.advance(5);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_DOUBLE_EQ(scheduler.secondsToNext(), 1.0);
}

TEST(FakeScheduler, CancelledOrDroppedCallsNeverRun)
{
    FakeScheduler scheduler;
    bool ran = false;
    auto cancelled = scheduler.after(1, [&] { ran = true; });
    cancelled.cancel();
    {
        auto dropped = scheduler.after(1, [&] { ran = true; });
    }
    ScheduledCall replaced = scheduler.after(1, [&] { ran = true; });
    // The assignment drops the call due at 1, so runNext() finds only this one and moves the clock
    // straight to 3.
    replaced = scheduler.after(3, [] {});
    EXPECT_TRUE(scheduler.runNext());
    EXPECT_FALSE(ran);
    EXPECT_DOUBLE_EQ(scheduler.monotonicSeconds(), 3.0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_FALSE(scheduler.runNext());
}

TEST(EventLoopScheduler, RunsTheCallOnTheEventLoopAndNotAfterCancelOrDestruction)
{
    bool cancelledRan = false;
    bool orphanRan = false;
    QEventLoop loop;
    EventLoopScheduler scheduler;
    const double start = scheduler.monotonicSeconds();
    auto cancelled = scheduler.after(0, [&] { cancelledRan = true; });
    cancelled.cancel();
    // Declared outside the block so that the handle outlives the scheduler that made it.
    ScheduledCall orphan;
    {
        EventLoopScheduler gone;
        orphan = gone.after(0, [&] { orphanRan = true; });
    }
    // Due after both zero-delay calls, so either would have had its turn before the loop ends.
    auto done = scheduler.after(0.01, [&] { loop.quit(); });
    loop.exec();
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(orphanRan);
    EXPECT_GE(scheduler.monotonicSeconds(), start);
    EXPECT_FALSE(done.isPending());
}

TEST(EventLoopScheduler, DueCallsRunInOrderOfDueTimeThenOfScheduling)
{
    QEventLoop loop;
    EventLoopScheduler scheduler;
    std::string log;
    auto last = scheduler.after(0.02, [&] {
        log += 'c';
        loop.quit();
    });
    auto first = scheduler.after(0, [&] { log += 'a'; });
    auto second = scheduler.after(0, [&] { log += 'b'; });
    loop.exec();
    EXPECT_EQ(log, "abc");
}

// A call that runs an event loop of its own (a modal alert, say) holds back no other call.
TEST(EventLoopScheduler, ACallThatRunsAnEventLoopOfItsOwnHoldsBackNoOtherCall)
{
    EventLoopScheduler scheduler;
    bool nextRan = false;
    QEventLoop inner;
    auto next = scheduler.after(0.01, [&] {
        nextRan = true;
        inner.quit();
    });
    QEventLoop outer;
    auto first = scheduler.after(0, [&] {
        // A guard only: the next call ends the loop long before.
        QTimer::singleShot(30'000, &inner, &QEventLoop::quit);
        // Blocks inside the running call: only the other call, due at 10 ms, can end this loop
        // before the guard does.
        inner.exec();
        outer.quit();
    });
    outer.exec();
    EXPECT_TRUE(nextRan) << "the next call waited for the first to return";
}

// A deadline per connection, most of them cancelled before they fall due: Qt holds one timer
// for the scheduler, set for the earliest call still waiting, and none once every call is
// cancelled, so a burst of cancelled deadlines leaves nothing for Qt to look through.
TEST(EventLoopScheduler, CancelledCallsLeaveNoTimerBehind)
{
    EventLoopScheduler scheduler;
    // Qt lists timers by the object they are registered to, with intervals in milliseconds.
    const auto timers = [&scheduler] { return QAbstractEventDispatcher::instance()->registeredTimers(&scheduler); };
    std::vector<ScheduledCall> deadlines;
    for (int i = 0; i < 10'000; ++i)
        deadlines.push_back(scheduler.after(30, [] { ADD_FAILURE() << "a cancelled call ran"; }));
    auto later = scheduler.after(1000, [] {});
    ASSERT_EQ(timers().size(), 1);
    EXPECT_LE(timers()[0].interval, 30'000);

    for (ScheduledCall &deadline : deadlines)
        deadline.cancel();
    ASSERT_EQ(timers().size(), 1);
    // Only the 1000 s call is left, so the timer must be set anew from about 30,000 ms; the bound
    // leaves 100 s for a slow run.
    EXPECT_GT(timers()[0].interval, 900'000) << "the timer still waits for a cancelled call";

    deadlines.push_back(scheduler.after(5, [] {}));
    // Destroys the handles, one of them still pending, without calling cancel().
    deadlines.clear();
    later = ScheduledCall();
    EXPECT_TRUE(timers().isEmpty()) << "dropped and cancelled calls left a timer";
}

} // namespace
} // namespace stashwick
