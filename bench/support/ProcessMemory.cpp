#include "bench/support/ProcessMemory.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace stashwick::bench {
namespace {

// The children of `pid` now, from each of its threads' lists (a child is listed under the
// thread that started it). Reading only the tree's own lists, not every process's parent,
// keeps a sample cheap on a machine that runs many processes.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *folder = opendir(tasks.c_str());
    if (!folder)
        return children;
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream list(tasks + "/" + entry->d_name + "/children");
        pid_t child = 0;
        while (list >> child)
            children.push_back(child);
    }
    closedir(folder);
    return children;
}

std::int64_t proportionalBytes(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Pss:", 0) == 0)
            return std::stoll(line.substr(4)) * 1024;
    return 0;
}

} // namespace

std::int64_t treeProportionalBytes(pid_t root)
{
    std::int64_t total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        total += proportionalBytes(pid);
        for (const pid_t child : childrenOf(pid))
            pending.push_back(child);
    }
    return total;
}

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
    while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
    }
}

} // namespace stashwick::bench
