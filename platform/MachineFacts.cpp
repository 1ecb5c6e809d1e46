#include "platform/MachineFacts.h"

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <unistd.h>

namespace stashwick {
namespace {

constexpr qint64 kMaxFactBytes = 4096;
// Every mount of a computer with many containers still fits.
constexpr qint64 kMaxMountTableBytes = 8 * 1024 * 1024;

QByteArray readFact(const QString &path, qint64 cap = kMaxFactBytes)
{
    try {
        return readFileCapped(path, cap);
    } catch (const std::exception &) {
        return {};
    }
}

// A mount point as the mount table writes it: space, tab, newline and backslash as three
// octal digits after a backslash.
QByteArray unescapedMountPoint(const QByteArray &escaped)
{
    QByteArray path;
    for (qsizetype at = 0; at < escaped.size(); ++at) {
        bool octal = false;
        const int code = escaped.mid(at + 1, 3).toInt(&octal, 8);
        if (escaped[at] == '\\' && octal && at + 3 < escaped.size()) {
            path += char(code);
            at += 3;
        } else {
            path += escaped[at];
        }
    }
    return path;
}

bool isWithin(const QByteArray &path, const QByteArray &mountPoint)
{
    return mountPoint == "/" || path == mountPoint || path.startsWith(mountPoint + '/');
}

} // namespace

QString fileSystemKind(const QString &folder)
{
    const QByteArray path = QFileInfo(folder).canonicalFilePath().toUtf8();
    if (path.isEmpty())
        return {};
    // The mount whose point is the longest start of the path; of mounts on one point, the last
    // one made, which hides the others.
    qsizetype longest = -1;
    QByteArray kind;
    for (const QByteArray &line : readFact(QStringLiteral("/proc/self/mountinfo"), kMaxMountTableBytes).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size())
            continue;
        const QByteArray mountPoint = unescapedMountPoint(fields[4]);
        if (isWithin(path, mountPoint) && mountPoint.size() >= longest) {
            longest = mountPoint.size();
            kind = fields[separator + 1];
        }
    }
    return QString::fromUtf8(kind);
}

bool isLocalFileSystemKind(const QString &kind)
{
    // Each lies on a disk or in memory of this computer and is served by this kernel, or (fuseblk)
    // by a program here that serves a disk attached here. See the table test for why each is.
    static const QSet<QString> local{
        QStringLiteral("ext2"),  QStringLiteral("ext3"),     QStringLiteral("ext4"),     QStringLiteral("xfs"),
        QStringLiteral("btrfs"), QStringLiteral("f2fs"),     QStringLiteral("zfs"),      QStringLiteral("bcachefs"),
        QStringLiteral("jfs"),   QStringLiteral("reiserfs"), QStringLiteral("nilfs2"),   QStringLiteral("tmpfs"),
        QStringLiteral("ramfs"), QStringLiteral("vfat"),     QStringLiteral("exfat"),    QStringLiteral("ntfs3"),
        QStringLiteral("ntfs"),  QStringLiteral("fuseblk"),  QStringLiteral("ecryptfs"), QStringLiteral("overlay"),
    };
    return local.contains(kind);
}

bool isOnLocalFileSystem(const QString &folder)
{
    return isLocalFileSystemKind(fileSystemKind(folder));
}

QString machineId()
{
    for (const QString &path : {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}) {
        const QByteArray id = readFact(path).trimmed();
        if (!id.isEmpty())
            return QString::fromLatin1(id);
    }
    return {};
}

QString bootId()
{
    return QString::fromLatin1(readFact(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed());
}

QString processNamespace()
{
    char link[128];
    const ssize_t length = ::readlink("/proc/self/ns/pid", link, sizeof link);
    return length > 0 ? QString::fromLatin1(link, length) : QString();
}

std::optional<qint64> processStart(qint64 process)
{
    const QByteArray stat = readFact(QStringLiteral("/proc/%1/stat").arg(process));
    // The fields after the command name, which may hold spaces and parentheses itself.
    const qsizetype afterName = stat.lastIndexOf(')');
    if (afterName < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(afterName + 2).split(' ');
    // The start time is the 22nd field; the name was the 2nd.
    constexpr qsizetype kStartField = 22 - 3;
    bool ok = false;
    const qint64 started = fields.value(kStartField).toLongLong(&ok);
    return ok ? std::optional(started) : std::nullopt;
}

} // namespace stashwick
