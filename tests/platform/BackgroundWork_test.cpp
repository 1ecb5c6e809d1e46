// Background work: a batch job while it runs, the thread as it was after, and abandoned, never
// waited for, when its owner is done with it.
#include "platform/BackgroundWork.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QThreadPool>
#include <atomic>
#include <functional>
#include <future>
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

// Capabilities belong to each thread: this one goes on as a program no administrator started.
void dropThisThreadsCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    data[0].effective = data[1].effective = 0;
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

// A policy the thread could not leave would stay with the pool thread for all its later work.
TEST(BackgroundWork, RunsAsABatchJobAndTheThreadGetsItsOwnPolicyBack)
{
    for (const bool administrator : {true, false}) {
        SCOPED_TRACE(administrator ? "an administrator's program" : "a user's program");
        int before = -1;
        int during = -1;
        int after = -1;
        std::thread([&] {
            if (!administrator)
                dropThisThreadsCapabilities();
            before = policyOfThisThread();
            BackgroundWork().run([&](const auto &) { during = policyOfThisThread(); });
            after = policyOfThisThread();
        }).join();
        ASSERT_EQ(before, SCHED_OTHER);
        EXPECT_EQ(during, SCHED_BATCH);
        EXPECT_EQ(after, SCHED_OTHER);
    }
}

// Qt starts the threads of its global pool from the thread that first hands it work, and a
// thread inherits its starter's policy: Qt's image work done in the background must not leave
// that pool, which the window's painting waits for, a batch job.
TEST(BackgroundWork, ThreadsItStartsInQtsPoolRunAtTheirOwnPolicy)
{
    std::promise<int> policyInPool;
    BackgroundWork().run([&](const auto &) {
        QThreadPool::globalInstance()->start([&] { policyInPool.set_value(policyOfThisThread()); });
    });
    EXPECT_EQ(policyInPool.get_future().get(), SCHED_OTHER);
    QThreadPool::globalInstance()->waitForDone();
}

// Abandoned by its owner, the running work is told so at its next look, and a run that has not
// begun never begins; work made afterwards (the next start within a process) runs.
TEST(BackgroundWork, AbandonedWorkIsToldAndDoesNotBeginAgain)
{
    const BackgroundWork work;
    std::atomic<bool> running = false;
    std::atomic<bool> toldToStop = false;
    std::thread worker([&] {
        work.run([&](const std::function<bool()> &abandoned) {
            running = true;
            while (!abandoned())
                std::this_thread::yield();
            toldToStop = true;
        });
    });
    while (!running)
        std::this_thread::yield();
    work.abandon();
    worker.join();
    EXPECT_TRUE(toldToStop);

    bool ran = false;
    work.run([&](const auto &) { ran = true; });
    EXPECT_FALSE(ran) << "abandoned work does not begin again";
    bool madeLaterRan = false;
    BackgroundWork().run([&](const auto &) { madeLaterRan = true; });
    EXPECT_TRUE(madeLaterRan) << "work made afterwards runs";
}

TEST(BackgroundWork, AnOwnerAbandonsOnlyItsOwnWork)
{
    const BackgroundWork work;
    const BackgroundWork other;
    work.abandon();
    bool otherRan = false;
    other.run([&](const auto &) { otherRan = true; });
    EXPECT_TRUE(otherRan);
}

} // namespace
} // namespace stashwick
