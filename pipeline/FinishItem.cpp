/*
 * Inspects a downloaded video, applies the chosen format and builds the saved item from the
 * measured facts and the post's details. finishItem() sets the order: inspect, check the picture
 * for Format::Video or extract the sound for Format::Audio, then measure the resulting file.
 * Inspection has to come first, because extraction removes the video.
 */
#include "pipeline/FinishItem.h"

#include "net/LinkVideoError.h"
#include "pipeline/AudioExtraction.h"
#include "pipeline/FreeSpace.h"
#include "pipeline/MediaChecks.h"
#include "pipeline/StageFiles.h"
#include "platform/FileSystem.h"

#include <QFileInfo>
#include <QUuid>
#include <cmath>

namespace stashwick::SavePipeline {
namespace {

struct PostFacts {
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::optional<LinkPostStats> stats;
};

PostFacts postFacts(const Media &media)
{
    if (const auto *video = std::get_if<ResolvedLinkVideo>(&media))
        return {video->creator, video->caption, video->stats};
    if (const auto *photos = std::get_if<ResolvedLinkPhotos>(&media))
        return {photos->creator, photos->caption, photos->stats};
    // The last alternative: std::get would throw for any other type. Audio has no stats, and its
    // title serves as the caption.
    const auto &audio = std::get<ResolvedLinkAudio>(media);
    return {audio.creator, audio.title, std::nullopt};
}

QString extractedSound(const QString &file, double seconds, const QString &folder, const CancellationToken &token)
{
    if (!hasAudioTrack(file, token))
        throw LinkVideoError::noAudio();
    // Unknown free space skips this check instead of refusing the save.
    const std::optional<std::int64_t> capacity = freeSpace(folder);
    if (capacity && seconds * double(kExpectedAudioBytesPerSecond) > double(*capacity))
        throw LinkVideoError::insufficientStorage();
    const QString sound = extractAudio(file, folder, token);
    // Reached only once extractAudio has returned, so a failed or cancelled extraction leaves the
    // video in place.
    removeQuietly(file);
    return sound;
}

} // namespace

Downloaded finishItem(const QString &file, const Prepared &prepared, Format format, const QString &folder,
                      const std::optional<QByteArray> &poster, const CancellationToken &token)
{
    // A poster is requested from the inspection only when the caller gave none.
    AssetFactsAndPoster inspected = inspectAssetWithPoster(file, !poster, token);
    const AssetFacts facts = inspected.facts;
    const bool keepsPicture = format == Format::Video;
    if (keepsPicture)
        requirePlayablePicture(facts);
    std::optional<QByteArray> picture = poster ? poster : std::move(inspected.poster);
    const QString itemFile = format == Format::Audio ? extractedSound(file, facts.duration, folder, token) : file;
    const PostFacts post = postFacts(prepared.media);
    // The byte count is that of itemFile, so an audio item reports its sound's size. Its width and
    // height are 0; a video's lose any sign, −1080.0 becoming 1080.
    SavedItem item({.id = QUuid::createUuid(),
                    .source = prepared.source,
                    .kind = keepsPicture ? MediaKind::Video : MediaKind::Audio,
                    .creator = creatorOrHint(post.creator, prepared.source),
                    .caption = post.caption,
                    .duration = facts.duration,
                    .width = keepsPicture ? std::llround(std::fabs(facts.width)) : 0,
                    .height = keepsPicture ? std::llround(std::fabs(facts.height)) : 0,
                    .byteCount = QFileInfo(itemFile).size(),
                    .createdAt = TimePoint::now()});
    applyStats(item, post.stats);
    return Downloaded{std::move(item), itemFile, std::move(picture), std::nullopt};
}

} // namespace stashwick::SavePipeline
