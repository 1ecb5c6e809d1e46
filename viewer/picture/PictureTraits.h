// What a video file says of how its picture is shown, where the backend's frames say it wrongly
// or not at all: the GStreamer backend hands over neither the shape of a stream's samples nor,
// from an MPEG-4 file, its full colour range.
#pragma once

#include "pipeline/SampleColours.h"
#include "platform/Cancellation.h"

#include <QString>
#include <optional>

namespace stashwick {

struct PictureTraits {
    // A sample's width over its height: other than 1 where the picture is stretched to show.
    AVRational sampleAspect{1, 1};
    // Whether the samples span all their levels; none where the file does not say.
    std::optional<bool> fullRange;
    // The matrix that turns the samples into colours; unspecified where the file does not say.
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
};

// The traits of the file's first video track; the defaults where the file cannot be read or
// reading it is cancelled.
PictureTraits pictureTraits(const QString &file, const CancellationToken &token);

} // namespace stashwick
