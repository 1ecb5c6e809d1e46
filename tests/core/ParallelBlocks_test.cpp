/*
 * Checks how inParallelBlocks cuts a count of indices into blocks, runs them on a limited number
 * of threads and passes on a failure. The callbacks record what they were given in atomics or
 * behind a mutex, and the checks read the records without a lock once the call has returned.
 * Failures are told apart by their message, which failureOf takes from the exception that leaves
 * the call.
 */
#include "core/ParallelBlocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace stashwick;

namespace {

TEST(ParallelBlocks, RunsEveryIndexOnceInBlocksOfTheGivenSize)
{
    // The counts sit around a block's edge: 512 gives one block, 513 a second one with index 512
    // alone, and 0 gives none.
    const struct {
        std::size_t count;
        std::size_t blockSize;
        std::size_t maxThreads;
    } cases[] = {
        {0, 512, kEveryCore},
        {1, 512, kEveryCore},
        {512, 512, kEveryCore},
        {513, 512, kEveryCore},
        {100000, 512, kEveryCore},
        {100000, 25000, 4},
        {10, 3, 1},
    };
    for (const auto &c : cases) {
        std::vector<std::atomic<int>> runs(c.count);
        std::mutex blocksLock;
        std::vector<std::pair<std::size_t, std::size_t>> blocks;
        inParallelBlocks(c.count, c.blockSize, c.maxThreads, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                ++runs[i];
            const std::lock_guard lock(blocksLock);
            blocks.emplace_back(begin, end);
        });
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(runs[i], 1) << "index " << i << " of " << c.count;
        // The division rounds up: 10 indices in blocks of 3 give (10 + 2) / 3 = 4 blocks, the last
        // with one index.
        EXPECT_EQ(blocks.size(), (c.count + c.blockSize - 1) / c.blockSize) << c.count;
        for (const auto &[begin, end] : blocks) {
            EXPECT_EQ(begin % c.blockSize, 0u);
            EXPECT_EQ(end, std::min(c.count, begin + c.blockSize));
        }
    }
}

// The library reader holds less once its items are built when the first chunk is built here.
TEST(ParallelBlocks, TheCallingThreadRunsTheFirstBlock)
{
    std::mutex lock;
    // A default thread id equals no running thread's, so the check also fails if block 0 never
    // runs.
    std::thread::id firstBlockThread;
    inParallelBlocks(8, 1, 4, [&](std::size_t begin, std::size_t) {
        const std::lock_guard guard(lock);
        if (begin == 0)
            firstBlockThread = std::this_thread::get_id();
    });
    EXPECT_EQ(firstBlockThread, std::this_thread::get_id());
}

std::string failureOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "none";
}

// The library reader reports the first broken item in the file, whichever thread met it first.
TEST(ParallelBlocks, RaisesTheFirstFailureInIndexOrderNotInTime)
{
    if (QThread::idealThreadCount() < 2)
        GTEST_SKIP() << "one core: blocks run one after another";
    std::atomic<bool> laterFailed = false;
    const auto failure = failureOf([&] {
        inParallelBlocks(2, 1, 2, [&](std::size_t begin, std::size_t) {
            if (begin == 1) {
                laterFailed = true;
                laterFailed.notify_all();
                throw std::runtime_error("block 1");
            }
            // Block 0 fails only after block 1 has, so the later index is first in time. On a
            // single thread this wait would never end, hence the skip above.
            laterFailed.wait(false);
            throw std::runtime_error("block 0");
        });
    });
    EXPECT_EQ(failure, "block 0");
}

TEST(ParallelBlocks, StartsNoBlockAfterAFailure)
{
    std::vector<std::size_t> started;
    const auto failure = failureOf([&] {
        inParallelBlocks(10, 1, 1, [&](std::size_t begin, std::size_t) {
            // Needs no lock, as one thread at most runs the blocks.
            started.push_back(begin);
            if (begin == 2)
                throw std::runtime_error("block 2");
        });
    });
    EXPECT_EQ(failure, "block 2");
    EXPECT_EQ(started, (std::vector<std::size_t>{0, 1, 2}));
}

} // namespace
