#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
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

} // namespace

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
