// How a video's frames are paced to the screen: frames handed over at their times, each painted
// once its wait is over (a little later, as the event loop gets to it) unless a newer one came
// meanwhile.
#include "viewer/PaintPacing.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

namespace stashwick {
namespace {

constexpr qint64 kMillisecond = 1'000'000;
constexpr qint64 kRefresh60 = 16'666'667;

struct Paced {
    int painted = 0;
    int replaced = 0;
    std::vector<qint64> paints;
};

// Hands over frames at `arrivals` (nanoseconds, in order); each paint begins `lag` after its wait.
Paced pace(const std::vector<qint64> &arrivals, qint64 lag)
{
    PaintPacing pacing;
    Paced paced;
    std::optional<qint64> due;
    const auto paintUpTo = [&](qint64 now) {
        if (due && *due <= now) {
            pacing.painted(*due, kRefresh60);
            paced.paints.push_back(*due);
            ++paced.painted;
            due.reset();
        }
    };
    for (const qint64 arrival : arrivals) {
        paintUpTo(arrival);
        if (due) {
            ++paced.replaced;
            continue;
        }
        due = arrival + pacing.waitFrom(arrival, kRefresh60) * kMillisecond + lag;
    }
    paintUpTo(std::numeric_limits<qint64>::max());
    return paced;
}

// Frames at `fps` for `seconds`, each `jitter` early or late in turn.
std::vector<qint64> framesAt(double fps, double seconds, qint64 jitter = 0)
{
    std::vector<qint64> arrivals;
    for (int frame = 0; frame < fps * seconds; ++frame)
        arrivals.push_back(qint64(frame * 1e9 / fps) + (frame % 2 ? jitter : -jitter) + jitter);
    return arrivals;
}

TEST(PaintPacing, PaintsEveryFrameOfAVideoAtTheScreensRate)
{
    struct Case {
        const char *what;
        qint64 jitter;
        qint64 lag;
    };
    for (const Case &c : {Case{"on time", 0, 0}, Case{"each paint 1.5 ms late", 0, 1'500'000},
                          Case{"frames 3 ms early and late in turn", 3 * kMillisecond, 500'000},
                          Case{"both", 3 * kMillisecond, 2 * kMillisecond}}) {
        const Paced paced = pace(framesAt(60, 10, c.jitter), c.lag);
        EXPECT_EQ(paced.replaced, 0) << c.what;
        EXPECT_EQ(paced.painted, 600) << c.what;
    }
}

TEST(PaintPacing, NeverPaintsMoreOftenThanTheScreenShows)
{
    for (const double fps : {61.0, 90.0, 120.0, 240.0, 1000.0}) {
        const Paced paced = pace(framesAt(fps, 10), 0);
        // Ten seconds of a 60 Hz screen, and the first paint.
        EXPECT_LE(paced.painted, 601) << fps << " frames a second";
        EXPECT_GE(paced.painted, 590) << fps << " frames a second";
        for (size_t paint = 1; paint < paced.paints.size(); ++paint)
            ASSERT_GE(paced.paints[paint] - paced.paints[paint - 1], kRefresh60 / 2) << fps << " frames a second";
    }
}

TEST(PaintPacing, PaintsAtOnceAfterAPause)
{
    PaintPacing pacing;
    EXPECT_EQ(pacing.waitFrom(0, kRefresh60), 0) << "the first paint";
    pacing.painted(0, kRefresh60);
    EXPECT_EQ(pacing.waitFrom(10 * kMillisecond, kRefresh60), 7) << "the rest of the refresh, in whole milliseconds";
    EXPECT_EQ(pacing.waitFrom(kRefresh60, kRefresh60), 0);
    EXPECT_EQ(pacing.waitFrom(1000 * kMillisecond, kRefresh60), 0);
    // A paint long after its slot: the next may come no sooner than half a refresh after it.
    pacing.painted(1000 * kMillisecond, kRefresh60);
    EXPECT_EQ(pacing.waitFrom(1000 * kMillisecond, kRefresh60), 9);
}

} // namespace
} // namespace stashwick
