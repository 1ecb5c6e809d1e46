// A quit ends the program once its objects are gone, waiting for the work still running on
// the worker threads only until a deadline: a stage blocked on a slow disk, a stalled network
// or a busy processor keeps no quit waiting.
#include "platform/WorkerPool.h"
#include "shell/QuitEnd.h"

#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace stashwick {
namespace {

using namespace std::chrono_literals;

TEST(QuitEnd, EndsTheProgramWithoutWaitingForAStageThatDoesNotEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A quit that waited for the stage would never end: the alarm ends it instead,
            // which fails the test.
            ::alarm(60);
            workerPool()->start([] {
                for (;;)
                    ::pause();
            });
            endWhenBackgroundWorkEnds(std::chrono::steady_clock::now(), 3);
        },
        testing::ExitedWithCode(3), "");
}

TEST(QuitEnd, WaitsForWorkThatEndsBeforeTheDeadline)
{
    std::atomic<bool> ended = false;
    workerPool()->start([&ended] { ended = true; });
    endWhenBackgroundWorkEnds(std::chrono::steady_clock::now() + 1h, 3);
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace stashwick
