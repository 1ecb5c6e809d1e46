#include "net/DestinationFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {
namespace {

FileDescriptor createExclusively(const QByteArray &path)
{
    return FileDescriptor(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

} // namespace

// Starts writing the fresh bytes, then flushes the file, through the disk's own cache too:
// the writer is not slowed, since this runs behind its back. A disk that caches its writes
// (a virtual one usually does) keeps all it was sent there until a flush, so without one per
// window the flush that ends the download pushes the whole file through that cache while
// the save waits; now it finds only what came during the last write-out.
//
// Then the page cache lets go of what is on the disk now, from the page the last write-out
// left partly filled to the end of the fresh bytes (the page the writer is still filling
// stays): the download writes into the few windows of memory it keeps freeing instead of
// taking a gigabyte that has lain unused. A virtual machine that hands its free memory back
// to its host gets each such page back through the host when it is first written, which
// can make the copy into the file many times slower, all of it counted as the save's
// processor time; and nothing reads a new save again soon.
int DestinationFile::writeOutToDisk(int fd, FileRange fresh, FileRange previous)
{
    if (::sync_file_range(fd, off64_t(fresh.offset), off64_t(fresh.length), SYNC_FILE_RANGE_WRITE) != 0 ||
        ::fdatasync(fd) != 0)
        return errno;
    // Whole pages only, even at the end of the file: the writer appends to its last page.
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t end = (fresh.offset + fresh.length) / page * page;
    // Advice only: pages it leaves cached cost memory, never data.
    if (end > previous.offset)
        ::posix_fadvise(fd, off64_t(previous.offset), off64_t(end - previous.offset), POSIX_FADV_DONTNEED);
    return 0;
}

DestinationFile::DestinationFile(const QString &path) : DestinationFile(path, writeOutToDisk) {}

DestinationFile::DestinationFile(const QString &path, WriteOut writeOut)
    : m_path(path),
      m_writeBehind([this, writeOut = std::move(writeOut)](
                        FileRange fresh, FileRange previous) { return writeOut(m_fd.get(), fresh, previous); },
                    kWriteBehindWindow)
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
