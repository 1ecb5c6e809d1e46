// Memory as a user's machine pays for it: the proportional set size (shared pages split
// among their sharers) summed over a process and every process below it, children and
// grandchildren alike (a web engine's renderer, an ffmpeg program), sampled while they run.
#pragma once

#include <atomic>
#include <cstdint>
#include <sys/types.h>
#include <thread>

namespace stashwick::bench {

// The summed proportional set size of `root` and all its descendants now, in bytes.
std::int64_t treeProportionalBytes(pid_t root);

// Samples a process tree on a thread of its own until destroyed or stopped, keeping the peak.
class PeakMemoryWatcher {
public:
    explicit PeakMemoryWatcher(pid_t root);
    ~PeakMemoryWatcher();
    PeakMemoryWatcher(const PeakMemoryWatcher &) = delete;
    PeakMemoryWatcher &operator=(const PeakMemoryWatcher &) = delete;

    // Stops sampling (after one last sample) and returns the peak in bytes.
    std::int64_t stop();

private:
    void sample();

    pid_t m_root;
    std::atomic<bool> m_running{true};
    std::atomic<std::int64_t> m_peak{0};
    std::thread m_thread;
};

} // namespace stashwick::bench
