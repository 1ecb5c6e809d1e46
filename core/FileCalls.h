// The file-system calls on which a write's durability and its place at the path depend: the
// flushes that put a new file and then its name on disk, and the renames that put it in
// place. A test replaces them to record their order, to make one fail, or to stand for a file
// system that cannot swap names (a network or FUSE mount); nothing else does.
#pragma once

namespace stashwick {

struct FileCalls {
    // fsync(2).
    int (*flush)(int fd);
    // renameat2(2) relative to the working folder: 0, RENAME_EXCHANGE or RENAME_NOREPLACE.
    int (*rename)(const char *from, const char *to, unsigned flags);
};

// The calls in use: the system's own unless a test replaced them.
const FileCalls &fileCalls();
FileCalls systemFileCalls();
// Set before any write starts and only while none runs.
void useFileCalls(const FileCalls &calls);

} // namespace stashwick
