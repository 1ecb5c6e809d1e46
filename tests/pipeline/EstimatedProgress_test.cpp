/*
 * Tests a progress value that first rises by a guess made from elapsed time and then follows real
 * fractions. Three tests tick it by hand on a settable clock and compare the reported values; the
 * last lets its own ticker thread run. tick() and advance() are called with the object's lock
 * held, and the first advance() ends the guessing.
 */
#include "pipeline/EstimatedProgress.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <vector>

using namespace stashwick;

namespace {

// An estimator on a clock the test sets, ticked by hand.
struct Estimator {
    // Starts away from zero, so elapsed time has to be measured from construction. This and
    // reports stand before progress because its callbacks use them.
    double now = 100;
    std::vector<double> reports;
    EstimatedProgress progress{[this](double value) { reports.push_back(value); }, [this] { return now; },
                               EstimatedProgress::Ticking::Manual};

    void tickAt(double elapsed)
    {
        now = 100 + elapsed;
        std::lock_guard guard(progress.lock());
        progress.tick();
    }
    void advance(double fraction)
    {
        std::lock_guard guard(progress.lock());
        progress.advance(fraction);
    }
};

TEST(EstimatedProgress, EstimateApproachesOneHalf)
{
    // The values follow 0.5 * (1 - e^(-t/20)): at t = 20 that is 0.5 * 0.6321 = 0.3161. Negative
    // time counts as 0.
    const struct {
        double elapsed;
        double expected;
    } cases[] = {{-1, 0}, {0, 0}, {0.25, 0.0062}, {5, 0.1106}, {20, 0.3161}, {60, 0.4751}};
    for (const auto &c : cases)
        EXPECT_NEAR(EstimatedProgress::estimate(c.elapsed), c.expected, 0.0001) << c.elapsed;
    // At 3600 the exponential is too small to change 1 in a double, so the bare formula would
    // round to 0.5; the result must stay below it even then.
    for (const double elapsed : {600.0, 3600.0, 1e9})
        EXPECT_LT(EstimatedProgress::estimate(elapsed), 0.5) << elapsed;
}

TEST(EstimatedProgress, TicksReportOnlyRisingValues)
{
    Estimator e;
    e.tickAt(5);
    e.tickAt(5);
    e.tickAt(4); // a clock read that is not later shows nothing new
    e.tickAt(20);
    ASSERT_EQ(e.reports.size(), 2u);
    EXPECT_DOUBLE_EQ(e.reports[0], EstimatedProgress::estimate(5));
    EXPECT_DOUBLE_EQ(e.reports[1], EstimatedProgress::estimate(20));
    EXPECT_TRUE(e.progress.isEstimating());
}

TEST(EstimatedProgress, RealFractionsFillWhatTheEstimateLeft)
{
    Estimator e;
    e.tickAt(20);
    const double handoff = e.reports.back();
    // Maps to 0.3161 + 0.1 * 0.6839 = 0.3845; the 0.05 that follows would give 0.3503.
    e.advance(0.1);
    e.advance(0.05); // would map below what is shown
    // The estimate at 60 is 0.4751, above the 0.3845 shown, so it is the handover that keeps this
    // tick silent.
    e.tickAt(60);    // handed over: ticks do nothing
    e.advance(1);
    EXPECT_FALSE(e.progress.isEstimating());
    ASSERT_EQ(e.reports.size(), 3u);
    EXPECT_DOUBLE_EQ(e.reports[1], handoff + 0.1 * (1 - handoff));
    EXPECT_DOUBLE_EQ(e.reports[2], 1.0);
}

TEST(EstimatedProgress, AdvanceToZeroAtOnceHandsOverSilently)
{
    Estimator e;
    // Zero raises nothing and so is not reported, yet it fixes the handoff at 0, which is why 0.25
    // later maps to itself.
    e.advance(0);
    e.tickAt(30);
    EXPECT_TRUE(e.reports.empty());
    EXPECT_FALSE(e.progress.isEstimating());
    e.advance(0.25);
    EXPECT_EQ(e.reports, std::vector<double>{0.25});
}

TEST(EstimatedProgress, TickerRunsUntilStopped)
{
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<double> reports;
    double now = 0;
    {
        EstimatedProgress progress(
            [&](double value) {
                std::lock_guard guard(mutex);
                reports.push_back(value);
                reported.notify_all();
            },
            [&] { return now; });
        {
            std::lock_guard guard(progress.lock());
            now = 10; // read by the ticker under the same lock
        }
        std::unique_lock guard(mutex);
        EXPECT_TRUE(reported.wait_for(guard, std::chrono::seconds(30), [&] { return !reports.empty(); }));
        // A report in progress needs this mutex to finish, so it is released before stopping.
        guard.unlock();
        progress.stop();
        progress.stop();
    } // the destructor joins the ticker
    ASSERT_FALSE(reports.empty());
    EXPECT_DOUBLE_EQ(reports.front(), EstimatedProgress::estimate(10));
}

} // namespace
