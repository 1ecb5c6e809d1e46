// Running work over a long list on several cores.
#pragma once

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace stashwick {

// No bound on threads but the cores.
inline constexpr std::size_t kEveryCore = std::size_t(-1);

// Runs `work(begin, end)` over [0, count) in blocks of `blockSize` indexes, each block in
// order, on up to `maxThreads` threads (this one among them), no more than there are
// cores or blocks. Each thread takes the next block until none are left, so that a core
// other programs keep busy holds up no one. Blocks are taken in order and none is started
// after one fails, so every block before a failed one has run: once all have stopped, the
// first failure in index order is the one raised. With no thread to spare, fewer run.
// This thread takes the first block before it starts the others: when a new thread took
// it, reading 100,000 items left 14 MB more of the process held once they were built.
template <typename Work>
void inParallelBlocks(std::size_t count, std::size_t blockSize, std::size_t maxThreads, Work work)
{
    const std::size_t blocks = (count + blockSize - 1) / blockSize;
    const std::size_t cores = std::size_t(std::max(1, QThread::idealThreadCount()));
    const std::size_t threads = std::max<std::size_t>(1, std::min({maxThreads, cores, blocks}));
    std::atomic<std::size_t> nextBlock = 0;
    std::vector<std::exception_ptr> failures(blocks);
    const auto run = [&](std::size_t block) {
        for (; block < blocks; block = nextBlock++) {
            try {
                const std::size_t begin = block * blockSize;
                work(begin, std::min(count, begin + blockSize));
            } catch (...) {
                failures[block] = std::current_exception();
                nextBlock = blocks;
            }
        }
    };
    {
        const std::size_t first = nextBlock++;
        std::vector<std::jthread> workers;
        for (std::size_t thread = 1; thread < threads; ++thread) {
            try {
                workers.emplace_back([&] { run(nextBlock++); });
            } catch (const std::system_error &) {
                break;
            }
        }
        run(first);
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace stashwick
