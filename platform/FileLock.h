// Advisory locks on files that other copies of the program take too. Each is taken twice over:
// with flock(), and as an open-file-description lock on the whole file (fcntl F_OFD_SETLK),
// the kind that meets the POSIX locks a file server on this computer (nfsd, Samba) takes for
// its clients, which flock() does not. A wait for a lock lasts as long as the holder keeps
// it, which a holder that was stopped or hangs does for ever: the wait here can be left, when
// cancelled or once a time limit has passed.
#pragma once

#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <functional>
#include <optional>

namespace stashwick {

// Both locks with flock()'s `how` (LOCK_SH, LOCK_EX or LOCK_UN, with LOCK_NB); 0, or -1 with
// errno as flock() sets it: EWOULDBLOCK when either lock is another's. Where a file system
// keeps no open-file-description locks, flock() alone tells.
int lockBothWays(int fd, int how);

// lockBothWays(), going on after interruptions; false when it fails, as LOCK_NB does when
// the lock is another's.
bool lockFile(const FileDescriptor &file, int how);

// What ends a wait for a lock before the lock comes.
struct LockWaitEnds {
    // Ends it with CancelledError once cancelled.
    CancellationToken cancellation{};
    // Ends it with LockWait::TimedOut once passed; no limit when empty.
    std::optional<std::chrono::milliseconds> timeLimit{};
    // Called when the lock is another's at first, before the wait.
    std::function<void()> whileWaiting{};
};

enum class LockWait { Locked, Failed, TimedOut };

// Takes the exclusive lock on `file`, waiting for it on a thread of its own so that the wait can
// end as `ends` says. A wait that was left lets go of the lock the moment it comes: the holder
// may keep it for long, and the one who waited may be quitting or have gone on without it.
LockWait lockExclusively(const FileDescriptor &file, const LockWaitEnds &ends);

} // namespace stashwick
