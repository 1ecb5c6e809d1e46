/*
 * Sums the proportional set size over a process tree and keeps the highest sum that a background
 * thread sees.
 */
#include "bench/support/ProcessMemory.h"

#include "bench/support/ProcessTree.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace stashwick::bench {
namespace {

std::int64_t proportionalBytes(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Pss:", 0) == 0)
            return std::stoll(line.substr(4)) * 1024;
    // A process that ended during the walk has no readable figure and counts as 0.
    return 0;
}

} // namespace

std::int64_t treeProportionalBytes(pid_t root)
{
    std::int64_t total = 0;
    for (const pid_t pid : processTree(root))
        total += proportionalBytes(pid);
    return total;
}

// The thread is the last member declared, so the flag and the peak it uses are initialised before
// it starts.
PeakMemoryWatcher::PeakMemoryWatcher(pid_t root)
    : m_root(root), m_thread([this] {
          while (m_running.load()) {
              sample();
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
      })
{
}

PeakMemoryWatcher::~PeakMemoryWatcher()
{
    stop();
}

std::int64_t PeakMemoryWatcher::stop()
{
    // A second call, such as the destructor's after an explicit stop, finds nothing to join and
    // returns the peak already kept.
    if (m_thread.joinable()) {
        m_running = false;
        m_thread.join();
        sample();
    }
    return m_peak.load();
}

void PeakMemoryWatcher::sample()
{
    const std::int64_t now = treeProportionalBytes(m_root);
    std::int64_t peak = m_peak.load();
    // A failed exchange reloads `peak`, so the loop ends once this value is stored or a larger one
    // is there.
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace stashwick::bench
