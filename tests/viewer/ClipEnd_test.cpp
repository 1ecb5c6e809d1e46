// When a playing clip ends: by the backend's own end, or by its clock when the backend's end
// lags behind a picture the machine could not decode in time.
#include "tests/support/FakeScheduler.h"
#include "viewer/media/ClipEnd.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace stashwick::test {
namespace {

// Far longer than any wait for the backend: what is due by then has come.
constexpr double kLongAfter = 30;

struct Reading {
    double position;
    std::optional<double> duration;
    double rate;
};

class ClipEndTest : public testing::Test {
protected:
    void read(const std::vector<Reading> &readings)
    {
        for (const Reading &reading : readings)
            end.clockRead(reading.position, reading.duration, reading.rate);
    }

    FakeScheduler scheduler;
    int endsByClock = 0;
    ClipEnd end{scheduler, [this] { ++endsByClock; }};
};

struct Case {
    const char *name;
    std::vector<Reading> readings;
    bool endsByClock;
};
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class ClockEnd : public ClipEndTest, public testing::WithParamInterface<Case> {};

TEST_P(ClockEnd, EndsTheClipOnlyWhenItsClockStandsAtTheEndWhilePlaying)
{
    read(GetParam().readings);
    scheduler.advance(kLongAfter);
    EXPECT_EQ(endsByClock, GetParam().endsByClock ? 1 : 0);
    EXPECT_EQ(end.atEnd(), GetParam().endsByClock);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, ClockEnd,
    testing::Values(
        // The sound's last frame ends the clock 11 ms short of the length: the end all the same.
        Case{"SoundEndsShortOfTheLength", {{11.6, 12, 1}, {11.7, 12, 1}, {11.8, 12, 1}, {11.989, 12, 1}}, true},
        Case{"AtTheLength", {{12, 12, 1}}, true}, Case{"AtDoubleSpeed", {{11.95, 12, 2}}, true},
        // A clock that stops in the middle waits for the picture: that is no end.
        Case{"StoppedInTheMiddle", {{6, 12, 1}}, false}, Case{"LengthUnknown", {{11.989, std::nullopt, 1}}, false},
        Case{"PausedAtTheEnd", {{11.989, 12, 1}, {11.989, 12, 0}}, false},
        Case{"SoughtBackFromTheEnd", {{11.989, 12, 1}, {3, 12, 1}}, false}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST_F(ClipEndTest, WaitsAMomentForTheBackendsOwnEndAndTellsItOnce)
{
    read({{11.95, 12, 1}});
    scheduler.advance(0.1);
    EXPECT_EQ(endsByClock, 0);
    EXPECT_TRUE(end.backendEnded());
    scheduler.advance(kLongAfter);
    EXPECT_EQ(endsByClock, 0);
    EXPECT_TRUE(end.atEnd());
}

TEST_F(ClipEndTest, ABackendEndAfterTheClocksIsNotToldAgain)
{
    read({{11.989, 12, 1}});
    scheduler.advance(kLongAfter);
    ASSERT_EQ(endsByClock, 1);
    EXPECT_FALSE(end.backendEnded());
    EXPECT_TRUE(end.atEnd());
}

TEST_F(ClipEndTest, AClipPlayedAgainEndsAgain)
{
    read({{11.989, 12, 1}});
    scheduler.advance(kLongAfter);
    end.left();
    EXPECT_FALSE(end.atEnd());
    read({{0, 12, 1}, {6, 12, 1}, {11.989, 12, 1}});
    scheduler.advance(kLongAfter);
    EXPECT_EQ(endsByClock, 2);
    end.left();
    EXPECT_TRUE(end.backendEnded()) << "the backend's end of the new run is its own";
}

} // namespace
} // namespace stashwick::test
