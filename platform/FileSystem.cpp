#include "platform/FileSystem.h"

#include "platform/PageAdvice.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace stashwick {

void throwErrno(const QString &what)
{
    throw std::system_error(errno ? errno : EIO, std::generic_category(), what.toStdString());
}

FileDescriptor::FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        FileDescriptor old(std::move(*this));
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileDescriptor::writeAll(const char *data, std::size_t size) const
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

void FileDescriptor::close(const QString &what)
{
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0)
        throwErrno(what);
}

namespace {

// The names in an open folder, read before any of them goes.
std::vector<QByteArray> entryNames(const FileDescriptor &folder)
{
    std::vector<QByteArray> names;
    // The listing closes the descriptor it is given; the folder keeps its own.
    DIR *listing = ::fdopendir(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Every step names the entry relative to its folder's descriptor and opens folders with
// O_NOFOLLOW, so a link met anywhere is unlinked and never entered.
void removeEntry(int parent, const QByteArray &name)
{
    if (::unlinkat(parent, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const FileDescriptor folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return;
    for (const QByteArray &member : entryNames(folder))
        removeEntry(folder.get(), member);
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

struct PathParts {
    QString parent;
    QString name;
};

// The path's last component and what comes before it, taken as they stand (a ".." is left
// for the system to resolve); none when the last component is not a plain name.
std::optional<PathParts> splitPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QString parent = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
    return PathParts{parent, name};
}

// The status of an open file that must be a regular one.
struct stat regularFileStatus(const FileDescriptor &fd, const QString &path)
{
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        throwErrno(QStringLiteral("cannot read ") + path);
    if (!S_ISREG(status.st_mode))
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                path.toStdString() + " is not a regular file");
    return status;
}

std::string tooLarge(const QString &path)
{
    return path.toStdString() + " is larger than allowed";
}

} // namespace

namespace {

FileStamp stampOf(const struct stat &status)
{
    return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool operator==(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const FileDescriptor &file)
{
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

std::optional<FileStamp> FileStamp::at(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
        return stampOf(status);
    if (errno == ENOENT)
        return std::nullopt;
    throwErrno(QStringLiteral("cannot look at ") + path);
}

bool operator==(const FileStamp &a, const FileStamp &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified == b.modified &&
           a.changed == b.changed;
}

FileDescriptor openForReading(const QString &path)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen())
        throwErrno(QStringLiteral("cannot open ") + path);
    regularFileStatus(fd, path);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        throwErrno(QStringLiteral("cannot read ") + path);
    return fd;
}

QByteArray readFileCapped(const QString &path, qint64 maxBytes)
{
    return readFileCapped(openForReading(path), path, maxBytes);
}

QByteArray readFileCapped(const FileDescriptor &fd, const QString &path, qint64 maxBytes)
{
    // Sized from the file up front, a large file reads with one allocation and no copies;
    // the slack past its end lets the library file's parser read it in place.
    constexpr qsizetype kSlack = 64;
    constexpr qsizetype kChunk = 65536;
    const struct stat status = regularFileStatus(fd, path);
    if (status.st_size > maxBytes)
        throw std::length_error(tooLarge(path));
    QByteArray bytes;
    if (status.st_size > 0) {
        bytes.reserve(qsizetype(status.st_size) + kSlack);
        adviseHugePages(bytes.constData(), std::size_t(bytes.capacity()));
    }
    char buffer[kChunk];
    for (;;) {
        // Into the reserved room while there is some; past it (the file grew, or the last
        // read that finds its end) through a buffer, so the room is never outgrown for nothing.
        const qsizetype used = bytes.size();
        const qsizetype room = bytes.capacity() - used - kSlack;
        ssize_t got;
        if (room > 0) {
            bytes.resize(used + room);
            got = ::read(fd.get(), bytes.data() + used, std::size_t(room));
            bytes.resize(used + std::max<ssize_t>(got, 0));
        } else {
            got = ::read(fd.get(), buffer, sizeof buffer);
            if (got > 0)
                bytes.append(buffer, got);
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(QStringLiteral("cannot read ") + path);
        }
        if (got == 0)
            return bytes;
        if (bytes.size() > maxBytes)
            throw std::length_error(tooLarge(path));
    }
}

void removeQuietly(const QString &path)
{
    const std::optional<PathParts> parts = splitPath(path);
    if (!parts)
        return;
    const FileDescriptor parent(
        ::open(QFile::encodeName(parts->parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.isOpen())
        removeEntry(parent.get(), QFile::encodeName(parts->name));
}

bool isDirectlyInside(const QString &path, const QString &folder)
{
    const std::optional<PathParts> parts = splitPath(path);
    if (!parts)
        return false;
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    return !resolvedFolder.isEmpty() && QFileInfo(parts->parent).canonicalFilePath() == resolvedFolder;
}

} // namespace stashwick
