#include "platform/FileLock.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <thread>

namespace stashwick {
namespace {

// A wait for a lock on a thread of its own, and whether the one who asked still waits with it.
struct Wait {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<bool> locked;
    bool left = false;
};

// Starts the wait on the same open file as `file`, so that the lock it takes is `file`'s; none
// when the file cannot be shared with the thread.
std::shared_ptr<Wait> waitOnThread(const FileDescriptor &file)
{
    FileDescriptor waiting(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!waiting.isOpen())
        return nullptr;
    auto wait = std::make_shared<Wait>();
    std::thread([wait, waiting = std::move(waiting)] {
        const bool locked = lockFile(waiting, LOCK_EX);
        const std::lock_guard guard(wait->mutex);
        if (wait->left && locked)
            lockFile(waiting, LOCK_UN);
        wait->locked = locked;
        wait->ended.notify_all();
    }).detach();
    return wait;
}

// The open-file-description lock over the whole file that goes with flock()'s `how`.
int lockDescription(int fd, int how)
{
    struct flock range = {};
    range.l_whence = SEEK_SET;
    range.l_type = (how & LOCK_UN) ? F_UNLCK : (how & LOCK_EX) ? F_WRLCK : F_RDLCK;
    const bool waits = !(how & (LOCK_NB | LOCK_UN));
    if (::fcntl(fd, waits ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0)
        return 0;
    if (errno == EAGAIN || errno == EACCES) {
        errno = EWOULDBLOCK;
        return -1;
    }
    // No such locks here (EINVAL, ENOLCK, a descriptor not open for that kind: EBADF), or
    // interrupted.
    return errno == EINTR ? -1 : 0;
}

} // namespace

int lockBothWays(int fd, int how)
{
    if (::flock(fd, how) != 0)
        return -1;
    if (lockDescription(fd, how) == 0)
        return 0;
    const int error = errno;
    if (!(how & LOCK_UN))
        ::flock(fd, LOCK_UN);
    errno = error;
    return -1;
}

bool lockFile(const FileDescriptor &file, int how)
{
    int result;
    while ((result = lockBothWays(file.get(), how)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

LockWait lockExclusively(const FileDescriptor &file, const LockWaitEnds &ends)
{
    if (lockFile(file, LOCK_EX | LOCK_NB))
        return LockWait::Locked;
    if (errno != EWOULDBLOCK)
        return LockWait::Failed;
    if (ends.whileWaiting)
        ends.whileWaiting();
    const std::shared_ptr<Wait> wait = waitOnThread(file);
    if (!wait)
        return LockWait::Failed;
    const CancellationToken::Registration cancelled = ends.cancellation.onCancel([wait] {
        const std::lock_guard guard(wait->mutex);
        wait->ended.notify_all();
    });
    std::unique_lock guard(wait->mutex);
    const auto over = [&] { return wait->locked.has_value() || ends.cancellation.isCancelled(); };
    if (ends.timeLimit)
        wait->ended.wait_for(guard, *ends.timeLimit, over);
    else
        wait->ended.wait(guard, over);
    if (wait->locked)
        return *wait->locked ? LockWait::Locked : LockWait::Failed;
    wait->left = true;
    ends.cancellation.throwIfCancelled();
    return LockWait::TimedOut;
}

} // namespace stashwick
