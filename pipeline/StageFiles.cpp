/*
 * Stages name, move, flush and measure their files here, and shape what they report about them.
 * The functions share no changing state, so a stage combines them in its own order;
 * VideoSoundDownload, for one, moves a download to its final name and then reads its size. A
 * failed move or a missing file surfaces as std::runtime_error, which rethrowAsStageFailure
 * translates once the stage's catch block calls it.
 */
#include "pipeline/StageFiles.h"

#include "core/JsonCoding.h"
#include "net/LinkVideoError.h"
#include "net/MediaSniffer.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace stashwick::SavePipeline {

QString newStagedPath(const QString &folder, const QString &extension)
{
    return QDir(folder).filePath(uuidText(QUuid::createUuid()) + u'.' + extension);
}

std::optional<QString> preferredExtension(const QString &typeIdentifier)
{
    static const QList<std::pair<QString, QString>> known = {
        {QString(MediaSniffer::kMpeg4Movie), QStringLiteral("mp4")},
        {QString(MediaSniffer::kQuickTimeMovie), QStringLiteral("mov")},
        {QString(MediaSniffer::kMpeg4Audio), QStringLiteral("m4a")},
        {QStringLiteral("public.mp3"), QStringLiteral("mp3")},
        {QString(MediaSniffer::kAacAudio), QStringLiteral("aac")},
    };
    // The match is exact: a related or differently cased identifier counts as unknown.
    for (const auto &[identifier, extension] : known) {
        if (identifier == typeIdentifier)
            return extension;
    }
    return std::nullopt;
}

void moveFile(const QString &from, const QString &to)
{
    // QFile::rename refuses a target that already exists, so a move never overwrites another file.
    if (!QFile::rename(from, to))
        throw std::runtime_error("cannot move a staged file");
}

void flushDownload(const QString &path)
{
    // With O_NOFOLLOW a symbolic link at this path fails to open instead of having its target
    // flushed.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.isOpen() && ::fdatasync(fd.get()) == 0)
        return;
    // Reached by a failed open as well as a failed flush. The error is built before fd is closed
    // by unwinding, so errno still belongs to the call that failed.
    throw LinkVideoError::writeFailed(std::system_error(errno, std::generic_category()));
}

std::int64_t stagedFileSize(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo::size() gives 0 for a missing file, which would otherwise pass for an empty one.
    if (!info.exists())
        throw std::runtime_error("staged file is missing");
    return info.size();
}

std::optional<QString> creatorOrHint(const std::optional<QString> &creator, const SourceLink &source)
{
    if (creator)
        return creator;
    // Drops the leading at sign: "@maker" becomes "maker".
    if (const auto &hint = source.creatorHint())
        return hint->mid(1);
    return std::nullopt;
}

void applyStats(SavedItem &item, const std::optional<LinkPostStats> &stats)
{
    // Binding every count by position: a count added to the record no longer fits here, so the
    // build stops until it is copied onto the item too.
    const auto [likes, comments, views] = stats.value_or(LinkPostStats{});
    item.likes = likes;
    item.comments = comments;
    item.views = views;
}

void rethrowAsStageFailure(const QString &reason)
{
    try {
        // Rethrows the exception being handled just to sort it by type; with none active, this
        // would end the program.
        throw;
    } catch (const CancelledError &) {
        throw;
    } catch (const LinkVideoError &) {
        throw;
    } catch (...) {
        throw LinkVideoError::parseFailed(reason);
    }
}

} // namespace stashwick::SavePipeline
