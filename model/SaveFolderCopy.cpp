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

// Makes an entry with `make` under a hidden name beside `name` (".name.part0", or the next
// number past those that copies ended mid-way left); the hidden name, or none.
template <typename Make> std::optional<QByteArray> makeHidden(const QByteArray &name, Make make)
{
    for (int attempt = 0; attempt < kMaxNameRaces; ++attempt) {
        const QByteArray hidden = '.' + name + ".part" + QByteArray::number(attempt);
        if (make(hidden))
            return hidden;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

enum class Entry { File, Folder };

FileDescriptor createExclusively(int dirFd, const QByteArray &name)
{
    return FileDescriptor(
        ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

// Gives the entry at `hidden` the name `name`, refusing a name taken meanwhile (a symbolic
// link included).
CopyOutcome moveToFreeName(int dirFd, const QByteArray &hidden, const QByteArray &name, Entry kind)
{
    if (::renameat2(dirFd, hidden.constData(), dirFd, name.constData(), RENAME_NOREPLACE) == 0)
        return CopyOutcome::Copied;
    if (errno == EEXIST)
        return CopyOutcome::NameTaken;
    if (errno != EINVAL)
        return CopyOutcome::Failed;
    // A file system with no exclusive rename: the name is claimed by an empty entry of the
    // same kind, which a rename replaces at once.
    const bool claimed =
        kind == Entry::Folder ? ::mkdirat(dirFd, name.constData(), 0755) == 0 : createExclusively(dirFd, name).isOpen();
    if (!claimed)
        return errno == EEXIST ? CopyOutcome::NameTaken : CopyOutcome::Failed;
    if (::renameat(dirFd, hidden.constData(), dirFd, name.constData()) == 0)
        return CopyOutcome::Copied;
    ::unlinkat(dirFd, name.constData(), kind == Entry::Folder ? AT_REMOVEDIR : 0);
    return CopyOutcome::Failed;
}

// Where the folder makes no unnamed files, the copy is written under a hidden name and takes
// its own once whole: a program ended mid-copy leaves nothing under the name.
CopyOutcome copyUnderHiddenName(const FileDescriptor &input, int dirFd, const QByteArray &name,
                                const CancellationToken &cancellation)
{
    FileDescriptor output;
    const std::optional<QByteArray> hidden = makeHidden(name, [&](const QByteArray &candidate) {
        output = createExclusively(dirFd, candidate);
        return output.isOpen();
    });
    if (!hidden)
        return CopyOutcome::Failed;
    const CopyOutcome outcome = copyWhole(input, output, cancellation)
                                    ? moveToFreeName(dirFd, *hidden, name, Entry::File)
                                    : CopyOutcome::Failed;
    if (outcome != CopyOutcome::Copied)
        ::unlinkat(dirFd, hidden->constData(), 0);
    return outcome;
}

// Creates `name` inside the folder `dirFd` exclusively (a symbolic link included) and copies
// the regular file at `source` into it, nameless or under a hidden name until it is whole;
// what a failed copy wrote is removed.
CopyOutcome copyFile(const QString &source, int dirFd, const QByteArray &name, const CancellationToken &cancellation)
{
    const FileDescriptor input = openSource(source);
    if (!input.isOpen())
        return CopyOutcome::Failed;
    if (const FileDescriptor unnamed = openUnnamed(dirFd); unnamed.isOpen())
        return copyWhole(input, unnamed, cancellation) ? nameUnnamed(unnamed, dirFd, name) : CopyOutcome::Failed;
    return copyUnderHiddenName(input, dirFd, name, cancellation);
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
        const CopyOutcome outcome = moveToFreeName(m_parentFd, m_name, name, Entry::Folder);
        if (outcome == CopyOutcome::Copied)
            m_folder = FileDescriptor();
        return outcome;
    }

private:
    bool makeFolder(const QByteArray &name)
    {
        const std::optional<QByteArray> hidden = makeHidden(name, [this](const QByteArray &candidate) {
            return ::mkdirat(m_parentFd, candidate.constData(), 0755) == 0;
        });
        if (!hidden)
            return false;
        m_name = *hidden;
        m_folder =
            FileDescriptor(::openat(m_parentFd, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!m_folder.isOpen())
            ::unlinkat(m_parentFd, m_name.constData(), AT_REMOVEDIR);
        return m_folder.isOpen();
    }

    bool add(const QByteArray &member, CopyOutcome outcome)
    {
        if (outcome == CopyOutcome::Copied)
            m_members << member;
        return outcome == CopyOutcome::Copied;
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
