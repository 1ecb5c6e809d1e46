// The file-system operations every part shares: an owned file descriptor, the error of a
// failed system call, removal that never follows a symbolic link, and the test that keeps
// clean-ups inside the folder they belong to.
#pragma once

#include <QString>
#include <cstddef>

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
