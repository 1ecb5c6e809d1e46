// Advisory locks (flock) on files that other copies of the program take too. flock() waits for
// as long as the holder keeps the lock, which a holder that was stopped or hangs does for ever:
// the wait here can be left, when cancelled or once a time limit has passed.
#pragma once

#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <functional>
#include <optional>

namespace stashwick {

// flock() with `how`, going on after interruptions; false when it fails, as LOCK_NB does when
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
