/*
 * Reads the kernel's counters from /proc into a sample and turns two samples into the load between
 * them. Most counters are running totals that mean something only as a difference, so a caller
 * samples before and after a step and passes the two in that order. Dirty and available memory are
 * amounts at a moment instead, and are taken from the first sample alone.
 */
#include "bench/support/MachineLoad.h"

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace stashwick::bench {
namespace {

// The "cpu" line of /proc/stat: user nice system idle iowait irq softirq steal ...
void readProcessorTimes(MachineSample &sample)
{
    std::ifstream stat("/proc/stat");
    std::string label;
    std::int64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    const double tick = 1.0 / double(::sysconf(_SC_CLK_TCK));
    // Idle and iowait are left out, since no processor works during either.
    sample.busySeconds = double(user + nice + system + irq + softirq) * tick;
    sample.stolenSeconds = double(steal) * tick;
}

void readMemoryCounters(MachineSample &sample)
{
    std::ifstream vmstat("/proc/vmstat");
    std::string name;
    std::int64_t value = 0;
    const std::int64_t page = ::sysconf(_SC_PAGESIZE);
    while (vmstat >> name >> value) {
        // Direct scans can be split over several counters with this prefix, so they are added up;
        // the throttle counter shares the prefix but does not count scanned pages.
        if (name.starts_with("pgscan_direct") && name != "pgscan_direct_throttle")
            sample.directReclaimScans += value;
        else if (name == "compact_stall")
            sample.compactionStalls = value;
        else if (name == "nr_dirty" || name == "nr_writeback")
            sample.dirtyBytes += value * page;
    }
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        std::int64_t kibibytes = 0;
        if (fields >> key >> kibibytes && key == "MemAvailable:")
            sample.availableBytes = kibibytes * 1024;
    }
}

} // namespace

MachineSample sampleMachine()
{
    MachineSample sample;
    sample.at = std::chrono::steady_clock::now();
    readProcessorTimes(sample);
    readMemoryCounters(sample);
    return sample;
}

MachineLoad loadBetween(const MachineSample &start, const MachineSample &end)
{
    const double span = std::chrono::duration<double>(end.at - start.at).count();
    // Seconds of work per second of span give processors: 6 busy seconds over 2 seconds are 3
    // processors. An empty span gives rates of 0 instead of a division by zero.
    const double per = span > 0 ? 1 / span : 0;
    return {(end.busySeconds - start.busySeconds) * per,
            (end.stolenSeconds - start.stolenSeconds) * per,
            end.directReclaimScans - start.directReclaimScans,
            end.compactionStalls - start.compactionStalls,
            start.dirtyBytes,
            start.availableBytes};
}

} // namespace stashwick::bench
