#include "net/DestinationFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {
namespace {

// Large enough that the requests cost nothing beside the writes, small enough that the disk
// keeps up with a fast transfer.
constexpr std::size_t kWriteOutWindow = std::size_t(8) << 20;

FileDescriptor createExclusively(const QByteArray &path)
{
    return FileDescriptor(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

} // namespace

DestinationFile::DestinationFile(const QString &path) : m_path(path)
{
    const QByteArray native = path.toLocal8Bit();
    m_fd = createExclusively(native);
    if (!m_fd.isOpen() && errno == EEXIST) {
        struct stat info {};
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
    if (!m_fd.isOpen())
        throwErrno("cannot create the destination");
}

DestinationFile::~DestinationFile()
{
    m_fd = FileDescriptor();
    if (!m_kept)
        ::unlink(m_path.toLocal8Bit().constData());
}

void DestinationFile::write(const char *data, std::size_t size)
{
    if (!m_fd.writeAll(data, size))
        throwErrno("cannot write the destination");
    m_written += size;
    if (m_written - m_writeOutFrom >= kWriteOutWindow) {
        // Only a request: the system reports a failed write-out to the flush that follows,
        // as it does for its own.
        ::sync_file_range(m_fd.get(), off64_t(m_writeOutFrom), off64_t(m_written - m_writeOutFrom),
                          SYNC_FILE_RANGE_WRITE);
        m_writeOutFrom = m_written;
    }
}

void DestinationFile::keep()
{
    m_fd.close("cannot close the destination");
    m_kept = true;
}

} // namespace stashwick
