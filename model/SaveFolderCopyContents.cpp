#include "model/SaveFolderCopyContents.h"

#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace stashwick {
namespace {

// What a file system answers when it does not offer an in-kernel copy between these two
// files (another file system, an old kernel, a special file).
bool isNotOffered(int error)
{
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

// Sends a growing copy to the disk behind its writing (see kWriteBehindPiece). What these
// calls report goes unheeded: the flush at the end reports any failure to write.
class WriteBehind {
public:
    WriteBehind(int fd, const FileCopyCalls &calls, const CancellationToken &cancellation)
        : m_fd(fd), m_calls(calls), m_cancellation(cancellation)
    {
    }

    // False, with errno ECANCELED, once the copy is cancelled.
    bool grew(ssize_t bytes)
    {
        m_end += bytes;
        if (m_end - m_started < off_t(kWriteBehindPiece))
            return true;
        if (m_cancellation.isCancelled()) {
            errno = ECANCELED;
            return false;
        }
        m_calls.syncRange(m_fd, m_started, m_end - m_started, SYNC_FILE_RANGE_WRITE);
        if (m_started > m_waited)
            m_calls.syncRange(m_fd, m_waited, m_started - m_waited,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        m_waited = m_started;
        m_started = m_end;
        return true;
    }

private:
    const int m_fd;
    const FileCopyCalls &m_calls;
    const CancellationToken &m_cancellation;
    off_t m_end = 0;
    off_t m_started = 0;
    off_t m_waited = 0;
};

enum class RangeCopy { Finished, NotOffered, Failed };

RangeCopy copyRanges(int from, int to, const FileCopyCalls &calls, WriteBehind &writeBehind)
{
    for (;;) {
        const ssize_t copied = calls.copyRange(from, to, kWriteBehindPiece);
        if (copied == 0)
            return RangeCopy::Finished;
        if (copied > 0) {
            if (!writeBehind.grew(copied))
                return RangeCopy::Failed;
            continue;
        }
        if (errno == EINTR)
            continue;
        return isNotOffered(errno) ? RangeCopy::NotOffered : RangeCopy::Failed;
    }
}

// From both files' current offsets to the end of `from`.
bool readAndWrite(const FileDescriptor &from, const FileDescriptor &to, WriteBehind &writeBehind)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!to.writeAll(buffer, std::size_t(got)) || !writeBehind.grew(got))
            return false;
    }
}

} // namespace

const FileCopyCalls &systemFileCopyCalls()
{
    static const FileCopyCalls calls{
        [](int from, int to) { return ::ioctl(to, FICLONE, from); },
        [](int from, int to, std::size_t length) { return ::copy_file_range(from, nullptr, to, nullptr, length, 0); },
        ::sync_file_range,
    };
    return calls;
}

bool copyFileContents(const FileDescriptor &from, const FileDescriptor &to, const FileCopyCalls &calls,
                      const CancellationToken &cancellation)
{
    // A clone is all or nothing, so a refused one leaves `to` empty for the next way.
    if (calls.clone(from.get(), to.get()) == 0)
        return true;
    WriteBehind writeBehind(to.get(), calls, cancellation);
    if (copyRanges(from.get(), to.get(), calls, writeBehind) == RangeCopy::Failed)
        return false;
    // Whatever the in-kernel copy did not take, all of it when it was not offered: both
    // offsets stand where its last call left them. An in-kernel copy that ended early on a
    // file system that reports no error is finished here too.
    return readAndWrite(from, to, writeBehind);
}

} // namespace stashwick
