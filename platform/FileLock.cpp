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
            ::flock(waiting.get(), LOCK_UN);
        wait->locked = locked;
        wait->ended.notify_all();
    }).detach();
    return wait;
}

} // namespace

bool lockFile(const FileDescriptor &file, int how)
{
    int result;
    while ((result = ::flock(file.get(), how)) != 0 && errno == EINTR) {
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
