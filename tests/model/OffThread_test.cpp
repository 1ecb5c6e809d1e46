// Blocking work of ours runs beside Qt's own threads, never on them.
#include "model/OffThread.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace stashwick::test {
namespace {

// Qt's painting splits some images across its global pool and waits for them: had a save's
// work taken every thread of that pool (both, on a two-core machine), a window would stop
// painting until the work ended.
TEST(OffThread, BlockingWorkLeavesQtsOwnPoolFree)
{
    QThreadPool *qtPool = QThreadPool::globalInstance();
    const int works = qtPool->maxThreadCount();
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    bool released = false;
    std::vector<QFuture<WorkOutcome<Done>>> futures;
    for (int i = 0; i < works; ++i) {
        futures.push_back(offThread([&] {
            std::unique_lock lock(mutex);
            ++running;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }));
    }
    {
        std::unique_lock lock(mutex);
        // A guard only: every piece of work starts at once on a pool of its own size.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return running == works; }));
    }
    EXPECT_EQ(qtPool->activeThreadCount(), 0);

    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (QFuture<WorkOutcome<Done>> &future : futures)
        future.waitForFinished();
}

} // namespace
} // namespace stashwick::test
