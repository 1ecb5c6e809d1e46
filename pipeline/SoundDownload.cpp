/*
 * Turns a resolved sound into a staged audio item. The download goes to a temporary path, is
 * renamed to suit its media type and re-encoded into a second file, which is then measured and
 * paired with an optional cover. On success only the re-encoded file remains and passes to the
 * caller; on failure the paths recorded so far drive the cleanup.
 */
#include "pipeline/SoundDownload.h"

#include "net/LinkVideoError.h"
#include "net/WebVideoDownloader.h"
#include "pipeline/AudioExtraction.h"
#include "pipeline/MediaInput.h"
#include "pipeline/StageFiles.h"
#include "platform/FileSystem.h"

#include <QUuid>
#include <algorithm>

namespace stashwick::SavePipeline {
namespace {

// The share of the bar the download may fill; the re-encoding and cover take the rest.
constexpr double kDownloadShare = 0.9;

// Reports a download without sound as notAVideo, the case callers of this stage expect; other
// errors pass through unchanged.
QString extractSound(const QString &downloaded, const QString &folder, const CancellationToken &token)
{
    try {
        return extractAudio(downloaded, folder, token);
    } catch (const LinkVideoError &error) {
        if (error.is(LinkVideoError::Case::NoAudio))
            throw LinkVideoError::notAVideo();
        throw;
    }
}

// Cancellation is rethrown ahead of the catch-all, which would otherwise turn it into a missing
// cover and let the save carry on.
std::optional<QByteArray> soundCover(const ResolvedLinkAudio &audio, const DownloadServices &services,
                                     const CancellationToken &token)
{
    if (!audio.posterURL)
        return std::nullopt;
    try {
        return services.cover(*audio.posterURL, token);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        return std::nullopt; // a sound without its cover is still saved
    }
}

} // namespace

// The limit is doubled before the halving, so ample space still allows the full kLargestSound:
// 200'000'000 / 2 = 100'000'000. The budget is worked out before the try block, when there is no
// file to clean up yet.
Downloaded downloadSound(const ResolvedLinkAudio &audio, const Prepared &prepared, const QString &folder,
                         const ProgressCallback &progress, const TransferCallback &transfer,
                         const DownloadServices &services, const CancellationToken &token)
{
    // Half the spare space: a sound is re-encoded beside its download.
    const std::int64_t byteCap = downloadByteCap(services.freeSpace(folder), 2 * kLargestSound) / 2;
    const QString target = newStagedPath(folder, QStringLiteral("download"));
    std::optional<QString> moved;
    std::optional<QString> sound;
    try {
        const auto received = [&](std::int64_t bytes, std::optional<std::int64_t> expected) {
            if (progress) {
                // With 50 of 200 bytes received the bar stands at 0.9 * 50 / 200 = 0.225. The
                // inner max avoids dividing by an announced total of zero, and the outer min holds
                // the bar at 0.9 if more arrives than was announced.
                if (expected)
                    progress(std::min(kDownloadShare * double(bytes) / double(std::max<std::int64_t>(*expected, 1)),
                                      kDownloadShare));
                else
                    progress(std::nullopt);
            }
            if (transfer)
                transfer(bytes, expected);
        };
        const QString type =
            WebVideoDownloader().downloadAudio(audio.mediaURL, audio.httpHeaders, target, byteCap, received, token);
        // Recorded before the move, so that a move failing partway has both its paths cleaned up.
        moved = newStagedPath(folder, preferredExtension(type).value_or(QStringLiteral("m4a")));
        moveFile(target, *moved);
        sound = extractSound(*moved, folder, token);
        // Length and size are taken from the re-encoded file, since that is the one the item
        // describes.
        const double seconds = MediaInput(*sound, token).durationSeconds();
        const std::int64_t byteCount = stagedFileSize(*sound);
        std::optional<QByteArray> poster = soundCover(audio, services, token);
        // Cancellation is checked once more before completion is reported, because nothing after
        // this point looks at the token.
        token.throwIfCancelled();
        if (progress)
            progress(1.0);
        SavedItem item({.id = QUuid::createUuid(),
                        .source = prepared.source,
                        .kind = MediaKind::Audio,
                        .creator = audio.creator,
                        .caption = audio.title,
                        .duration = seconds,
                        .width = 0,
                        .height = 0,
                        .byteCount = byteCount,
                        .createdAt = TimePoint::now()});
        removeQuietly(*moved);
        return Downloaded{std::move(item), *sound, std::move(poster), std::nullopt};
    } catch (...) {
        if (sound)
            removeQuietly(*sound);
        // After a successful move nothing is left at this path, and the removal simply has no
        // effect.
        removeQuietly(target);
        if (moved)
            removeQuietly(*moved);
        // Must run inside the handler, where the current exception is still available, and after
        // the removals, because it does not return.
        rethrowAsStageFailure();
    }
}

} // namespace stashwick::SavePipeline
