/*
 * Turns the paths of files to be mailed into paths that a mail program's command can carry
 * unaltered. prepare() resolves the links of each path and is done when all come out plain;
 * otherwise stage() makes a new private folder and puts a hard link or copy there for each file
 * whose path isn't plain. Failures underneath are thrown and end in prepare(), which answers with
 * a message in place of any paths. Nothing is removed after the hand-off; a later staging clears
 * what has grown old.
 */
#include "platform/desktop/MailAttachments.h"

#include "platform/FileSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace stashwick {

namespace {

constexpr int kKeptForSeconds = 24 * 60 * 60;

bool isPlainCharacter(QChar character)
{
    return character.isLetterOrNumber() || QStringView(u" ._-").contains(character);
}

// The path xdg-email hands on: it follows every symbolic link, in the folders too, so a
// link's target is what the mail program's command holds. Empty for a file that is gone.
QString resolvedPath(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString privateFolderIn(const QString &parent)
{
    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        throwErrno(QStringLiteral("cannot make a folder in ") + parent);
    return QFile::decodeName(pattern);
}

void copyInto(const FileDescriptor &file, const QString &target)
{
    FileDescriptor copy(::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!copy.isOpen())
        throwErrno(QStringLiteral("cannot make ") + target);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || !copy.writeAll(buffer, static_cast<std::size_t>(count)))
            throwErrno(QStringLiteral("cannot copy into ") + target);
    }
    // Closed here with a message, not left to the destructor: some file systems report a failed
    // write only at the close.
    copy.close(QStringLiteral("cannot write ") + target);
}

// A second name for the very file that was opened, so nothing put at the path since is
// taken; where the file system has no such names between the two folders, a copy.
void linkOrCopy(const FileDescriptor &file, const QString &target)
{
    // Descriptor 7 gives "/proc/self/fd/7", a link to the open file; AT_SYMLINK_FOLLOW makes
    // linkat name that file and not the link itself.
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(file.get());
    if (::linkat(AT_FDCWD, opened.constData(), AT_FDCWD, QFile::encodeName(target).constData(), AT_SYMLINK_FOLLOW) == 0)
        return;
    copyInto(file, target);
}

} // namespace

MailAttachments::MailAttachments(QString stagingFolder) : m_stagingFolder(std::move(stagingFolder)) {}

bool MailAttachments::isPlain(const QString &path)
{
    return !path.isEmpty() && std::all_of(path.cbegin(), path.cend(), [](QChar character) {
        return character == QLatin1Char('/') || isPlainCharacter(character);
    });
}

QString MailAttachments::plainName(const QString &name)
{
    // The name a"b,c.pdf becomes a_b_c.pdf, .notes becomes attachment.notes, and an empty name
    // becomes attachment.
    QString plain = name;
    for (QChar &character : plain)
        if (!isPlainCharacter(character))
            character = QLatin1Char('_');
    if (plain.isEmpty() || plain.startsWith(QLatin1Char('.')))
        plain.prepend(QStringLiteral("attachment"));
    return plain;
}

MailAttachments::Prepared MailAttachments::prepare(const QStringList &paths) const
{
    QStringList resolved;
    for (const QString &path : paths)
        resolved << resolvedPath(path);
    // A file that is gone resolves to an empty path, which isn't plain, so it goes on to stage()
    // and is not handed over as an empty attachment.
    if (std::all_of(resolved.cbegin(), resolved.cend(), isPlain))
        return {.paths = resolved};
    QStringList prepared;
    try {
        if (const QString problem = stage(paths, resolved, prepared); !problem.isEmpty())
            return {.problem = problem};
    } catch (const std::exception &) {
        return {.problem = QStringLiteral("The files couldn't be made ready for your mail program.")};
    }
    return {.paths = prepared};
}

QString MailAttachments::stage(const QStringList &paths, const QStringList &resolved, QStringList &prepared) const
{
    if (!QDir().mkpath(m_stagingFolder) || ::chmod(QFile::encodeName(m_stagingFolder).constData(), 0700) != 0)
        throwErrno(QStringLiteral("cannot make ") + m_stagingFolder);
    removeOldStagings();
    // Checked with its links followed, as xdg-email will see it; what is added below is an index
    // and a plain name, so this one check covers every staged path.
    const QString folder = resolvedPath(privateFolderIn(m_stagingFolder));
    if (!isPlain(folder))
        return QStringLiteral("Your mail program can't be given these files: the path of this program's cache "
                              "folder has characters it would misread.");
    for (qsizetype index = 0; index < paths.size(); ++index) {
        if (isPlain(resolved[index])) {
            prepared << resolved[index];
            continue;
        }
        const QString &path = paths[index];
        const FileDescriptor file = openForReading(path);
        // One folder each: two names made plain can come out the same.
        const QString own = QStringLiteral("%1/%2").arg(folder).arg(index);
        if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0)
            throwErrno(QStringLiteral("cannot make ") + own);
        // The name comes from the path as given, not from a link's target: /lib/a,b.pdf at index 2
        // becomes 2/a_b.pdf in the folder.
        const QString target = own + QLatin1Char('/') + plainName(QFileInfo(path).fileName());
        linkOrCopy(file, target);
        prepared << target;
    }
    return {};
}

void MailAttachments::removeOldStagings() const
{
    // An entry's own modification time counts, which for a staging is when its last numbered
    // subfolder was made, not when a file in it was read.
    const QDateTime oldest = QDateTime::currentDateTime().addSecs(-kKeptForSeconds);
    const QFileInfoList entries =
        QDir(m_stagingFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries)
        if (entry.lastModified() < oldest)
            removeQuietly(entry.filePath());
}

} // namespace stashwick
