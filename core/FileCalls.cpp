/*
 * Keeps one process-wide table of the flush and rename calls, which starts as the system's own and
 * which useFileCalls replaces as a whole.
 */
#include "core/FileCalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace stashwick {
namespace {

int renameRelative(const char *from, const char *to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

FileCalls g_calls = systemFileCalls();

} // namespace

FileCalls systemFileCalls()
{
    return FileCalls{.flush = ::fsync, .rename = renameRelative};
}

const FileCalls &fileCalls()
{
    return g_calls;
}

void useFileCalls(const FileCalls &calls)
{
    g_calls = calls;
}

} // namespace stashwick
