/*
 * Pushes the data of already written files out to the disk, one after another, and returns the
 * wall time and this thread's processor time that it took.
 */
#include "bench/support/FileFlush.h"

#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace stashwick::bench {
namespace {

double threadCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void flushFile(const std::string &path)
{
    // fdatasync accepts a descriptor opened for reading, so the file needs no write access here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fdatasync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    // The descriptor is closed by now, so a failure leaks none; files later in the list stay
    // unflushed.
    if (!flushed)
        throw std::runtime_error("cannot flush " + path);
}

} // namespace

FlushCost flushFiles(const std::vector<std::string> &paths)
{
    const double cpuBefore = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (const std::string &path : paths)
        flushFile(path);
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            threadCpuSeconds() - cpuBefore};
}

} // namespace stashwick::bench
