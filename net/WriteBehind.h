// Keeps a growing file's data flowing to the disk while more is appended: once enough new
// bytes have come, a thread of its own flushes the file, so that the writer never waits for
// the disk and the flush that later makes the file durable finds little left to write. The
// thread starts with the first flush, so a small file never has one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace stashwick {

class WriteBehind {
public:
    // `flush` writes the file's data to the disk and returns 0, or returns the errno of its
    // failure; it runs on the write-behind thread, never on the writer's.
    using Flush = std::function<int()>;

    WriteBehind(Flush flush, std::size_t window);
    // Stops the thread and waits for a flush under way.
    ~WriteBehind();
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // The file now holds `total` bytes. Asks for a flush when a window has come since the
    // last one began; a flush already under way is never queued twice.
    void wrote(std::size_t total);
    // Stops the thread after a flush under way, and returns the errno of the first flush
    // that failed, or 0. A flush reports its failure only once, so it must reach whoever
    // makes the file durable.
    int stop();

private:
    void run();

    const Flush m_flush;
    const std::size_t m_window;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::size_t m_flushedFrom = 0; // the size when the latest flush was asked for
    bool m_flushWanted = false;
    bool m_stopping = false;
    int m_failure = 0;
    std::thread m_thread;
};

} // namespace stashwick
