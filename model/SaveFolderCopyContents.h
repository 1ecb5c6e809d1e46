// The bytes of one save-folder copy. A saved video is often hundreds of megabytes, so the
// kernel does the copying where it can: a clone that shares the file's blocks on file
// systems that offer one, an in-kernel copy otherwise, and a read-and-write loop only for
// what neither takes.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace stashwick {

// The two system calls the copy tries first, replaceable so that every fallback can be
// shown on any file system.
struct FileCopyCalls {
    // Makes `to` share all of `from`'s blocks; 0, or -1 with errno set.
    std::function<int(int from, int to)> clone;
    // Copies up to `length` bytes at both files' offsets and advances them; the bytes
    // copied (0 at the end), or -1 with errno set.
    std::function<ssize_t(int from, int to, std::size_t length)> copyRange;
};

// The kernel's own calls.
const FileCopyCalls &systemFileCopyCalls();

// Copies the whole of `from`, read from its start, into the empty `to`. False (with errno
// set) when a read or write fails; a call the file systems do not offer only moves the copy
// on to the next way.
bool copyFileContents(const FileDescriptor &from, const FileDescriptor &to,
                      const FileCopyCalls &calls = systemFileCopyCalls());

} // namespace stashwick
