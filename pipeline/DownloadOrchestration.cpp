#include "pipeline/DownloadOrchestration.h"

#include "net/LinkVideoError.h"
#include "pipeline/EstimatedProgress.h"
#include "pipeline/FFmpeg.h"
#include "pipeline/FinishItem.h"
#include "pipeline/Images.h"
#include "pipeline/PhotoSetDownload.h"
#include "pipeline/PlayerDecoders.h"
#include "pipeline/SoundDownload.h"
#include "pipeline/StageFiles.h"
#include "pipeline/SubtitleDownload.h"
#include "pipeline/VideoSoundDownload.h"
#include "platform/FileSystem.h"

#include <future>
#include <memory>

namespace stashwick::SavePipeline {
namespace {

using Case = LinkVideoError::Case;

constexpr int kLastAttempt = 2;

bool isForbidden(const LinkVideoError &error)
{
    return error.is(Case::HttpStatus) && error.statusCode() == 403;
}

Downloaded soundRoute(const ResolvedLinkAudio &audio, const Prepared &prepared, const QString &folder,
                      const ProgressCallback &progress, const TransferCallback &transfer,
                      const DownloadServices &services, const CancellationToken &token)
{
    try {
        return downloadSound(audio, prepared, folder, progress, transfer, services, token);
    } catch (const LinkVideoError &error) {
        if (!isForbidden(error))
            throw;
    }
    const Prepared fresh = services.refresh(prepared.source, token);
    const ResolvedLinkAudio *freshAudio = fresh.audio();
    if (!freshAudio)
        throw LinkVideoError::parseFailed(QStringLiteral("sound changed kind"));
    return downloadSound(*freshAudio, fresh, folder, progress, transfer, services, token);
}

Downloaded photoRoute(const ResolvedLinkPhotos &photos, const Prepared &prepared, const QString &folder,
                      const ProgressCallback &progress, const DownloadServices &services,
                      const CancellationToken &token)
{
    try {
        return downloadPhotoSet(photos, prepared, folder, progress, services, token);
    } catch (const LinkVideoError &error) {
        // Only a story's photo addresses expire; any other refusal stands.
        if (!isForbidden(error) || !prepared.source.storyId())
            throw;
    }
    const Prepared fresh = services.refresh(prepared.source, token);
    const ResolvedLinkPhotos *freshPhotos = fresh.photos();
    if (!freshPhotos)
        throw LinkVideoError::parseFailed(QStringLiteral("story changed kind"));
    return downloadPhotoSet(*freshPhotos, fresh, folder, progress, services, token);
}

// Whether a failed separate-sound download may still be had from the whole video.
bool fallsBackToWholeVideo(const LinkVideoError &error)
{
    switch (error.kind()) {
    case Case::ParseFailed:
    case Case::UnsupportedLink:
    case Case::NotAVideo:
    case Case::UnsupportedFormat: return true;
    case Case::HttpStatus: return error.statusCode() != 429 && error.statusCode() != 503;
    default: return false;
    }
}

// The video an attempt downloads: the working copy's, at the rendition the quality picks.
ResolvedLinkVideo rendition(const ResolvedLinkVideo &video, const std::optional<std::int64_t> &quality, Format format)
{
    ResolvedLinkVideo chosen = video;
    if (!quality)
        return chosen;
    const std::optional<LinkVideoQuality> pick =
        format == Format::Audio ? smallest(video.qualities) : best(video.qualities, *quality);
    if (pick)
        chosen.mediaURL = pick->url;
    else if (format == Format::Video)
        throw LinkVideoError::parseFailed(QStringLiteral("quality gone"));
    return chosen;
}

// The resolver service's video, keeping what the first resolution knew of the post.
ResolvedLinkVideo mergedServiceVideo(ResolvedLinkVideo service, const ResolvedLinkVideo &attempted)
{
    if (attempted.creator)
        service.creator = attempted.creator;
    if (attempted.caption)
        service.caption = attempted.caption;
    if (attempted.stats)
        service.stats = attempted.stats;
    if (attempted.subtitle)
        service.subtitle = attempted.subtitle;
    if (attempted.posterURL)
        service.posterURL = attempted.posterURL;
    return service;
}

enum class Recovery { Rethrow, InsufficientStorage, Refresh, Service };

// Without a resolver service (`hasServer` false) a failure that would go to it ends the
// download with that failure.
Recovery recoveryFor(const LinkVideoError &error, int attempt, bool usedServer, bool hasServer, std::int64_t byteCap)
{
    if (error.is(Case::TooLarge) && byteCap < kLargestDownload)
        return Recovery::InsufficientStorage; // the cap came from the free space
    if (isForbidden(error) && attempt == 0)
        return Recovery::Refresh;
    if (usedServer || !hasServer)
        return Recovery::Rethrow;
    switch (error.kind()) {
    case Case::TooLarge:
    case Case::SoundPage:
    case Case::VideoUnavailable:
    case Case::Network:
    case Case::InsufficientStorage:
    case Case::NoAudio: return Recovery::Rethrow;
    default: return attempt == kLastAttempt ? Recovery::Rethrow : Recovery::Service;
    }
}

// One call's video download: its estimators, target file and byte cap last for the call.
class VideoDownload {
public:
    VideoDownload(const Prepared &prepared, Format format, const QString &folder, const ProgressCallback &progress,
                  const TransferCallback &transfer, const DownloadServices &services, const CancellationToken &token)
        : m_prepared(prepared), m_format(format), m_folder(folder), m_progress(progress), m_transfer(transfer),
          m_services(services), m_token(token)
    {
    }

