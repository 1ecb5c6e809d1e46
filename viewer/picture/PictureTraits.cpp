#include "viewer/picture/PictureTraits.h"

#include "pipeline/MediaInput.h"

namespace stashwick {

std::optional<bool> fullRangeOf(const AVCodecParameters &codec)
{
    if (codec.color_range != AVCOL_RANGE_UNSPECIFIED)
        return codec.color_range == AVCOL_RANGE_JPEG;
    if (codec.format == AV_PIX_FMT_YUVJ420P || codec.format == AV_PIX_FMT_YUVJ422P ||
        codec.format == AV_PIX_FMT_YUVJ444P)
        return true;
    return std::nullopt;
}

PictureTraits pictureTraits(const QString &file, const CancellationToken &token)
{
    try {
        // The stream search reads the coded stream's own header, where the shape of the samples
        // and the range are, when the container leaves them out.
        const MediaInput input(file, token);
        const AVStream *video = input.firstVideoStream();
        if (!video)
            return {};
        const AVCodecParameters &codec = *video->codecpar;
        PictureTraits traits;
        // The container's word first, as FFmpeg's own players take it.
        traits.sampleAspect =
            video->sample_aspect_ratio.num > 0 ? video->sample_aspect_ratio : codec.sample_aspect_ratio;
        traits.fullRange = fullRangeOf(codec);
        traits.matrix = codec.color_space;
        return traits;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace stashwick
