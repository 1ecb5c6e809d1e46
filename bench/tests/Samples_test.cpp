/*
 * Checks how benchmark samples are summarized and in what order interleaved contestants run. The
 * contestants here are counters instead of timed work: each returns its own run number, so a
 * summary's minimum and median reveal exactly which runs were recorded.
 */
#include "bench/support/Samples.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace stashwick::bench;

namespace {

TEST(BenchSamples, SummarizeTakesTheMiddleValueAndTheSmallest)
{
    struct Case {
        std::vector<double> samples;
        Summary expected;
    };
    // The expected values are median, minimum and sample count. For 8, 2, 4, 6 the middle values
    // are 4 and 6, so the median is 5. No samples must give zeros.
    const Case cases[] = {
        {{5, 1, 3}, {3, 1, 3}},
        {{8, 2, 4, 6}, {5, 2, 4}}, // an even count: the mean of the two middle values
        {{7}, {7, 7, 1}},
        {{}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        const Summary summary = summarize(c.samples);
        EXPECT_EQ(summary.median, c.expected.median);
        EXPECT_EQ(summary.min, c.expected.min);
        EXPECT_EQ(summary.samples, c.expected.samples);
    }
}

// Every run of a contestant is logged; each returns the number of its run so far, so that a
// summary shows which runs it was made of.
struct Log {
    std::vector<std::string> order;
    std::map<std::string, int> runs;

    // The returned function keeps a pointer to this Log, so the Log must outlive it; the name is
    // copied.
    std::function<double()> run(const std::string &name)
    {
        return [this, name] {
            order.push_back(name);
            return double(++runs[name]);
        };
    }
};

TEST(BenchSamples, WarmUpsRunFirstUnrecordedThenTheOrderRotatesFromRoundToRound)
{
    Log log;
    const auto summaries =
        runInterleaved({{"a", log.run("a")}, {"b", log.run("b")}, {"c", log.run("c")}}, {.warmups = 1, .samples = 3});
    // The first a, b, c is the warm-up. The three rounds then start with a, b and c in turn, so
    // each contestant goes first once.
    EXPECT_EQ(log.order, (std::vector<std::string>{"a", "b", "c", "a", "b", "c", "b", "c", "a", "c", "a", "b"}));
    ASSERT_EQ(summaries.size(), 3u);
    for (const Summary &summary : summaries) {
        // Runs 2, 3 and 4: the warm-up (run 1) is not among them.
        EXPECT_EQ(summary.min, 2);
        EXPECT_EQ(summary.median, 3);
        EXPECT_EQ(summary.samples, 3);
    }
}

TEST(BenchSamples, SeveralFiguresOfOneRunAreSummarizedApart)
{
    // Two warm-ups and five samples make 7 runs. Runs 3 to 7 are recorded, so the first figure has
    // minimum 3 and median 5, and the second, a hundred times larger, 300 and 500.
    int run = 0;
    const auto summaries =
        runInterleaved(std::vector<MultiFigureContestant>{{"process",
                                                           [&] {
                                                               ++run;
                                                               return std::vector<double>{double(run), 100.0 * run};
                                                           }}},
                       {.warmups = 2, .samples = 5});
    ASSERT_EQ(summaries.size(), 1u);
    // The outer index is the contestant, the inner one the figure within its run.
    ASSERT_EQ(summaries[0].size(), 2u);
    EXPECT_EQ(summaries[0][0].min, 3);
    EXPECT_EQ(summaries[0][0].median, 5);
    EXPECT_EQ(summaries[0][1].min, 300);
    EXPECT_EQ(summaries[0][1].median, 500);
    EXPECT_EQ(summaries[0][1].samples, 5);
}

} // namespace
