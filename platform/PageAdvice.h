// Telling the kernel how large, short-lived buffers will be used. Where a page fault is dear
// (a virtual machine), a buffer written page after page costs mostly its faults; 2 MiB
// pages cut their number by 512, and the kernel gives them only to memory advised so. A
// buffer that is done with while it stays allocated can give its pages back early.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace stashwick {

inline constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

inline std::uintptr_t roundedDown(const void *address, std::uintptr_t unit)
{
    return reinterpret_cast<std::uintptr_t>(address) & ~(unit - 1);
}

inline std::uintptr_t roundedUp(const void *address, std::uintptr_t unit)
{
    return (reinterpret_cast<std::uintptr_t>(address) + unit - 1) & ~(unit - 1);
}

// Advises the whole 2 MiB pages inside the buffer; a buffer smaller than one is left alone.
inline void adviseHugePages(const void *data, std::size_t bytes)
{
    const std::uintptr_t begin = roundedUp(data, kHugePage);
    const std::uintptr_t end = roundedDown(static_cast<const char *>(data) + bytes, kHugePage);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

// Gives the whole pages inside the buffer back to the kernel while it stays allocated:
// the memory it holds shrinks now rather than when it is freed, and those pages read as
// zeros after. Only for a buffer that nothing reads again before writing it.
inline void releaseWholePages(const void *data, std::size_t bytes)
{
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = roundedUp(data, page);
    const std::uintptr_t end = roundedDown(static_cast<const char *>(data) + bytes, page);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}

} // namespace stashwick
