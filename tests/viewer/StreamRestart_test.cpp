// A stream that stops with an error after it played is loaded again and goes on from where it
// stood, unless it fails again before getting any further.
#include "viewer/media/StreamRestart.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace stashwick::test {
namespace {

// What happens to the stream: it fails with its clock at `position`, its file is handed to the
// backend again, it is asked to go to `position`, or the media has loaded.
struct Step {
    enum { Fails, Reloads, Moves, Loads } what;
    double position = 0;
    // For a failure, whether it restarts; for a move, whether a restart takes it; for either,
    // where the restart goes on from; for a load, where it goes on from.
    std::optional<double> expected;
};

struct Case {
    const char *name;
    std::vector<Step> steps;
};
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class StreamRestartTest : public testing::TestWithParam<Case> {};

TEST_P(StreamRestartTest, RestartsWhereTheStreamStoodUntilItFailsWithoutProgress)
{
    StreamRestart restart;
    int index = 0;
    for (const Step &step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++index);
        if (step.what == Step::Fails) {
            EXPECT_EQ(restart.failedAt(step.position), step.expected.has_value());
            EXPECT_EQ(restart.resumingAt(), step.expected);
        } else if (step.what == Step::Reloads) {
            restart.reloading();
        } else if (step.what == Step::Moves) {
            EXPECT_EQ(restart.movedTo(step.position), step.expected.has_value());
            EXPECT_EQ(restart.resumingAt(), step.expected);
        } else {
            EXPECT_EQ(restart.loaded(), step.expected);
        }
    }
}

constexpr auto kFails = Step::Fails;
constexpr auto kReloads = Step::Reloads;
constexpr auto kMoves = Step::Moves;
constexpr auto kLoads = Step::Loads;

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamRestartTest,
    testing::Values(
        Case{"FirstFailureRestartsWhereTheClockStood", {{kFails, 5.7, 5.7}, {kReloads}, {kLoads, 0, 5.7}}},
        Case{"TheFailedStreamLoadedAsItIsLetGoIsNotTheNewOne",
             {{kFails, 5.7, 5.7}, {kLoads, 0, std::nullopt}, {kReloads}, {kLoads, 0, 5.7}}},
        Case{"FailingAgainAfterProgressRestartsAgain",
             {{kFails, 5.7, 5.7}, {kReloads}, {kLoads, 0, 5.7}, {kFails, 9.0, 9.0}, {kReloads}, {kLoads, 0, 9.0}}},
        Case{"FailingAgainWithoutProgressKeepsTheError",
             {{kFails, 5.7, 5.7}, {kReloads}, {kLoads, 0, 5.7}, {kFails, 5.9, std::nullopt}}},
        Case{"FailingWhileLoadingKeepsTheError",
             {{kFails, 5.7, 5.7}, {kReloads}, {kFails, 5.7, std::nullopt}, {kLoads, 0, std::nullopt}}},
        Case{"ASeekWhileItLoadsAgainIsWhereItGoesOn",
             {{kFails, 5.7, 5.7}, {kReloads}, {kMoves, 2.0, 2.0}, {kLoads, 0, 2.0}}},
        Case{"ASeekWithoutARestartIsLeftToTheBackend",
             {{kMoves, 2.0, std::nullopt},
              {kFails, 5.7, 5.7},
              {kReloads},
              {kLoads, 0, 5.7},
              {kMoves, 1.0, std::nullopt}}},
        // A short clip on a busy machine, looping: each pass may fail short of where a restart on
        // an earlier pass went on from, and restarts; failing again on the same pass without
        // progress keeps the error.
        Case{"EachPassOfALoopingClipMayRestart",
             {{kFails, 2.2, 2.2},
              {kReloads},
              {kLoads, 0, 2.2},
              {kMoves, 0.0, std::nullopt},
              {kFails, 1.5, 1.5},
              {kReloads},
              {kLoads, 0, 1.5},
              {kFails, 1.7, std::nullopt},
              {kMoves, 0.0, std::nullopt},
              {kFails, 1.5, 1.5}}},
        Case{"ALoadWithoutAFailureResumesNowhere", {{kReloads}, {kLoads, 0, std::nullopt}, {kFails, 0.0, 0.0}}}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace stashwick::test