    ~VideoDownload()
    {
        removeQuietly(m_target);
        if (m_fresh)
            m_fresh->stop();
        if (m_save)
            m_save->stop();
    }

    VideoDownload(const VideoDownload &) = delete;
    VideoDownload &operator=(const VideoDownload &) = delete;

    Downloaded run(const ResolvedLinkVideo &video)
    {
        m_save = makeEstimator();
        if (m_format == Format::Audio && video.audioURL) {
            try {
                return downloadVideoSound(*video.audioURL, m_prepared, video, m_folder, *m_save, m_transfer, m_services,
                                          m_token);
            } catch (const LinkVideoError &error) {
                if (!fallsBackToWholeVideo(error))
                    throw;
                m_token.throwIfCancelled();
            }
        }
        // A separate-sound download that already showed real progress keeps its bar; the
        // whole video starts a new estimate.
        if (!m_save->isEstimating())
            m_fresh = makeEstimator();
        Prepared working = m_prepared;
        if (m_format == Format::Audio) {
            const std::optional<LinkVideoQuality> lowest = smallest(video.qualities);
            working.quality = lowest ? std::optional(lowest->quality) : std::nullopt;
        }
        m_target = newStagedPath(m_folder, QStringLiteral("mp4"));
        m_byteCap = downloadByteCap(m_services.freeSpace(m_folder));
        m_token.throwIfCancelled();
        return attempts(std::move(working));
    }

private:
    std::unique_ptr<EstimatedProgress> makeEstimator() const
    {
        return std::make_unique<EstimatedProgress>([progress = m_progress](double value) {
            if (progress)
                progress(value);
        });
    }

    EstimatedProgress &downloadEstimator() { return m_fresh ? *m_fresh : *m_save; }

    Downloaded attempts(Prepared working)
    {
        const std::optional<std::int64_t> requested = working.quality;
        for (int attempt = 0;; ++attempt) {
            const ResolvedLinkVideo *video = working.video();
            if (!video)
                throw LinkVideoError::unsupportedLink();
            const ResolvedLinkVideo attempted = rendition(*video, working.quality, m_format);
            try {
                return attemptDownload(attempted, working);
            } catch (const LinkVideoError &error) {
                m_token.throwIfCancelled();
                switch (recoveryFor(error, attempt, working.usedServer, bool(m_services.server), m_byteCap)) {
                case Recovery::Rethrow: throw;
                case Recovery::InsufficientStorage: throw LinkVideoError::insufficientStorage();
                case Recovery::Refresh:
                    working = m_services.refresh(working.source, m_token);
                    working.quality = requested;
                    break;
                case Recovery::Service:
                    working.media = mergedServiceVideo(m_services.server(working.source.url(), m_token), attempted);
                    working.usedServer = true;
                    break;
                }
                m_token.throwIfCancelled();
            }
        }
    }

