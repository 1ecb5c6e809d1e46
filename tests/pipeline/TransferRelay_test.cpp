/*
 * Checks that one relayed count reaches both the progress estimate and the callback. With a known
 * total the estimate shows the received share, and without one it goes on estimating. The callback
 * gets the counts unchanged, exactly once, while the estimate is unlocked.
 */
#include "pipeline/TransferRelay.h"

#include "pipeline/EstimatedProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace stashwick;

namespace {

struct RelayCase {
    std::int64_t received;
    std::optional<std::int64_t> expected;
    std::optional<double> fraction; // what the estimate shows, none when it is not advanced
};
void PrintTo(const RelayCase &c, std::ostream *out)
{
    *out << c.received << " of " << (c.expected ? std::to_string(*c.expected) : "unknown");
}

class RelayTransfer : public testing::TestWithParam<RelayCase> {};

TEST_P(RelayTransfer, AdvancesTheEstimateAndPassesTheCountsOn)
{
    const RelayCase &c = GetParam();
    std::vector<double> shown;
    // With the clock fixed at 0 and ticking left to the test, the values shown come from the relay
    // alone.
    EstimatedProgress progress([&](double value) { shown.push_back(value); }, [] { return 0.0; },
                               EstimatedProgress::Ticking::Manual);
    std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> passed;
    SavePipeline::relayTransfer(c.received, c.expected, progress,
                                [&](std::int64_t received, std::optional<std::int64_t> expected) {
                                    EXPECT_TRUE(progress.lock().try_lock()) << "called with the estimate locked";
                                    // Gives back the lock that try_lock() has just taken, so the
                                    // estimate can be used again afterwards.
                                    progress.lock().unlock();
                                    passed.emplace_back(received, expected);
                                });
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].first, c.received);
    EXPECT_EQ(passed[0].second, c.expected);
    EXPECT_EQ(progress.isEstimating(), !c.fraction);
    if (c.fraction)
        EXPECT_EQ(shown, std::vector<double>{*c.fraction});
    else
        EXPECT_TRUE(shown.empty());
}

// 50 of 100 shows 0.5, and 150 of 100 is capped at 1.0. A total of 0 also shows 1.0, with no
// division by zero reaching the display.
INSTANTIATE_TEST_SUITE_P(Counts, RelayTransfer,
                         testing::Values(RelayCase{50, 100, 0.5}, RelayCase{1, 0, 1.0}, RelayCase{150, 100, 1.0},
                                         RelayCase{10, std::nullopt, std::nullopt}));

} // namespace
