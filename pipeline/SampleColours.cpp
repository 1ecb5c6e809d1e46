#include "pipeline/SampleColours.h"

namespace stashwick::ffmpeg {

namespace {

// The matrix of the scaler's table for `matrix`; BT.601's where it has none.
int scalerMatrix(AVColorSpace matrix)
{
    switch (matrix) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_BT470BG: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE170M: return SWS_CS_SMPTE170M;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_DEFAULT;
    }
}

} // namespace

std::optional<bool> fullRangeOf(AVColorRange range, AVPixelFormat format)
{
    if (range != AVCOL_RANGE_UNSPECIFIED)
        return range == AVCOL_RANGE_JPEG;
    if (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P)
        return true;
    return std::nullopt;
}

SampleColours sampleColours(std::optional<bool> fullRange, AVColorSpace matrix)
{
    return {fullRange.value_or(false), scalerMatrix(matrix)};
}

SampleColours sampleColours(const AVFrame &frame)
{
    return sampleColours(fullRangeOf(frame.color_range, AVPixelFormat(frame.format)), frame.colorspace);
}

void describeSource(SwsContext *scaler, const SampleColours &colours)
{
    // The pixels drawn span all their levels; brightness, contrast and saturation stay as they are.
    sws_setColorspaceDetails(scaler, colours.coefficients(), colours.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
}

} // namespace stashwick::ffmpeg
