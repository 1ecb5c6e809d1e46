// The bytes of one save-folder copy. A saved video is often hundreds of megabytes, so the
// kernel does the copying where it can: a clone that shares the file's blocks on file
// systems that offer one, an in-kernel copy otherwise, and a read-and-write loop only for
// what neither takes.
#pragma once

#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <sys/types.h>

namespace stashwick {

// A copy that writes the bytes itself sends them to the disk a piece at a time as it goes, and
// waits for each piece once the next is written: no more than two pieces are ever waiting to
// be written. The flush at the end, and the end of a program that quits mid-copy (which waits
// for writes under way and for the partial copy's blocks to be freed), then wait for those
// alone rather than for the whole of a file of hundreds of megabytes.
constexpr std::size_t kWriteBehindPiece = std::size_t(4) << 20;

// The system calls the copy makes, replaceable so that every fallback can be shown on any
// file system.
struct FileCopyCalls {
    // Makes `to` share all of `from`'s blocks; 0, or -1 with errno set.
    std::function<int(int from, int to)> clone;
    // Copies up to `length` bytes at both files' offsets and advances them; the bytes
    // copied (0 at the end), or -1 with errno set.
    std::function<ssize_t(int from, int to, std::size_t length)> copyRange;
    // sync_file_range(2) on the copy: starts writing a range to the disk, or waits for it.
    std::function<int(int fd, off_t offset, off_t length, unsigned flags)> syncRange = ::sync_file_range;
};

// The kernel's own calls.
const FileCopyCalls &systemFileCopyCalls();

// Copies the whole of `from`, read from its start, into the empty `to`. False (with errno
// set) when a read or write fails, or (ECANCELED) once `cancellation` is cancelled, which the
// copy looks at after each piece; a call the file systems do not offer only moves the copy on
// to the next way.
bool copyFileContents(const FileDescriptor &from, const FileDescriptor &to,
                      const FileCopyCalls &calls = systemFileCopyCalls(), const CancellationToken &cancellation = {});

} // namespace stashwick
