#include "model/SaveFolderCopyContents.h"

#include <cerrno>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace stashwick {
namespace {

// The most one in-kernel copy call is asked for; the kernel caps each call lower anyway.
constexpr std::size_t kCopyRangeLength = std::size_t(1) << 30;

// What a file system answers when it does not offer an in-kernel copy between these two
// files (another file system, an old kernel, a special file).
bool isNotOffered(int error)
{
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

enum class RangeCopy { Finished, NotOffered, Failed };

RangeCopy copyRanges(int from, int to, const FileCopyCalls &calls)
{
    for (;;) {
        const ssize_t copied = calls.copyRange(from, to, kCopyRangeLength);
        if (copied == 0)
            return RangeCopy::Finished;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        return isNotOffered(errno) ? RangeCopy::NotOffered : RangeCopy::Failed;
    }
}

// From both files' current offsets to the end of `from`.
bool readAndWrite(const FileDescriptor &from, const FileDescriptor &to)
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
        if (!to.writeAll(buffer, std::size_t(got)))
            return false;
    }
}

} // namespace

const FileCopyCalls &systemFileCopyCalls()
{
    static const FileCopyCalls calls{
        [](int from, int to) { return ::ioctl(to, FICLONE, from); },
        [](int from, int to, std::size_t length) { return ::copy_file_range(from, nullptr, to, nullptr, length, 0); },
    };
    return calls;
}

bool copyFileContents(const FileDescriptor &from, const FileDescriptor &to, const FileCopyCalls &calls)
{
    // A clone is all or nothing, so a refused one leaves `to` empty for the next way.
    if (calls.clone(from.get(), to.get()) == 0)
        return true;
    if (copyRanges(from.get(), to.get(), calls) == RangeCopy::Failed)
        return false;
    // Whatever the in-kernel copy did not take, all of it when it was not offered: both
    // offsets stand where its last call left them. An in-kernel copy that ended early on a
    // file system that reports no error is finished here too.
    return readAndWrite(from, to);
}

} // namespace stashwick
