// The file work of the save folder: where a folder stands and copies that never overwrite.
#include "model/SaveFolder.h"

#include "model/SaveFolderCopyContents.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace stashwick {

namespace {

constexpr int kMaxNameRaces = 20;

enum class CopyOutcome { Copied, NameTaken, Failed };

// Anything at the path, a dangling symbolic link included, takes the name.
bool nameTaken(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString nameWithExtension(const QString &name, const QString &extension)
{
    return extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
}

QString firstFreeName(const QDir &folder, const QString &stem, const QString &extension)
{
    QString candidate = nameWithExtension(stem, extension);
    for (int counter = 2; nameTaken(folder.filePath(candidate)); ++counter)
        candidate = nameWithExtension(stem + QLatin1Char(' ') + QString::number(counter), extension);
    return folder.filePath(candidate);
}

// A file of the folder `dirFd` that has no name yet, to be named once it is whole: a copy cut
// short, as when a quit ends the program without waiting for it, leaves nothing behind. Not
// open where the file system makes no unnamed files or no /proc names them.
FileDescriptor openUnnamed(int dirFd)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return FileDescriptor();
    return FileDescriptor(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
}

// A cancelled copy is not flushed: it is to go, and a quit is not to wait for the disk.
bool copyWhole(const FileDescriptor &input, const FileDescriptor &output, const CancellationToken &cancellation)
{
    return copyFileContents(input, output, systemFileCopyCalls(), cancellation) && !cancellation.isCancelled() &&
           ::fsync(output.get()) == 0;
}

// A link refuses an existing name, a symbolic link included.
CopyOutcome nameUnnamed(const FileDescriptor &file, int dirFd, const QByteArray &name)
{
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(file.get());
    if (::linkat(AT_FDCWD, unnamed.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return CopyOutcome::Copied;
    return errno == EEXIST ? CopyOutcome::NameTaken : CopyOutcome::Failed;
}

FileDescriptor openSource(const QString &source)
{
    return FileDescriptor(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
}

// Creates `name` inside the folder `dirFd` exclusively and copies the regular file at
// `source` into it: unnamed until whole where the folder allows, else created at once (O_EXCL
// refuses an existing name, a symbolic link included) and removed, and only it, when the
// copy fails.
CopyOutcome copyFile(const QString &source, int dirFd, const QByteArray &name, const CancellationToken &cancellation)
{
    const FileDescriptor input = openSource(source);
    if (!input.isOpen())
        return CopyOutcome::Failed;
    if (const FileDescriptor unnamed = openUnnamed(dirFd); unnamed.isOpen())
        return copyWhole(input, unnamed, cancellation) ? nameUnnamed(unnamed, dirFd, name) : CopyOutcome::Failed;
    const FileDescriptor output(
        ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!output.isOpen())
        return errno == EEXIST ? CopyOutcome::NameTaken : CopyOutcome::Failed;
    if (copyWhole(input, output, cancellation))
        return CopyOutcome::Copied;
    ::unlinkat(dirFd, name.constData(), 0);
    return CopyOutcome::Failed;
}

// A photo set is put together in a hidden folder beside its name, and named only once it is
// whole. Where the file system makes unnamed files its members are copied whole into those
// first and linked into the hidden folder at the end, so a copy cut short leaves nothing;
// elsewhere it can leave the hidden folder, never a part of the set under its name.
class SetUnderWay {
public:
    explicit SetUnderWay(int parentFd) : m_parentFd(parentFd) {}
    SetUnderWay(const SetUnderWay &) = delete;
    SetUnderWay &operator=(const SetUnderWay &) = delete;
    // Removes the hidden folder and what it holds unless the set was named.
    ~SetUnderWay()
    {
        if (!m_folder.isOpen())
            return;
        for (const QByteArray &member : m_members)
            ::unlinkat(m_folder.get(), member.constData(), 0);
        ::unlinkat(m_parentFd, m_name.constData(), AT_REMOVEDIR);
    }

    // Copies the regular files of the folder `source`; links and sub-folders in it are left out.
    bool copyMembers(const QString &source, const QByteArray &name, const CancellationToken &cancellation)
    {
        const QFileInfoList members = QDir(source).entryInfoList(
            QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
        std::vector<std::pair<QByteArray, FileDescriptor>> unnamed;
        for (const QFileInfo &member : members) {
            FileDescriptor copy = openUnnamed(m_parentFd);
            if (!copy.isOpen())
                break;
            if (!copyWhole(openSource(member.filePath()), copy, cancellation))
                return false;
            unnamed.emplace_back(QFile::encodeName(member.fileName()), std::move(copy));
        }
        if (!makeFolder(name))
            return false;
        if (unnamed.size() == std::size_t(members.size()))
            return std::all_of(unnamed.begin(), unnamed.end(), [this](const auto &member) {
                return add(member.first, nameUnnamed(member.second, m_folder.get(), member.first));
            });
        return std::all_of(members.begin(), members.end(), [&](const QFileInfo &member) {
            const QByteArray memberName = QFile::encodeName(member.fileName());
            return add(memberName, copyFile(member.filePath(), m_folder.get(), memberName, cancellation));
        });
    }

    // Gives the whole set `name` at once; a name taken meanwhile is refused.
    CopyOutcome nameAs(const QByteArray &name)
    {
        if (::fsync(m_folder.get()) != 0)
            return CopyOutcome::Failed;
        CopyOutcome outcome = CopyOutcome::Failed;
        if (::renameat2(m_parentFd, m_name.constData(), m_parentFd, name.constData(), RENAME_NOREPLACE) == 0)
            outcome = CopyOutcome::Copied;
        else if (errno == EEXIST)
            outcome = CopyOutcome::NameTaken;
        else if (errno == EINVAL)
            outcome = claimAndReplace(name);
        if (outcome == CopyOutcome::Copied)
            m_folder = FileDescriptor();
        return outcome;
    }

private:
    bool makeFolder(const QByteArray &name)
    {
        for (int attempt = 0; attempt < kMaxNameRaces; ++attempt) {
            m_name = '.' + name + ".part" + QByteArray::number(attempt);
            if (::mkdirat(m_parentFd, m_name.constData(), 0755) == 0) {
                m_folder = FileDescriptor(
                    ::openat(m_parentFd, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!m_folder.isOpen())
                    ::unlinkat(m_parentFd, m_name.constData(), AT_REMOVEDIR);
                return m_folder.isOpen();
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    bool add(const QByteArray &member, CopyOutcome outcome)
    {
        if (outcome == CopyOutcome::Copied)
            m_members << member;
        return outcome == CopyOutcome::Copied;
    }

    // A file system with no exclusive rename: the name is claimed by an empty folder, which a
    // rename replaces at once.
    CopyOutcome claimAndReplace(const QByteArray &name)
    {
        if (::mkdirat(m_parentFd, name.constData(), 0755) != 0)
            return errno == EEXIST ? CopyOutcome::NameTaken : CopyOutcome::Failed;
        if (::renameat(m_parentFd, m_name.constData(), m_parentFd, name.constData()) == 0)
            return CopyOutcome::Copied;
        ::unlinkat(m_parentFd, name.constData(), AT_REMOVEDIR);
        return CopyOutcome::Failed;
    }

    int m_parentFd;
    QByteArray m_name;
    FileDescriptor m_folder;
    QList<QByteArray> m_members;
};

CopyOutcome copyFolder(const QString &source, int parentFd, const QByteArray &name,
                       const CancellationToken &cancellation)
{
    SetUnderWay set(parentFd);
    return set.copyMembers(source, name, cancellation) ? set.nameAs(name) : CopyOutcome::Failed;
}

} // namespace

bool SaveFolder::isInTrash(const QString &path)
{
    const QFileInfo info(path);
    const QString resolved = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    for (const QString &component : resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".Trash") || component == QLatin1String(".Trashes") ||
            component.startsWith(QLatin1String(".Trash-")))
            return true;
    }
    // The desktop's own trash in the user's data folder.
    const QString homeTrash = QFileInfo(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                            .filePath(QStringLiteral("Trash")))
                                  .canonicalFilePath();
    return !homeTrash.isEmpty() && (resolved == homeTrash || resolved.startsWith(homeTrash + QLatin1Char('/')));
}

bool SaveFolder::isAvailable(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    return info.isDir() && info.isWritable() && !isInTrash(folderPath);
}

std::optional<QString> SaveFolder::copyUnderFreeName(const QString &source, const QString &folder, const QString &stem,
                                                     const QString &extension, const CancellationToken &cancellation)
{
    const FileDescriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return std::nullopt;
    const bool sourceIsFolder = QFileInfo(source).isDir();
    const QDir destination(folder);
    for (int attempt = 0; attempt < kMaxNameRaces; ++attempt) {
        const QString target = firstFreeName(destination, stem, extension);
        const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
        const CopyOutcome outcome = sourceIsFolder ? copyFolder(source, folderFd.get(), name, cancellation)
                                                   : copyFile(source, folderFd.get(), name, cancellation);
        if (outcome == CopyOutcome::Copied)
            return target;
        if (outcome == CopyOutcome::Failed)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace stashwick
