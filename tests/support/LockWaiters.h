// Whether a process waits for a lock on a file: a test that must act while another thread
// or process is held up by a lock waits on this instead of on time.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace stashwick::test {

// The kernel lists each waiter in /proc/locks, under the process of the thread that waits.
inline bool waitsForLockOn(qint64 processId, const QString &path)
{
    struct stat lock;
    if (::stat(QFile::encodeName(path).constData(), &lock) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QString inode = u':' + QString::number(lock.st_ino);
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(u' ');
        if (fields.size() > 6 && fields[1] == QLatin1String("->") && fields[5] == QString::number(processId) &&
            fields[6].endsWith(inode))
            return true;
    }
    return false;
}

} // namespace stashwick::test
