/*
 * Replaces a file's content so that its path leads to the old content or the complete new content,
 * not to a half-written mix. The new bytes go to a temporary file in the same folder, are flushed,
 * and only then take over the path by a rename. One function does this in a single call; a class
 * splits it into steps, so that a caller can swap old and new, look at what was swapped out, and
 * flush the folder afterwards. Both share the gathering writer and the helpers for naming,
 * creating and flushing. Failures are thrown, and the temporary name is removed.
 */
#include "core/AtomicFile.h"

#include "core/FileCalls.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace stashwick {

namespace {

// Gathers pieces into writes of many at once: a library file is hundreds of thousands of them.
class GatheringWriter final : public FilePieceWriter {
public:
    GatheringWriter(const FileDescriptor &file, const QString &name) : m_file(file), m_name(name) {}

    // Keeps only a pointer to the piece, not its bytes, so the caller's memory must stay alive and
    // unchanged until the next flush.
    void write(QByteArrayView piece) override
    {
        // An empty piece adds nothing, and a batch made only of them would have writev return 0,
        // which flush takes as a failure.
        if (piece.isEmpty())
            return;
        if (m_count == kBatch)
            flush();
        m_batch[m_count++] = iovec{const_cast<char *>(piece.data()), std::size_t(piece.size())};
    }

