// Keeps a growing file's data flowing to the disk while more is appended: once enough new
// bytes have come, a thread of its own hands them to a write-out (the download's starts
// writing them and flushes the file), so that the writer never waits for the disk and the
// flush that makes the file durable at the end finds little left to write. The thread starts
// with the first window, so a small file never has one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace stashwick {

// A stretch of a file, in bytes from its start.
struct FileRange {
    std::size_t offset = 0;
    std::size_t length = 0;

    friend bool operator==(const FileRange &, const FileRange &) = default;
};

class WriteBehind {
public:
    // `writeOut(fresh, previous)` writes `fresh` (never empty) out to the disk; `previous` is
    // what it was given as fresh the time before (empty the first time), for a write-out that
    // waits on it. It returns 0, or the errno of its failure; it runs on the write-behind
    // thread, never on the writer's.
    using WriteOut = std::function<int(FileRange fresh, FileRange previous)>;

    WriteBehind(WriteOut writeOut, std::size_t window);
    // Stops the thread and waits for a write-out under way.
    ~WriteBehind();
    WriteBehind(const WriteBehind &) = delete;
    WriteBehind &operator=(const WriteBehind &) = delete;

    // The file now holds `total` bytes. Asks for a write-out when a window has come since
    // the last one was asked for; bytes that come while one is under way go with the next.
    void wrote(std::size_t total);
    // Stops the thread after a write-out under way, and returns the errno of the first that
    // failed, or 0. The system reports a failed write to one caller only, so a failure
    // seen here must reach whoever makes the file durable.
    int stop();

private:
    void run();

    const WriteOut m_writeOut;
    const std::size_t m_window;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::size_t m_askedTo = 0;   // the end of the bytes the writer asked to write out
    std::size_t m_startedTo = 0; // the end of the bytes handed to a write-out
    bool m_stopping = false;
    int m_failure = 0;
    std::thread m_thread;
};

} // namespace stashwick
