#include "core/AtomicFile.h"

#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString temporary =
        folder + QStringLiteral("/.") + target.fileName() + u'.' + QUuid::createUuid().toString(QUuid::Id128) +
        QStringLiteral(".tmp");
    const QByteArray temporaryPath = temporary.toLocal8Bit();
    FileDescriptor fd(::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.isOpen())
        throwErrno(QStringLiteral("cannot create ") + temporary);
    try {
        if (!fd.writeAll(bytes.constData(), std::size_t(bytes.size())))
            throwErrno(QStringLiteral("cannot write ") + temporary);
        if (::fsync(fd.get()) != 0)
            throwErrno(QStringLiteral("cannot flush ") + temporary);
        fd.close(QStringLiteral("cannot close ") + temporary);
        if (::rename(temporaryPath.constData(), path.toLocal8Bit().constData()) != 0)
            throwErrno(QStringLiteral("cannot replace ") + path);
    } catch (...) {
        ::unlink(temporaryPath.constData());
        throw;
    }
    // The rename is durable only once the folder itself is on disk.
    FileDescriptor dir(::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.isOpen())
        ::fsync(dir.get());
}

QByteArray readFileCapped(const QString &path, qint64 maxBytes)
{
    FileDescriptor fd(::open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.isOpen())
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
