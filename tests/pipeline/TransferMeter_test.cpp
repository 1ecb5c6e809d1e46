/*
 * Replays counts and readings against a meter whose clock is a variable of the test, so nothing
 * waits and the rates can be worked out by hand. A rate is the bytes gained since the oldest mark
 * in a five-second window, divided by the time since that mark. The table covers short sequences,
 * and a separate test runs a long transfer that slows down.
 */
#include "pipeline/TransferMeter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace stashwick;

namespace {

// One record (when `bytes` is set) or one reading, at a time on the test's clock.
struct Step {
    double time;
    std::optional<std::int64_t> bytes;
    std::optional<std::int64_t> expected = std::nullopt;
    std::optional<TransferMeter::Reading> reading = std::nullopt;
};
Step record(double time, std::int64_t bytes, std::optional<std::int64_t> expected = std::nullopt)
{
    return {time, bytes, expected};
}
Step read(double time, std::optional<TransferMeter::Reading> reading)
{
    // The empty byte count is what makes the loop below treat this step as a reading.
    return {time, std::nullopt, {}, reading};
}

struct MeterCase {
    // Also used as the GoogleTest name of the case, so it must be unique and made of letters and
    // digits.
    const char *name;
    std::vector<Step> steps;
};
void PrintTo(const MeterCase &c, std::ostream *out)
{
    *out << c.name;
}

using R = TransferMeter::Reading;
const std::optional<R> kNone;

class TransferMeterSequence : public testing::TestWithParam<MeterCase> {};

TEST_P(TransferMeterSequence, ReadsAsExpected)
{
    double now = 0;
    TransferMeter meter([&] { return now; });
    // Counts readings only, since a record moves on before the increment: in StalledTransferFades,
    // "step 1" is the reading at 6 s.
    int index = 0;
    for (const Step &step : GetParam().steps) {
        // The meter's clock refers to this variable, so it has to be set before the meter is
        // called.
        now = step.time;
        if (step.bytes) {
            meter.record(*step.bytes, step.expected);
            continue;
        }
        const std::optional<R> actual = meter.reading();
        // Fatal, because the comparisons below dereference the expected reading once the actual
        // one is known to exist.
        ASSERT_EQ(actual.has_value(), step.reading.has_value()) << "step " << index;
        if (actual) {
            EXPECT_EQ(actual->bytes, step.reading->bytes) << "step " << index;
            EXPECT_EQ(actual->expected, step.reading->expected) << "step " << index;
            ASSERT_EQ(actual->bytesPerSecond.has_value(), step.reading->bytesPerSecond.has_value()) << "step " << index;
            if (actual->bytesPerSecond) {
                EXPECT_DOUBLE_EQ(*actual->bytesPerSecond, *step.reading->bytesPerSecond) << "step " << index;
            }
        }
        ++index;
    }
}

// StalledTransferFades shows the window's edge. At 5 s the mark at 0 s still counts: 1000 bytes
// over 5 s give 200. At 6 s the oldest mark is the one at 1 s, with no gain since, so the rate is
// 0. At 6.5 s no mark is left and there is no rate. A mark must also be a second old to give one,
// hence none at 3.5 s after the restart at 3 s.
INSTANTIATE_TEST_SUITE_P(
    Meter, TransferMeterSequence,
    testing::Values(
        MeterCase{"NothingRecorded", {read(0, kNone)}}, MeterCase{"NoByteYet", {record(0, 0, 1000), read(2, kNone)}},
        MeterCase{"FirstSecondHasNoRate", {record(0, 100, 1000), record(0.5, 200, 1000), read(0.9, R{200, 1000, {}})}},
        MeterCase{"RateFromTheOldestMarkInTheWindow",
                  {record(0, 0, 4000), record(1, 1000, 4000), record(2, 2000, 4000), read(2, R{2000, 4000, 1000.0})}},
        MeterCase{"CloseCountsAddNoMark",
                  {record(0, 100), record(0.3, 200), record(0.6, 300), read(1.5, R{300, {}, 200.0 / 1.5})}},
        MeterCase{"SmallerCountStartsANewWindow",
                  {record(0, 1000), record(2, 3000), record(3, 10), read(3.5, R{10, {}, {}}), read(4, R{10, {}, 0.0})}},
        MeterCase{"TotalThatDisappears", {record(0, 100, 1000), record(0.2, 200), read(0.4, R{200, {}, {}})}},
        MeterCase{"StalledTransferFades",
                  {record(0, 0), record(1, 1000), read(5, R{1000, {}, 200.0}), read(6, R{1000, {}, 0.0}),
                   read(6.5, R{1000, {}, {}})}},
        MeterCase{"OldMarksLeaveOnRecord", {record(0, 100), record(6, 700), read(7, R{700, {}, 0.0})}}),
    [](const testing::TestParamInfo<MeterCase> &info) { return std::string(info.param.name); });

TEST(TransferMeter, LongTransferReadsTheLastFiveSeconds)
{
    double now = 0;
    TransferMeter meter([&] { return now; });
    for (int i = 0; i <= 100; ++i) {
        now = i * 0.5;
        // 2000 bytes a second up to 40 s, then 20. The last count is 80200 at 50 s and the window
        // begins at 45 s with 80100, so the fast part must leave no trace in the rate.
        meter.record(i < 80 ? i * 1000 : 80000 + (i - 80) * 10, std::nullopt);
    }
    const auto reading = meter.reading();
    ASSERT_TRUE(reading);
    EXPECT_DOUBLE_EQ(*reading->bytesPerSecond, 100.0 / 5.0);
}

} // namespace
