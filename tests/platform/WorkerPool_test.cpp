// Work run while idle: at the idle priority while it runs, and the thread as it was after.
#include "platform/WorkerPool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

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
    runWhileIdle([&] { during = policyOfThisThread(); });
    EXPECT_EQ(during, SCHED_IDLE);
    EXPECT_EQ(policyOfThisThread(), before) << "a pool thread goes on to other work at its own priority";
}

} // namespace
} // namespace stashwick
