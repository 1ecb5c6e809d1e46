/*
 * Holds one process-wide function pointer that one call swaps and the other invokes.
 */
#include "core/LibraryFileMoments.h"

#include <atomic>

namespace stashwick {
namespace {

std::atomic<LibraryFileWatcher> g_watcher = nullptr;

} // namespace

void watchLibraryFile(LibraryFileWatcher watcher)
{
    g_watcher.store(watcher);
}

void passLibraryFileMoment(LibraryFileMoment moment)
{
    // Loaded once, so a watcher cleared on another thread cannot turn null between test and call.
    if (const LibraryFileWatcher watcher = g_watcher.load(std::memory_order_relaxed))
        watcher(moment);
}

} // namespace stashwick
