// How a picture's samples stand for colours: whether they span all their levels and the matrix
// that turns them into red, green and blue. Decided here once from what a stream or a frame says
// of them, and read alike by both ways a picture becomes pixels: FFmpeg's scaler (the save's
// posters, and the player on processors without the vectors) and YuvToRgb, a row at a time.
#pragma once

#include "pipeline/FFmpeg.h"

#include <optional>

namespace stashwick::ffmpeg {

struct SampleColours {
    // Over all the levels of a byte; else over the studio range (luma 16-235, colours 16-240).
    bool fullRange = false;
    // The matrix, one FFmpeg's scaler has a table for, in its tables' numbering (SWS_CS_*).
    int matrix = SWS_CS_DEFAULT;

    // FFmpeg's coefficients of the colour differences over the studio range, in 16.16 fixed
    // point: red from red, blue from blue, green from blue, green from red.
    const int *coefficients() const { return sws_getCoefficients(matrix); }
    bool operator==(const SampleColours &) const = default;
};

// Whether samples so tagged span all their levels: as `range` says, else full for the layouts
// FFmpeg names for full-range samples (yuvj); none where neither says.
std::optional<bool> fullRangeOf(AVColorRange range, AVPixelFormat format);

// The colours of samples said to span all their levels or not (the studio range where that is
// not said, as video is made), by `matrix` (BT.601 where it is not said, as for a matrix the
// scaler has no table for).
SampleColours sampleColours(std::optional<bool> fullRange, AVColorSpace matrix);
// The colours of a frame FFmpeg decoded, as its tags say.
SampleColours sampleColours(const AVFrame &frame);

// Tells `scaler`, which draws RGB, how its source's samples stand for colours.
void describeSource(SwsContext *scaler, const SampleColours &colours);

} // namespace stashwick::ffmpeg
