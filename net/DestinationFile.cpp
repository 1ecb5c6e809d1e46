#include "net/DestinationFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {
namespace {

// Large enough that the flushes cost nothing beside the writes, small enough that the disk
// keeps up with a fast transfer.
constexpr std::size_t kWriteBehindWindow = std::size_t(8) << 20;

FileDescriptor createExclusively(const QByteArray &path)
{
    return FileDescriptor(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

} // namespace

DestinationFile::DestinationFile(const QString &path)
    : m_path(path), m_writeBehind([this] { return ::fdatasync(m_fd.get()) == 0 ? 0 : errno; }, kWriteBehindWindow)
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
    m_writeBehind.stop(); // before the descriptor it flushes goes
    m_fd = FileDescriptor();
    if (!m_kept)
        ::unlink(m_path.toLocal8Bit().constData());
}

void DestinationFile::write(const char *data, std::size_t size)
{
    if (!m_fd.writeAll(data, size))
        throwErrno("cannot write the destination");
    m_written += size;
    m_writeBehind.wrote(m_written);
}

void DestinationFile::keep()
{
    if (const int failure = m_writeBehind.stop()) {
        errno = failure;
        throwErrno("cannot write the destination");
    }
    m_fd.close("cannot close the destination");
    m_kept = true;
}

} // namespace stashwick
