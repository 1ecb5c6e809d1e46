#include "core/AtomicFile.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {
namespace {

[[noreturn]] void throwErrno(const QString &what)
{
    throw std::system_error(errno, std::generic_category(), what.toStdString());
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(QStringLiteral("cannot write ") + path);
        }
        data += written;
        left -= written;
    }
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString temporary =
        folder + QStringLiteral("/.") + target.fileName() + u'.' + QUuid::createUuid().toString(QUuid::Id128) +
        QStringLiteral(".tmp");
    const QByteArray temporaryPath = temporary.toLocal8Bit();
    FileDescriptor fd(::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        throwErrno(QStringLiteral("cannot create ") + temporary);
    try {
        writeAll(fd.get(), bytes, temporary);
        if (::fsync(fd.get()) != 0)
            throwErrno(QStringLiteral("cannot flush ") + temporary);
        if (::close(fd.release()) != 0)
            throwErrno(QStringLiteral("cannot close ") + temporary);
        if (::rename(temporaryPath.constData(), path.toLocal8Bit().constData()) != 0)
            throwErrno(QStringLiteral("cannot replace ") + path);
    } catch (...) {
        ::unlink(temporaryPath.constData());
        throw;
    }
    // The rename is durable only once the folder itself is on disk.
    FileDescriptor dir(::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

QByteArray readFileCapped(const QString &path, qint64 maxBytes)
{
    FileDescriptor fd(::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwErrno(QStringLiteral("cannot open ") + path);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(QStringLiteral("cannot read ") + path);
        }
        if (got == 0)
            return bytes;
        if (bytes.size() + got > maxBytes)
            throw std::length_error("file larger than allowed: " + path.toStdString());
        bytes.append(buffer, got);
    }
}

} // namespace stashwick
