#include "viewer/picture/PictureTraits.h"

#include "pipeline/MediaInput.h"

namespace stashwick {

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
        traits.fullRange = ffmpeg::fullRangeOf(codec.color_range, AVPixelFormat(codec.format));
        traits.matrix = codec.color_space;
        return traits;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace stashwick
