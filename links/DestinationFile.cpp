/*
 * Writes a file that stays on disk only once the caller confirms it. The constructor creates it,
 * replacing an existing regular file, write() fills it and keep() closes and confirms it; without
 * that the destructor removes it. Failures are thrown as system errors that carry errno.
 */
#include "links/DestinationFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace stashwick {
namespace {

[[noreturn]] void throwErrno(const char *what) { throw std::system_error(errno, std::generic_category(), what); }

int createExclusively(const QByteArray &path)
{
    // O_EXCL makes the call fail with EEXIST when the name is taken, so an existing file is never
    // opened here.
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

} // namespace

DestinationFile::DestinationFile(const QString &path) : m_path(path)
{
    const QByteArray native = path.toLocal8Bit();
    m_fd = createExclusively(native);
    if (m_fd < 0 && errno == EEXIST) {
        struct stat info {};
        // lstat describes the name itself, so a symbolic link is refused below instead of being
        // followed.
        if (::lstat(native.constData(), &info) != 0)
            throwErrno("cannot inspect the destination");
        if (!S_ISREG(info.st_mode)) {
            errno = EEXIST;
            throwErrno("the destination is not a regular file");
        }
        if (::unlink(native.constData()) != 0)
            throwErrno("cannot replace the destination");
        m_fd = createExclusively(native);
    }
    if (m_fd < 0)
        throwErrno("cannot create the destination");
}

DestinationFile::~DestinationFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_kept)
        ::unlink(m_path.toLocal8Bit().constData());
}

void DestinationFile::write(const char *data, std::size_t size)
{
    while (size > 0) {
        // One call may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("cannot write the destination");
        }
        data += written;
        size -= std::size_t(written);
    }
}

void DestinationFile::keep()
{
    const int fd = m_fd;
    // Cleared before closing so that the destructor cannot close the descriptor again. If close
    // fails, m_kept stays false and the destructor removes the file.
    m_fd = -1;
    if (::close(fd) != 0)
        throwErrno("cannot close the destination");
    m_kept = true;
}

} // namespace stashwick
