// What another program may leave where the application expects one of its files: things
// that block an open or a read forever, never end, or are far larger than the file can be.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick::test {

struct SpecialFile {
    const char *name;
    void (*make)(const QString &path);
};

inline void makeFifo(const QString &path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        throw std::runtime_error("cannot make a pipe");
}

inline void makeEndlessLink(const QString &path)
{
    if (::symlink("/dev/zero", QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("cannot make a link");
}

inline void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot make a folder");
}

// Larger than any file the application reads or imports, and sparse, so that it takes no room.
inline void makeOverSize(const QString &path)
{
    constexpr qint64 kSize = qint64(8) << 30;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool sized = fd >= 0 && ::write(fd, "{", 1) == 1 && ::ftruncate(fd, kSize) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!sized)
        throw std::runtime_error("cannot make a large file");
}

inline const SpecialFile kSpecialFiles[] = {
    {"a pipe", makeFifo},
    {"a link to an endless device", makeEndlessLink},
    {"a folder", makeFolder},
    {"a file larger than any cap", makeOverSize},
};

} // namespace stashwick::test
