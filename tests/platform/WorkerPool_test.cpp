// Work run while idle: at the idle priority while it runs, and the thread as it was after.
#include "platform/WorkerPool.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace stashwick {
namespace {

int policyOfThisThread()
{
    int policy = -1;
    sched_param parameters{};
    EXPECT_EQ(pthread_getschedparam(pthread_self(), &policy, &parameters), 0);
    return policy;
}

TEST(RunWhileIdle, TheWorkRunsAtTheIdlePriorityAndTheThreadGetsItsOwnBack)
{
    const int before = policyOfThisThread();
    ASSERT_NE(before, SCHED_IDLE);
    int during = -1;
    runWhileIdle([&](const auto &) { during = policyOfThisThread(); });
    EXPECT_EQ(during, SCHED_IDLE);
    EXPECT_EQ(policyOfThisThread(), before) << "a pool thread goes on to other work at its own priority";
}

// At quit such work is abandoned, not waited for: the running work is told so and its thread
// gets its own priority back, so that it gets a processor to stop on however busy the computer
// is; work that has not begun never begins.
TEST(RunWhileIdle, AbandonedWorkIsToldAndRunsAtItsOwnPriorityAgain)
{
    const int before = policyOfThisThread();
    std::atomic<bool> running = false;
    std::atomic<bool> toldToStop = false;
    std::atomic<int> policyWhenTold = -1;
    std::thread worker([&] {
        runWhileIdle([&](const std::function<bool()> &abandoned) {
            running = true;
            while (!abandoned())
                std::this_thread::yield();
            toldToStop = true;
            policyWhenTold = policyOfThisThread();
        });
    });
    while (!running)
        std::this_thread::yield();
    abandonIdleWork();
    worker.join();
    EXPECT_TRUE(toldToStop);
    EXPECT_EQ(policyWhenTold, before);

    bool ran = false;
    runWhileIdle([&](const auto &) { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace stashwick
