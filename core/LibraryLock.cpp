#include "core/LibraryLock.h"

#include <QFile>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace stashwick {
namespace {

bool lockExclusively(const FileDescriptor &file)
{
    while (::flock(file.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Waits for the lock on a thread of its own, so that the wait can be left when cancelled,
// which flock() itself cannot be. A wait that was left lets go of the lock as soon as it
// comes; the program may be quitting, and another copy may hold the lock for long.
bool lockUnlessCancelled(const FileDescriptor &file, const CancellationToken &cancellation,
                         const std::function<void()> &whileWaiting)
{
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK)
        return lockExclusively(file);
    whileWaiting();
    struct Wait {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<bool> locked;
        bool left = false;
    };
    auto wait = std::make_shared<Wait>();
    // The same open file, so that the lock the waiting thread takes is this file's.
    FileDescriptor waiting(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (!waiting.isOpen())
        return false;
    std::thread([wait, waiting = std::move(waiting)] {
        const bool locked = lockExclusively(waiting);
        const std::lock_guard guard(wait->mutex);
        if (wait->left && locked)
            ::flock(waiting.get(), LOCK_UN);
        wait->locked = locked;
        wait->ended.notify_all();
    }).detach();
    const CancellationToken::Registration quitting = cancellation.onCancel([wait] {
        const std::lock_guard guard(wait->mutex);
        wait->ended.notify_all();
    });
    std::unique_lock guard(wait->mutex);
    wait->ended.wait(guard, [&] { return wait->locked.has_value() || cancellation.isCancelled(); });
    if (wait->locked)
        return *wait->locked;
    wait->left = true;
    throw CancelledError();
}

// Whether the locked file is still the one at the path: a lock on a file that was removed
// and made anew meanwhile keeps no one out.
bool stillAt(const FileDescriptor &file, const QByteArray &path)
{
    struct stat held;
    struct stat current;
    return ::fstat(file.get(), &held) == 0 && ::lstat(path.constData(), &current) == 0 &&
           held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

} // namespace

LibraryLock::LibraryLock(const QString &folder) : m_path(QFile::encodeName(folder + u'/' + fileName())) {}

QString LibraryLock::fileName()
{
    return QStringLiteral(".library.lock");
}

LibraryLock::Held LibraryLock::hold() const
{
    return holdWith(lockExclusively);
}

LibraryLock::Held LibraryLock::hold(const CancellationToken &cancellation,
                                    const std::function<void()> &whileWaiting) const
{
    return holdWith([&](const FileDescriptor &file) { return lockUnlessCancelled(file, cancellation, whileWaiting); });
}

LibraryLock::Held LibraryLock::holdWith(const std::function<bool(const FileDescriptor &)> &lock) const
{
    for (;;) {
        FileDescriptor file(::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.isOpen() || !lock(file))
            return Held(FileDescriptor());
        if (stillAt(file, m_path))
            return Held(std::move(file));
    }
}

LibraryLock::Held::~Held()
{
    if (m_file.isOpen())
        ::flock(m_file.get(), LOCK_UN);
}

} // namespace stashwick
