#include "bench/support/ProcessTree.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace stashwick::bench {
namespace {

std::vector<std::string> entriesOf(const std::string &path)
{
    std::vector<std::string> entries;
    DIR *folder = opendir(path.c_str());
    if (!folder)
        return entries;
    while (const dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            entries.emplace_back(entry->d_name);
    closedir(folder);
    return entries;
}

// The children of `pid` now, from each of its threads' lists (a child is listed under the
// thread that started it). Reading only the tree's own lists, not every process's parent,
// keeps a sample cheap on a machine that runs many processes.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string &task : entriesOf(tasks)) {
        std::ifstream list(tasks + "/" + task + "/children");
        pid_t child = 0;
        while (list >> child)
            children.push_back(child);
    }
    return children;
}

struct StatLine {
    std::string name;
    std::vector<long long> fields; // stat(5)'s fields from the 4th (ppid) on
};

// One /proc stat file; no fields when it is gone.
StatLine readStat(const std::string &path)
{
    std::ifstream stat(path);
    std::string line;
    StatLine read;
    if (!std::getline(stat, line))
        return read;
    // The command name may hold spaces and parentheses: it lies between the first '(' and
    // the last ')'.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return read;
    read.name = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    fields >> state;
    long long field = 0;
    while (fields >> field)
        read.fields.push_back(field);
    return read;
}

// The sum of stat(5)'s fields `first` to `last`, numbered as there.
long long fieldSum(const StatLine &stat, int first, int last)
{
    constexpr int kFirstNumbered = 4;
    long long sum = 0;
    for (int number = first; number <= last; ++number)
        if (number - kFirstNumbered < int(stat.fields.size()))
            sum += stat.fields[std::size_t(number - kFirstNumbered)];
    return sum;
}

// utime + stime + cutime + cstime in clock ticks: the process's own time and that of its
// children it has waited for, which have left /proc.
long long cpuTicks(pid_t pid)
{
    return fieldSum(readStat("/proc/" + std::to_string(pid) + "/stat"), 14, 17);
}

} // namespace

std::vector<pid_t> processTree(pid_t root)
{
    std::vector<pid_t> tree;
    if (::access(("/proc/" + std::to_string(root)).c_str(), F_OK) != 0)
        return tree;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        tree.push_back(pid);
        for (const pid_t child : childrenOf(pid))
            pending.push_back(child);
    }
    return tree;
}

double treeCpuSeconds(pid_t root)
{
    long long ticks = 0;
    for (const pid_t pid : processTree(root))
        ticks += cpuTicks(pid);
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

std::map<std::string, long long> threadTicks(pid_t root)
{
    std::map<std::string, long long> ticks;
    for (const pid_t pid : processTree(root)) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const std::string &task : entriesOf(tasks)) {
            const StatLine stat = readStat(tasks + "/" + task + "/stat");
            if (!stat.fields.empty())
                ticks[stat.name] += fieldSum(stat, 14, 15);
        }
    }
    return ticks;
}

std::map<std::string, double> threadMilliseconds(pid_t root)
{
    std::map<std::string, double> milliseconds;
    for (const auto &[thread, time] : threadTimes(root))
        milliseconds[time.name] += time.milliseconds;
    return milliseconds;
}

std::map<pid_t, ThreadTime> threadTimes(pid_t root)
{
    std::map<pid_t, ThreadTime> times;
    for (const pid_t pid : processTree(root)) {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const std::string &task : entriesOf(tasks)) {
            const StatLine stat = readStat(tasks + "/" + task + "/stat");
            // schedstat: the time on a processor in nanoseconds, then the time spent waiting
            // for one, then the number of times it ran.
            std::ifstream schedstat(tasks + "/" + task + "/schedstat");
            long long nanoseconds = 0;
            long long waited = 0;
            long long runs = 0;
            if (!stat.fields.empty() && schedstat >> nanoseconds >> waited >> runs)
                times[pid_t(std::stol(task))] = {stat.name, double(nanoseconds) / 1e6, runs};
        }
    }
    return times;
}

} // namespace stashwick::bench