    void flush()
    {
        iovec *next = m_batch.data();
        int left = m_count;
        // One writev may take only part of the batch. With pieces of 10, 20 and 30 bytes and 15
        // written, the first is skipped, and the second goes on from its byte 5 with 15 left.
        while (left > 0) {
            const ssize_t written = ::writev(m_file.get(), next, left);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throwErrno(QStringLiteral("cannot write ") + m_name);
            // Past the pieces written whole, into the one a short write stopped in.
            std::size_t done = std::size_t(written);
            while (left > 0 && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<char *>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
        m_count = 0;
    }

    void copy(int from, qint64 offset, qint64 length) override
    {
        // Pieces gathered earlier belong before the copied range, so they must reach the file
        // first.
        flush();
        // The kernel advances this offset and leaves the source's own position alone. The output
        // has no offset given, so it goes to the file's current position, where later pieces then
        // follow on.
        loff_t at = offset;
        while (length > 0) {
            const ssize_t copied = ::copy_file_range(from, &at, m_file.get(), nullptr, std::size_t(length), 0);
            if (copied < 0 && errno == EINTR)
                continue;
            // Any part already copied stays: the fallback goes on from the advanced offset with
            // the length that remains.
            if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                return copyThroughMemory(from, at, length);
            if (copied < 0)
                throwErrno(QStringLiteral("cannot copy into ") + m_name);
            if (copied == 0)
                throwSourceEnded();
            length -= copied;
        }
    }

private:
    // Where the kernel cannot copy between the two files.
    void copyThroughMemory(int from, qint64 offset, qint64 length)
    {
        std::vector<char> buffer(std::size_t(std::min<qint64>(length, kCopyBuffer)));
        while (length > 0) {
            const ssize_t got = ::pread(from, buffer.data(), std::min(buffer.size(), std::size_t(length)), offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throwErrno(QStringLiteral("cannot read what goes into ") + m_name);
            if (got == 0)
                throwSourceEnded();
            if (!m_file.writeAll(buffer.data(), std::size_t(got)))
                throwErrno(QStringLiteral("cannot write ") + m_name);
            offset += got;
            length -= got;
        }
    }

    [[noreturn]] void throwSourceEnded() const
    {
        // No system call failed here, so errno says nothing and the error is built by hand.
        throw std::system_error(std::make_error_code(std::errc::io_error),
                                "cannot copy into " + m_name.toStdString() + ": what it copies from ended early");
    }

    static constexpr qint64 kCopyBuffer = qint64(1) << 20;

    // The most pieces that one writev accepts.
    static constexpr int kBatch = IOV_MAX;
    const FileDescriptor &m_file;
    const QString &m_name;
    std::array<iovec, kBatch> m_batch;
    int m_count = 0;
};

} // namespace

namespace {

QString temporaryPathBeside(const QFileInfo &target)
{
    // In the target's folder, because a rename cannot cross file systems. For "/data/list.json"
    // this gives "/data/.list.json.", 32 hexadecimal digits and ".tmp".
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + u'.' +
           QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
}

FileDescriptor createTemporary(const QByteArray &path, const QString &name)
{
    // O_EXCL refuses a name that already exists, so the content cannot land in some other file.
    FileDescriptor fd(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.isOpen())
        throwErrno(QStringLiteral("cannot create ") + name);
    return fd;
}

// The content is flushed before a caller renames the file; otherwise a crash could leave the new
// name on data that never reached the disk.
void writeAndFlush(const FileDescriptor &fd, const QString &name, const FilePieces &pieces)
{
    GatheringWriter writer(fd, name);
    pieces(writer);
    writer.flush();
    if (fileCalls().flush(fd.get()) != 0)
        throwErrno(QStringLiteral("cannot flush ") + name);
}

// Best effort: neither a failed open nor a failed flush is reported.
void flushFolderAt(const QString &folder)
{
    FileDescriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        fileCalls().flush(dir.get());
}

int renameWithFlags(const QByteArray &from, const QByteArray &to, unsigned flags)
{
    return fileCalls().rename(from.constData(), to.constData(), flags);
}

// These errors mean that the rename flags are not supported here, so another way is worth trying;
// others are real failures.
bool cannotSwapHere(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

ReplacementFile::ReplacementFile(const QString &path, const FilePieces &pieces)
    : m_path(path), m_folder(QFileInfo(path).absolutePath())
{
    const QString temporary = temporaryPathBeside(QFileInfo(path));
    m_temporaryPath = QFile::encodeName(temporary);
    m_file = createTemporary(m_temporaryPath, temporary);
    try {
        // The destructor does not run when a constructor throws, so the temporary file has to be
        // removed here.
        writeAndFlush(m_file, temporary, pieces);
    } catch (...) {
        ::unlink(m_temporaryPath.constData());
        throw;
    }
}

// Removes whatever the temporary name holds by then: unused new content, the old file after a
// swap, or a spare link. After a plain rename the name is gone and this does nothing.
ReplacementFile::~ReplacementFile()
{
    ::unlink(m_temporaryPath.constData());
}

ReplacementFile::Swap ReplacementFile::swap()
{
    if (renameWithFlags(m_temporaryPath, QFile::encodeName(m_path), RENAME_EXCHANGE) == 0)
        return Swap::Swapped;
    // ENOENT may concern either name; finding the temporary file still there shows that it is the
    // target that is missing.
    if (errno == ENOENT && ::access(m_temporaryPath.constData(), F_OK) == 0)
        return Swap::PathIsEmpty;
    if (!cannotSwapHere(errno))
        throwErrno(QStringLiteral("cannot replace ") + m_path);
    return swapThroughALink();
}

// Gives the old file a second name, then renames the new one over the path, which therefore does
// not go empty in between.
ReplacementFile::Swap ReplacementFile::swapThroughALink()
{
    const QByteArray path = QFile::encodeName(m_path);
    const QByteArray kept = QFile::encodeName(temporaryPathBeside(QFileInfo(m_path)));
    if (::link(path.constData(), kept.constData()) != 0) {
        if (errno == ENOENT && ::access(m_temporaryPath.constData(), F_OK) == 0)
            return Swap::PathIsEmpty;
        return Swap::Unsupported;
    }
    if (renameWithFlags(m_temporaryPath, path, 0) != 0) {
        ::unlink(kept.constData());
        throwErrno(QStringLiteral("cannot replace ") + m_path);
    }
    // The old temporary name went with the rename. From here on the old content is what
    // openSwappedOut opens and the destructor removes.
    m_temporaryPath = kept;
    return Swap::Swapped;
}

// Meaningful only after swap returned Swapped; before that the name still holds the new content.
// O_NONBLOCK keeps the open from waiting if a FIFO was at the path.
FileDescriptor ReplacementFile::openSwappedOut() const
{
    FileDescriptor fd(::open(m_temporaryPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen())
        throwErrno(QStringLiteral("cannot open what was at ") + m_path);
    return fd;
}

// Returns false when the path is taken, leaving both files as they were, so the caller can still
// swap or replace.
bool ReplacementFile::placeWhereNothingIs()
{
    const QByteArray path = QFile::encodeName(m_path);
    if (renameWithFlags(m_temporaryPath, path, RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (!cannotSwapHere(errno))
        throwErrno(QStringLiteral("cannot create ") + m_path);
    // Where the file system cannot refuse, a link refuses an existing name just as well.
    if (::link(m_temporaryPath.constData(), path.constData()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    throwErrno(QStringLiteral("cannot create ") + m_path);
}

// Overwrites what is at the path without keeping it, unlike swap.
void ReplacementFile::replace()
{
    if (renameWithFlags(m_temporaryPath, QFile::encodeName(m_path), 0) != 0)
        throwErrno(QStringLiteral("cannot replace ") + m_path);
}

void ReplacementFile::flushFolder() const
{
    flushFolderAt(m_folder);
}

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    writeFileAtomically(path, [&bytes](FilePieceWriter &writer) { writer.write(bytes); });
}

// The hook runs once the new content is flushed but before the path changes, so an exception from
// it leaves the target as it was. The returned descriptor stays valid across the rename and refers
// to the file just put at the path.
FileDescriptor writeFileAtomically(const QString &path, const FilePieces &pieces,
                                   const std::function<void()> &beforeReplacing)
{
    const QFileInfo target(path);
    const QString temporary = temporaryPathBeside(target);
    const QByteArray temporaryPath = temporary.toLocal8Bit();
    FileDescriptor fd = createTemporary(temporaryPath, temporary);
    try {
        writeAndFlush(fd, temporary, pieces);
        if (beforeReplacing)
            beforeReplacing();
        if (renameWithFlags(temporaryPath, path.toLocal8Bit(), 0) != 0)
            throwErrno(QStringLiteral("cannot replace ") + path);
    } catch (...) {
        ::unlink(temporaryPath.constData());
        throw;
    }
    // The rename is durable only once the folder itself is on disk.
    flushFolderAt(target.absolutePath());
    return fd;
}

} // namespace stashwick
