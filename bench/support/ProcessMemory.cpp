#include "bench/support/ProcessMemory.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace stashwick::bench {
namespace {

// Parent of every process now running, read from /proc/<pid>/stat.
std::unordered_multimap<pid_t, pid_t> childrenByParent()
{
    std::unordered_multimap<pid_t, pid_t> children;
    DIR *proc = opendir("/proc");
    if (!proc)
        return children;
    while (const dirent *entry = readdir(proc)) {
        const pid_t pid = pid_t(std::strtol(entry->d_name, nullptr, 10));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // The command name in parentheses may hold spaces; the fields after it do not.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        children.emplace(parent, pid);
    }
    closedir(proc);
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
    const auto children = childrenByParent();
    std::int64_t total = 0;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        total += proportionalBytes(pid);
        const auto [begin, end] = children.equal_range(pid);
        for (auto it = begin; it != end; ++it)
            pending.push_back(it->second);
    }
    return total;
}

PeakMemoryWatcher::PeakMemoryWatcher(pid_t root)
    : m_root(root)
    , m_thread([this] {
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
