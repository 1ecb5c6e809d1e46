#include "pipeline/LocalImport.h"

#include "core/JsonCoding.h"
#include "net/LinkVideoError.h"
#include "pipeline/AudioExtraction.h"
#include "pipeline/FFmpeg.h"
#include "pipeline/Images.h"
#include "pipeline/MediaChecks.h"
#include "pipeline/MediaInput.h"
#include "pipeline/StageFiles.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace stashwick::SavePipeline {
namespace {

constexpr qint64 kCopyChunk = 1024 * 1024;

const QString kUnreadableFile = QStringLiteral("unreadable file");

[[noreturn]] void unreadableFile()
{
    throw LinkVideoError::parseFailed(kUnreadableFile);
}

// Copies in chunks so that a cancelled save stops a long copy, and never more than
// `maxBytes`: a file that grows while it is copied is refused as one that was too large.
void copyFile(const FileDescriptor &source, const QString &to, std::int64_t maxBytes, const CancellationToken &token)
{
    const FileDescriptor target(
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!target.isOpen())
        throwErrno("cannot create the staged file");
    std::vector<char> chunk(kCopyChunk);
    std::int64_t copied = 0;
    for (;;) {
        token.throwIfCancelled();
        const ssize_t got = ::read(source.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwErrno("cannot read the chosen file");
        if (got == 0)
            return;
        copied += got;
        if (copied > maxBytes)
            throw LinkVideoError::tooLarge(maxBytes);
        if (!target.writeAll(chunk.data(), std::size_t(got)))
            throwErrno("cannot write the staged file");
    }
}

// The staged input and the folder staging made for it, if it has one.
struct StagedInput {
    QString file;
    std::optional<QString> ownFolder;
};

// Accepts only what staging makes: a regular file directly in the root, or in a folder
// directly under it. Anything else is refused before a single file is touched, so the
// clean-up of a failed import can never reach a file of the user's.
StagedInput stagedInput(const QString &file, const QString &root)
{
    const QFileInfo info(file);
    if (info.isSymLink() || !info.isFile())
        unreadableFile();
    if (isDirectlyInside(file, root))
        return {info.absoluteFilePath(), std::nullopt};
    const QFileInfo parent(info.absolutePath());
    if (parent.isSymLink() || !isDirectlyInside(parent.absoluteFilePath(), root))
        unreadableFile();
    return {info.absoluteFilePath(), parent.absoluteFilePath()};
}

struct Tracks {
    bool video = false;
    bool audio = false;
    double duration = NAN;
};

Tracks tracksOf(const QString &file, const CancellationToken &token)
{
    try {
        const MediaInput input(file, token);
        return {input.firstVideoStream() != nullptr, input.firstAudioStream() != nullptr, input.durationSeconds()};
    } catch (const LinkVideoError &) {
        return {}; // unreadable tracks count as none
    }
}

// The duration of an audio output that plays; notAVideo otherwise.
double playableSoundDuration(const QString &file, const CancellationToken &token)
{
    const MediaInput input(file, token);
    const double seconds = input.durationSeconds();
    const AVStream *sound = input.firstAudioStream();
    if (!std::isfinite(seconds) || seconds <= 0 || !sound || !ffmpeg::openDecoder(sound))
        throw LinkVideoError::notAVideo();
    return seconds;
}

struct ImportedMedia {
    MediaKind kind = MediaKind::Video;
    double duration = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::optional<QByteArray> poster;
};

} // namespace

QString stageImport(const QString &file, const QString &folder, std::int64_t maxBytes, bool move,
                    const CancellationToken &token, const FreeSpaceProbe &freeSpace)
{
    token.throwIfCancelled();
    // Opened before anything else is asked of it: a pipe or a device named like a video
    // would otherwise hang the copy where no cancellation reaches, or never end.
    const FileDescriptor source = openForReading(file);
    struct stat status;
    if (::fstat(source.get(), &status) != 0)
        throwErrno("cannot read the chosen file");
    const std::int64_t size = status.st_size;
    if (size > maxBytes)
        throw LinkVideoError::tooLarge(maxBytes);
    if (const std::optional<std::int64_t> capacity = freeSpace(folder)) {
        const std::int64_t budget = *capacity - kStorageReserve;
        if (budget < kSmallestBudget || budget < size)
            throw LinkVideoError::insufficientStorage();
    } else if (size > kLargestImport) {
        throw LinkVideoError::insufficientStorage();
    }
    const QString own = QDir(folder).filePath(uuidText(QUuid::createUuid()));
    if (!QDir().mkpath(own))
        throwErrno("cannot create the staging folder");
    const QString staged = QDir(own).filePath(QFileInfo(file).fileName());
    try {
        if (move) {
            if (!QFile::rename(file, staged))
                throwErrno("cannot move the chosen file");
        } else {
            copyFile(source, staged, maxBytes, token);
        }
        token.throwIfCancelled();
    } catch (...) {
        removeQuietly(own);
        throw;
    }
    return staged;
}

Downloaded importFile(const QString &stagedFile, const QString &root, const CancellationToken &token,
                      const FreeSpaceProbe &freeSpace)
{
    const StagedInput input = stagedInput(stagedFile, root);
    std::optional<QString> output;
    try {
        const Tracks tracks = tracksOf(input.file, token);
        if (!tracks.video && !tracks.audio)
            throw LinkVideoError::notAVideo();
        token.throwIfCancelled();
        const QUuid id = QUuid::createUuid();
        const QString caption = QFileInfo(input.file).completeBaseName();
        ImportedMedia media;
        if (tracks.video) {
            output = QDir(root).filePath(uuidText(id) + QStringLiteral(".mp4"));
            moveFile(input.file, *output);
            AssetFactsAndPoster inspected = inspectAssetWithPoster(*output, true, token);
            const AssetFacts &facts = inspected.facts;
            requirePlayablePicture(facts);
            media = {MediaKind::Video, facts.duration, std::llround(std::fabs(facts.width)),
                     std::llround(std::fabs(facts.height)), std::move(inspected.poster)};
        } else {
            if (looksLikeVideo(input.file)) {
                output = QDir(root).filePath(uuidText(id) + QStringLiteral(".m4a"));
                moveFile(input.file, *output);
            } else {
                const std::optional<std::int64_t> capacity = freeSpace(root);
                if (capacity && tracks.duration * double(kExpectedAudioBytesPerSecond) > double(*capacity))
                    throw LinkVideoError::insufficientStorage();
                output = extractAudio(input.file, root, token);
            }
            media = {MediaKind::Audio, playableSoundDuration(*output, token), 0, 0, artwork(*output, token)};
            // Re-encoding keeps only the sound: the cover is still in the input until it goes.
            if (!media.poster && QFileInfo::exists(input.file))
                media.poster = artwork(input.file, token);
        }
        // After a move the input is gone; after a re-encoding it is left to remove.
        removeQuietly(input.ownFolder.value_or(input.file));
        const std::int64_t byteCount = stagedFileSize(*output);
        token.throwIfCancelled();
        SavedItem item({.id = id,
                        .source = SourceLink::local(id),
                        .kind = media.kind,
                        .creator = std::nullopt,
                        .caption = caption,
                        .duration = media.duration,
                        .width = media.width,
                        .height = media.height,
                        .byteCount = byteCount,
                        .createdAt = TimePoint::now()});
        return Downloaded{std::move(item), *output, std::move(media.poster), std::nullopt};
    } catch (...) {
        if (output)
            removeQuietly(*output);
        removeQuietly(input.ownFolder.value_or(input.file));
        rethrowAsStageFailure(kUnreadableFile);
    }
}

} // namespace stashwick::SavePipeline
