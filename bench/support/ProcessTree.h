// A process and every process below it, children and grandchildren alike, as /proc shows
// them now, and what the whole tree has used of the processors.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace stashwick::bench {

// `root` first, then its descendants; empty when `root` is gone.
std::vector<pid_t> processTree(pid_t root);

// Processor seconds (user and system) the tree has used since it started, including the
// processes in it that have already ended and been waited for.
double treeCpuSeconds(pid_t root);

// Processor clock ticks (user and system) each thread of the tree has used, by the thread's
// name, the threads of one name (a pool's workers) summed: what names a thread that ticks.
// Threads that have ended are not counted; treeCpuSeconds still holds their time.
std::map<std::string, long long> threadTicks(pid_t root);

// The same threads' processor time in milliseconds, as the scheduler accounts it to the
// nanosecond: a thread that wakes for a moment now and then is charged a whole tick or
// nothing above, whichever tick its moment happens to span.
std::map<std::string, double> threadMilliseconds(pid_t root);

// One thread's name, its processor time so far in milliseconds, to the nanosecond, and the
// number of times it was put on a processor: how often it woke, whatever the machine's speed.
struct ThreadTime {
    std::string name;
    double milliseconds = 0;
    long long runs = 0;
};

// Each living thread of the tree, by its thread id.
std::map<pid_t, ThreadTime> threadTimes(pid_t root);

} // namespace stashwick::bench
