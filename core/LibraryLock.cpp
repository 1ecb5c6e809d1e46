#include "core/LibraryLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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
    for (;;) {
        FileDescriptor file(::open(m_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.isOpen() || !lockExclusively(file))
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
