#include "bench/support/ProcessTree.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

// utime + stime + cutime + cstime in clock ticks: the process's own time and that of its
// children it has waited for, which have left /proc.
long long cpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // The fields after the command name (which may hold spaces) start at its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long ticks = 0;
    // Fields 14 to 17 of stat(5); the state (field 3) is the first one read here.
    for (int number = 3; number <= 17 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::stoll(field);
    return ticks;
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

} // namespace stashwick::bench
