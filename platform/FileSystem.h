// The file-system operations every part shares: an owned file descriptor, the error of a
// failed system call, reading a file that another program may have put anything in,
// removal that never follows a symbolic link, and the test that keeps clean-ups inside the
// folder they belong to.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <ctime>
#include <optional>
#include <sys/types.h>

namespace stashwick {

// Throws std::system_error for the current errno (EIO when a failed call left none), with
// `what` as its message.
[[noreturn]] void throwErrno(const QString &what);

// An open file descriptor, closed when dropped.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept;
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor();

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

    // Writes every byte, going on after interruptions; false (with errno set) on a failure.
    bool writeAll(const char *data, std::size_t size) const;
    // Closes now, where a failure still matters (a written file's last data may be lost);
    // throws through throwErrno(what) then.
    void close(const QString &what);

private:
    int m_fd = -1;
};

// Which file a path led to and what it held: another program that replaces the file (a
// rename over it) changes the device or inode, one that rewrites it in place the size or
// the times. The status change time moves with every write, also one that keeps the
// modification time as it was.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    // None when the file cannot be looked at.
    static std::optional<FileStamp> of(const FileDescriptor &file);
    // None when nothing is at the path; a symbolic link is followed. Throws std::system_error
    // when the path cannot be looked at.
    static std::optional<FileStamp> at(const QString &path);

    friend bool operator==(const FileStamp &a, const FileStamp &b);
};

// Opens a file for reading that the program did not just write itself. The open never waits
// (a pipe or a device at the path would block it forever) and only a regular file is
// taken: a pipe, a device, a socket or a folder, also behind a symbolic link, is refused
// with std::system_error. The descriptor then blocks as usual.
FileDescriptor openForReading(const QString &path);

// Reads a file opened by openForReading() whole, refusing more than `maxBytes`: throws
// std::system_error when it cannot be opened or read or is not a regular file, and
// std::length_error when it is larger.
QByteArray readFileCapped(const QString &path, qint64 maxBytes);
// The same from an open file, from where it stands; `name` names it in errors.
QByteArray readFileCapped(const FileDescriptor &file, const QString &name, qint64 maxBytes);

// Removes the entry at `path`: a file, a folder with everything in it, or a symbolic link
// as the link itself. No link is ever followed, at the path or inside a folder, so the
// removal cannot reach beyond `path`. A missing entry or a failure is ignored.
void removeQuietly(const QString &path);

// Removes the entry at `path`, as removeQuietly() does, however the scope that holds it ends.
struct RemovedAtEnd {
    QString path;
    ~RemovedAtEnd() { removeQuietly(path); }
};

// Whether `path` names an entry directly inside `folder`: not the folder itself, nor
// anything deeper. The entry's parent is resolved as the system would (symbolic links and
// ".." included) and must be the folder; the entry's own name must be a plain name.
bool isDirectlyInside(const QString &path, const QString &folder);

} // namespace stashwick
