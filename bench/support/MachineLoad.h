// What the rest of the machine was doing while a benchmark ran a step, from the kernel's own
// counters: how many processors were busy (everyone's work, ours included), the time the
// hypervisor took from this machine, the memory that writers had to free themselves, and the
// page cache that was waiting to be written. A run that is slow for the machine's sake is
// then seen beside what the machine did.
#pragma once

#include <chrono>
#include <cstdint>

namespace stashwick::bench {

struct MachineSample {
    std::chrono::steady_clock::time_point at;
    double busySeconds = 0;   // every processor's user, system and interrupt time
    double stolenSeconds = 0; // time the hypervisor ran something else on our processors
    std::int64_t directReclaimScans = 0;
    std::int64_t compactionStalls = 0;
    std::int64_t dirtyBytes = 0; // written but not yet on the disk, or being written
    std::int64_t availableBytes = 0;
};

MachineSample sampleMachine();

struct MachineLoad {
    double busyProcessors = 0; // on average over the span
    double stolenProcessors = 0;
    std::int64_t directReclaimScans = 0;
    std::int64_t compactionStalls = 0;
    std::int64_t dirtyBytesAtStart = 0;
    std::int64_t availableBytesAtStart = 0;
};

MachineLoad loadBetween(const MachineSample &start, const MachineSample &end);

} // namespace stashwick::bench
