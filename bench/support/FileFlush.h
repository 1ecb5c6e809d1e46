// A peer that leaves its files in the page cache, flushed to the disk after it ran, so that
// it can also be compared as the durable writer a save is. The benchmark flushes the files
// itself and times that alone: the peer pays no process start for it.
#pragma once

#include <string>
#include <vector>

namespace stashwick::bench {

struct FlushCost {
    double milliseconds = 0;
    double cpuSeconds = 0; // this thread's, user and system
};

// Flushes each file's data to the disk (fdatasync), in order, on the calling thread.
// Throws std::runtime_error when a file cannot be opened or flushed.
FlushCost flushFiles(const std::vector<std::string> &paths);

} // namespace stashwick::bench
