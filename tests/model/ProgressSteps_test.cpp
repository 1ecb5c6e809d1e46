// A save's progress reaches the application's thread only in steps someone could see, and
// always ends on what the download last said.
#include "model/ProgressSteps.h"

#include <gmock/gmock.h>
#include <optional>
#include <vector>

namespace stashwick::test {
namespace {

using ::testing::ElementsAreArray;
using Fractions = std::vector<std::optional<double>>;

Fractions passedOn(const Fractions &reported)
{
    Fractions passed;
    const SavePipeline::ProgressCallback progress =
        inVisibleSteps([&](std::optional<double> fraction) { passed.push_back(fraction); });
    for (const std::optional<double> &fraction : reported)
        progress(fraction);
    return passed;
}

struct StepCase {
    const char *name;
    Fractions reported;
    Fractions passed;
};

TEST(ProgressStepsTest, PassesVisibleRisesFallsTheEndAndUnknownFractions)
{
    const StepCase cases[] = {
        {"the first report", {0.0001}, {0.0001}},
        {"rises below a thousandth", {0.1, 0.1004, 0.1008, 0.1012}, {0.1, 0.1012}},
        {"the end after small rises", {0.9995, 0.9998, 1.0}, {0.9995, 1.0}},
        {"a fall, as a new estimate starts", {0.4, 0.0002, 0.0004}, {0.4, 0.0002}},
        {"an unknown fraction", {0.3, std::nullopt, 0.3002}, {0.3, std::nullopt, 0.3002}},
        {"the end twice", {1.0, 1.0}, {1.0, 1.0}},
    };
    for (const StepCase &c : cases)
        EXPECT_THAT(passedOn(c.reported), ElementsAreArray(c.passed)) << c.name;
}

// As a 100 MB download reports: a chunk at a time, ending on the whole.
TEST(ProgressStepsTest, AChunkByChunkDownloadIsPassedOnInAThousandStepsAtMost)
{
    Fractions reported;
    constexpr int kChunks = 6133;
    for (int chunk = 1; chunk <= kChunks; ++chunk)
        reported.push_back(double(chunk) / kChunks);
    const Fractions passed = passedOn(reported);
    EXPECT_LE(passed.size(), 1001u);
    ASSERT_FALSE(passed.empty());
    EXPECT_EQ(passed.back(), 1.0);
    for (std::size_t i = 1; i < passed.size(); ++i)
        EXPECT_LT(*passed[i] - *passed[i - 1], 2 * kVisibleProgressStep) << "no visible step is left out";
}

} // namespace
} // namespace stashwick::test
