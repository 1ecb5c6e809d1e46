// Runs a program the way a user would, as a process of its own, and measures it from the
// outside: wall time from start to exit and the peak memory of its whole process tree.
// Benchmarks run their own side the same way (this program again, with arguments that pick
// the part to run), so that both sides pay for start-up and neither enjoys a warm cache of
// the other's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stashwick::bench {

struct ProcessResult {
    double milliseconds = 0;
    // Processor time, user and system, of the program and of every process below it that
    // was waited for, all their threads included.
    double cpuSeconds = 0;
    std::int64_t peakBytes = 0; // the whole tree's proportional share, sampled every 10 ms
    // The program's own peak resident size (its VmHWM) as the kernel kept it, no peak
    // between two samples missed; runWithOwnPeak alone measures it, else 0.
    std::int64_t maxResidentBytes = 0;
    int exitCode = -1;  // -1 when the program did not start or died of a signal
    std::string output; // its standard output
};

// Starts argv[0] (looked up on PATH) with the rest as its arguments, waits for it to end and
// returns what it measured. Standard error goes to ours.
ProcessResult runProcess(const std::vector<std::string> &argv);

// As runProcess, but throws std::runtime_error when the program did not start or did not
// exit with 0: a benchmark must not report the time of a run that failed.
ProcessResult runChecked(const std::vector<std::string> &argv);

// As runChecked, with the program started from a small parent of its own that reports its
// peak resident size (a program started from the benchmark itself would inherit the
// benchmark's). Its time includes that parent's start, a millisecond or less.
ProcessResult runWithOwnPeak(const std::vector<std::string> &argv);

// Bytes as MiB, the unit of every memory figure.
double mebibytes(std::int64_t bytes);

// This benchmark program's own path, to run a part of it as a process.
std::string thisProgram();

// Where a folder's files are kept, for the benchmark's output: "disk", or "memory (tmpfs):
// not what a user's disk would show" when it is a file system held in memory.
std::string describeFolder(const std::string &path);

// Whether a program is on PATH, so a benchmark can report a missing peer instead of failing.
bool programExists(const std::string &name);

} // namespace stashwick::bench
