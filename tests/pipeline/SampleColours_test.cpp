// How samples stand for colours, decided once from what a stream or a frame says: the range
// and the matrix that both ways of turning them into pixels read.
#include "pipeline/SampleColours.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

TEST(SampleColours, TheRangeIsTheStreamsWordElseFullForTheFullRangeLayouts)
{
    struct Case {
        const char *name;
        AVColorRange range;
        AVPixelFormat format;
        std::optional<bool> fullRange;
    };
    const Case cases[] = {
        {"said full", AVCOL_RANGE_JPEG, AV_PIX_FMT_YUV420P, true},
        {"said limited", AVCOL_RANGE_MPEG, AV_PIX_FMT_YUV420P, false},
        {"said limited in a full-range layout", AVCOL_RANGE_MPEG, AV_PIX_FMT_YUVJ420P, false},
        {"unsaid, yuvj420p", AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_YUVJ420P, true},
        {"unsaid, yuvj422p", AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_YUVJ422P, true},
        {"unsaid, yuvj444p", AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_YUVJ444P, true},
        {"unsaid, yuv420p", AVCOL_RANGE_UNSPECIFIED, AV_PIX_FMT_YUV420P, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ffmpeg::fullRangeOf(c.range, c.format), c.fullRange) << c.name;
}

// The studio range where the range is unsaid; BT.601's table where the matrix is unsaid or one
// the scaler has no table for, each other matrix its own.
TEST(SampleColours, UnsaidRangeIsTheStudiosAndAMatrixWithoutATableIsBt601)
{
    struct Case {
        const char *name;
        std::optional<bool> fullRange;
        AVColorSpace matrix;
        ffmpeg::SampleColours colours;
    };
    const Case cases[] = {
        {"all unsaid", std::nullopt, AVCOL_SPC_UNSPECIFIED, {false, SWS_CS_ITU601}},
        {"full, BT.709", true, AVCOL_SPC_BT709, {true, SWS_CS_ITU709}},
        {"studio, BT.470BG", false, AVCOL_SPC_BT470BG, {false, SWS_CS_ITU601}},
        {"SMPTE 170M", std::nullopt, AVCOL_SPC_SMPTE170M, {false, SWS_CS_SMPTE170M}},
        {"SMPTE 240M", std::nullopt, AVCOL_SPC_SMPTE240M, {false, SWS_CS_SMPTE240M}},
        {"FCC", std::nullopt, AVCOL_SPC_FCC, {false, SWS_CS_FCC}},
        {"BT.2020 non-constant", std::nullopt, AVCOL_SPC_BT2020_NCL, {false, SWS_CS_BT2020}},
        {"BT.2020 constant", std::nullopt, AVCOL_SPC_BT2020_CL, {false, SWS_CS_BT2020}},
        {"RGB, no table", std::nullopt, AVCOL_SPC_RGB, {false, SWS_CS_ITU601}},
        {"YCgCo, no table", std::nullopt, AVCOL_SPC_YCGCO, {false, SWS_CS_ITU601}},
    };
    for (const Case &c : cases) {
        const ffmpeg::SampleColours colours = ffmpeg::sampleColours(c.fullRange, c.matrix);
        EXPECT_EQ(colours, c.colours) << c.name;
        EXPECT_EQ(colours.coefficients(), sws_getCoefficients(c.colours.matrix)) << c.name;
    }
}

// A decoded frame, as a poster is drawn from, is read by the same rules as a stream: a frame
// in a full-range layout that does not say its range is full range.
TEST(SampleColours, AFrameIsReadByItsTags)
{
    AVFrame frame{};
    frame.format = AV_PIX_FMT_YUVJ420P;
    frame.color_range = AVCOL_RANGE_UNSPECIFIED;
    frame.colorspace = AVCOL_SPC_BT709;
    EXPECT_EQ(ffmpeg::sampleColours(frame), (ffmpeg::SampleColours{true, SWS_CS_ITU709}));
    frame.format = AV_PIX_FMT_YUV420P;
    frame.colorspace = AVCOL_SPC_UNSPECIFIED;
    EXPECT_EQ(ffmpeg::sampleColours(frame), (ffmpeg::SampleColours{false, SWS_CS_ITU601}));
}

} // namespace
} // namespace stashwick::test
