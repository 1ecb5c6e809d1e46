// The file work of the save folder: where a folder stands and copies that never overwrite.
#include "model/SaveFolder.h"

#include "model/SaveFolderCopyContents.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// Copies into a file of the folder that has no name yet, and names it only once the copy is
// whole and on the disk: a copy cut short, as when a quit ends the program without waiting
// for it, leaves nothing behind. A link refuses an existing name, a symbolic link included.
// Nothing, and nothing read, where the file system makes no unnamed files or no /proc names
// them.
std::optional<CopyOutcome> copyUnnamed(const FileDescriptor &input, int dirFd, const QByteArray &name)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return std::nullopt;
    const FileDescriptor output(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
    if (!output.isOpen())
        return std::nullopt;
    if (!copyFileContents(input, output) || ::fsync(output.get()) != 0)
        return CopyOutcome::Failed;
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(output.get());
    if (::linkat(AT_FDCWD, unnamed.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return CopyOutcome::Copied;
    return errno == EEXIST ? CopyOutcome::NameTaken : CopyOutcome::Failed;
}

// Creates `name` inside the folder `dirFd` exclusively (O_EXCL refuses an existing name,
// a symbolic link included) and copies the regular file at `source` into it. A failed copy
// removes the file it created, and only that.
CopyOutcome copyFile(const QString &source, int dirFd, const QByteArray &name)
{
    const FileDescriptor input(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!input.isOpen())
        return CopyOutcome::Failed;
    if (const std::optional<CopyOutcome> outcome = copyUnnamed(input, dirFd, name))
        return *outcome;
    const FileDescriptor output(
        ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!output.isOpen())
        return errno == EEXIST ? CopyOutcome::NameTaken : CopyOutcome::Failed;
    if (copyFileContents(input, output) && ::fsync(output.get()) == 0)
        return CopyOutcome::Copied;
    ::unlinkat(dirFd, name.constData(), 0);
    return CopyOutcome::Failed;
}

// A photo set's folder: a new folder made exclusively, then its regular files. Links and
// sub-folders inside the source are left out. A failed copy removes what it created.
CopyOutcome copyFolder(const QString &source, int parentFd, const QByteArray &name)
{
    if (::mkdirat(parentFd, name.constData(), 0755) != 0)
        return errno == EEXIST ? CopyOutcome::NameTaken : CopyOutcome::Failed;
    const FileDescriptor folderFd(
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    QList<QByteArray> copied;
    bool failed = !folderFd.isOpen();
    const QFileInfoList members =
        QDir(source).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (auto member = members.begin(); !failed && member != members.end(); ++member) {
        const QByteArray memberName = QFile::encodeName(member->fileName());
        failed = copyFile(member->filePath(), folderFd.get(), memberName) != CopyOutcome::Copied;
        if (!failed)
            copied << memberName;
    }
    if (!failed)
        return CopyOutcome::Copied;
    for (const QByteArray &memberName : copied)
        ::unlinkat(folderFd.get(), memberName.constData(), 0);
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
    return CopyOutcome::Failed;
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
                                                     const QString &extension)
{
    const FileDescriptor folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.isOpen())
        return std::nullopt;
    const bool sourceIsFolder = QFileInfo(source).isDir();
    const QDir destination(folder);
    for (int attempt = 0; attempt < kMaxNameRaces; ++attempt) {
        const QString target = firstFreeName(destination, stem, extension);
        const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
        const CopyOutcome outcome =
            sourceIsFolder ? copyFolder(source, folderFd.get(), name) : copyFile(source, folderFd.get(), name);
        if (outcome == CopyOutcome::Copied)
            return target;
        if (outcome == CopyOutcome::Failed)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace stashwick
