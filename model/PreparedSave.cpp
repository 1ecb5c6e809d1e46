/*
 * Tells what a prepared save holds by which of its photos, video or audio is present, and picks a
 * title from the same three.
 */
#include "model/PreparedSave.h"

#include "model/FailureMessages.h"

namespace stashwick {

MediaKind mediaKind(const SavePipeline::Prepared &prepared, SavePipeline::Format format)
{
    // Tested before the format, so a photo set saved as Audio still counts as Photos.
    if (prepared.photos())
        return MediaKind::Photos;
    if (format == SavePipeline::Format::Audio || prepared.audio())
        return MediaKind::Audio;
    return MediaKind::Video;
}

std::optional<QString> mediaTitle(const SavePipeline::Prepared &prepared)
{
    if (const auto *video = prepared.video())
        return firstNonEmpty(video->caption, video->creator);
    if (const auto *photos = prepared.photos())
        return firstNonEmpty(photos->caption, photos->creator);
    // Read without a test: a save with neither video nor photos must hold audio here.
    return firstNonEmpty(prepared.audio()->title, prepared.audio()->creator);
}

std::optional<QString> itemTitle(const SavedItem &item)
{
    return firstNonEmpty(item.caption, item.creator);
}

} // namespace stashwick
