/*
 * Gets an exclusive lock on a file in the library folder by opening it, locking it and checking
 * that it is still the one at the path. Both hold() forms only choose how to wait; holdWith() runs
 * the loop, and the destructor of the returned Held unlocks the file.
 */
#include "core/LibraryLock.h"

#include "platform/FileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace stashwick {
namespace {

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
    return holdWith([](const FileDescriptor &file) { return lockFile(file, LOCK_EX); });
}

LibraryLock::Held LibraryLock::hold(const CancellationToken &cancellation,
                                    const std::function<void()> &whileWaiting) const
{
    return holdWith([&](const FileDescriptor &file) {
        return lockExclusively(file, {.cancellation = cancellation, .whileWaiting = whileWaiting}) == LockWait::Locked;
    });
}

LibraryLock::Held LibraryLock::holdWith(const std::function<bool(const FileDescriptor &)> &lock) const
{
    for (;;) {
        // O_NOFOLLOW makes the open fail on a symbolic link, so a link at this path gives a Held
        // with nothing in it.
        FileDescriptor file(::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.isOpen() || !lock(file))
            return Held(FileDescriptor());
        // When the check fails, the next pass opens, or makes, the file now at the path.
        if (stillAt(file, m_path))
            return Held(std::move(file));
    }
}

LibraryLock::Held::~Held()
{
    if (m_file.isOpen())
        lockFile(m_file, LOCK_UN);
}

} // namespace stashwick
