/*
 * Saves a video post's separate sound stream as an audio item of its own. The stream lands under a
 * temporary name while the poster is fetched alongside; once its type is confirmed it moves to its
 * final name, is opened to prove that it plays, and is described in a SavedItem. Poster and
 * subtitles are collected last, when the sound is known to be good. Every failure runs through one
 * catch block that removes the files, cancels the poster and translates the error.
 */
#include "pipeline/VideoSoundDownload.h"

#include "net/LinkVideoError.h"
#include "net/MediaSniffer.h"
#include "pipeline/FFmpeg.h"
#include "pipeline/MediaInput.h"
#include "pipeline/StageFiles.h"
#include "pipeline/SubtitleDownload.h"
#include "platform/FileSystem.h"

#include <QUuid>
#include <cmath>

namespace stashwick::SavePipeline {
namespace {

// The checks of a downloaded sound stream: it plays, lasts, has sound and no picture.
double requirePlayableSound(const QString &file, const CancellationToken &token)
{
    const MediaInput input(file, token);
    const double seconds = input.durationSeconds();
    const AVStream *sound = input.firstAudioStream();
    // The finite check is needed beside the comparison, since NaN <= 0 is false and would pass.
    // Opening the decoder shows that the track's format can be decoded, not merely that a track is
    // listed.
    if (!std::isfinite(seconds) || seconds <= 0 || !sound || !ffmpeg::openDecoder(sound) || input.firstVideoStream())
        throw LinkVideoError::notAVideo();
    return seconds;
}

} // namespace

Downloaded downloadVideoSound(const WebUrl &audioURL, const Prepared &prepared, const ResolvedLinkVideo &video,
                              const QString &folder, EstimatedProgress &progress, const TransferCallback &transfer,
                              const DownloadServices &services, const CancellationToken &token)
{
    const QString download = newStagedPath(folder, QStringLiteral("download"));
    // The cap is fixed from the free space before the first byte is written.
    const std::int64_t byteCap = downloadByteCap(services.freeSpace(folder));
    std::optional<QString> result;
    std::optional<PosterTask> poster;
    try {
        poster.emplace(PosterTask::start(
            // The task may outlive this call until it sees its cancellation: it owns its values.
            [video, cover = services.cover](const CancellationToken &posterToken) {
                return fetchPoster(video, cover, posterToken);
            }));
        QString type;
        try {
            type = services.audio(
                audioURL, download, byteCap,
                [&](std::int64_t received, std::optional<std::int64_t> expected) {
                    relayTransfer(received, expected, progress, transfer);
                },
                token);
        } catch (const LinkVideoError &error) {
            // A cap below kLargestDownload was lowered by the free space, so hitting it means the
            // disk is too small, not that the stream is over the general limit.
            if (error.is(LinkVideoError::Case::TooLarge) && byteCap < kLargestDownload)
                throw LinkVideoError::insufficientStorage();
            throw;
        }
        // Checked before the type, so that a cancelled download is reported as cancelled and not
        // as a wrong kind of media.
        token.throwIfCancelled();
        if (type != QString(MediaSniffer::kMpeg4Audio))
            throw LinkVideoError::notAVideo();
        // Set before the move, so that the cleanup below knows the final name from the moment a
        // file can exist there.
        result = newStagedPath(folder, QStringLiteral("m4a"));
        moveFile(download, *result);
        const double seconds = requirePlayableSound(*result, token);
        SavedItem item({.id = QUuid::createUuid(),
                        .source = prepared.source,
                        .kind = MediaKind::Audio,
                        .creator = creatorOrHint(video.creator, prepared.source),
                        .caption = video.caption,
                        .duration = seconds,
                        .width = 0,
                        .height = 0,
                        .byteCount = stagedFileSize(*result),
                        .createdAt = TimePoint::now()});
        applyStats(item, video.stats);
        std::optional<QByteArray> posterBytes = awaitPoster(*poster);
        std::optional<Transcript> transcript = downloadTranscript(prepared, token);
        token.throwIfCancelled();
        return Downloaded{std::move(item), *result, std::move(posterBytes), std::move(transcript)};
    } catch (...) {
        // The file sits under the final or the temporary name depending on how far the move got,
        // so both are removed.
        if (result)
            removeQuietly(*result);
        // Still empty if starting the task itself threw.
        if (poster)
            poster->cancel();
        removeQuietly(download);
        // Must be called from inside this catch block, because it rethrows the current exception.
        rethrowAsStageFailure();
    }
}

} // namespace stashwick::SavePipeline
