// Keeps a growing file's data flowing to the disk while more is appended: once enough new
// bytes have come, a thread of its own asks the system to start writing them out and waits
// for the bytes it asked for the time before, so that the writer never waits for the disk
// and the one flush that later makes the file durable finds little left to write. The
// thread starts with the first window, so a small file never has one.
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
    // `writeOut(fresh, previous)` asks the system to start writing `fresh` (never empty) to
    // the disk, then waits until `previous`, what it was given as fresh the time before
    // (empty the first time), is written. It returns 0, or the errno of its failure; it
    // runs on the write-behind thread, never on the writer's.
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