    // Download, poster, finishing, subtitles and the final name; on failure nothing of the
    // attempt stays in the folder.
    Downloaded attemptDownload(const ResolvedLinkVideo &video, const Prepared &working)
    {
        PosterTask poster = PosterTask::start([video, cover = m_services.cover](const CancellationToken &token) {
            return fetchPoster(video, cover, token);
        });
        // Finishing reads the file with FFmpeg and writes its poster as JPEG, whose
        // libraries take a while to load: they load while the media downloads, and so does
        // the H.264 decoder that nearly every such poster is decoded with, and the player's
        // decoders that finishing asks about. Any way out of the attempt waits for them.
        const std::future<void> librariesLoaded = std::async(std::launch::async, [] {
            ffmpeg::loadLibraries();
            ffmpeg::prepareDecoder(AV_CODEC_ID_H264);
            loadJpegWriter();
            playerBackend();
        });
        std::optional<QString> finished;
        try {
            m_services.fetch(
                video, m_target, m_byteCap,
                [this](std::int64_t received, std::optional<std::int64_t> expected) {
                    relayTransfer(received, expected, downloadEstimator(), m_transfer);
                },
                m_token);
            m_token.throwIfCancelled();
            // The library flushes the media before it names it. Started here, the tail of a
            // video kept as it came goes to the disk while the file is inspected, and the
            // library's flush finds nothing left. A failure that removes the file waits for
            // this flush first.
            std::future<void> flushed;
            if (m_format == Format::Video)
                flushed = std::async(std::launch::async, flushDownload, m_target);
            const std::optional<QByteArray> posterBytes = awaitPoster(poster);
            Downloaded result = finishItem(m_target, working, m_format, m_folder, posterBytes, m_token);
            if (flushed.valid())
                flushed.get();
            finished = result.file;
            result.transcript = downloadTranscript(working, m_token);
            m_token.throwIfCancelled();
            if (result.file == m_target) {
                // The target's name stays reserved for this call's attempts.
                const QString moved = newStagedPath(m_folder, QStringLiteral("mp4"));
                moveFile(m_target, moved);
                result.file = moved;
            }
            return result;
        } catch (...) {
            poster.cancel();
            removeQuietly(m_target);
            if (finished)
                removeQuietly(*finished);
            throw;
        }
    }

    const Prepared &m_prepared;
    const Format m_format;
    const QString &m_folder;
    const ProgressCallback &m_progress;
    const TransferCallback &m_transfer;
    const DownloadServices &m_services;
    const CancellationToken &m_token;
    std::unique_ptr<EstimatedProgress> m_save;
    std::unique_ptr<EstimatedProgress> m_fresh;
    QString m_target;
    std::int64_t m_byteCap = kLargestDownload;
};

} // namespace

Downloaded download(const Prepared &prepared, Format format, const QString &folder, const ProgressCallback &progress,
                    const TransferCallback &transfer, const DownloadServices &services, const CancellationToken &token)
{
    try {
        if (const ResolvedLinkAudio *audio = prepared.audio())
            return soundRoute(*audio, prepared, folder, progress, transfer, services, token);
        if (const ResolvedLinkPhotos *photos = prepared.photos())
            return photoRoute(*photos, prepared, folder, progress, services, token);
        VideoDownload video(prepared, format, folder, progress, transfer, services, token);
        return video.run(*prepared.video());
    } catch (...) {
        // A cancelled save reports its cancellation, whatever the interrupted step failed with.
        token.throwIfCancelled();
        throw;
    }
}

Operations::Download downloadOperation(DownloadServices services)
{
    return [services = std::move(services)](const Prepared &prepared, Format format, const QString &folder,
                                            const ProgressCallback &progress, const TransferCallback &transfer,
                                            const CancellationToken &token) {
        return download(prepared, format, folder, progress, transfer, services, token);
    };
}

} // namespace stashwick::SavePipeline
