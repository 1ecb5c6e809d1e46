// What a file says of its samples' range, read from its stream's description.
#include "viewer/picture/PictureTraits.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// The stream's stated range wins even against its layout: yuvj420p marked as limited is limited.
// The layout decides only when the range is unspecified.
TEST(PictureTraits, TheRangeIsTheStreamsWordElseFullForTheFullRangeLayouts)
{
    struct Case {
        const char *name;
        AVColorRange range;
        AVPixelFormat format;
        // Empty when neither the range nor the layout settles it, as for yuv420p with nothing
        // said; callers must not read that as limited.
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
    for (const Case &c : cases) {
        // Zeroed, so the two fields set below are the only input that differs between cases.
        AVCodecParameters codec{};
        codec.color_range = c.range;
        codec.format = c.format;
        EXPECT_EQ(fullRangeOf(codec), c.fullRange) << c.name;
    }
}

} // namespace
} // namespace stashwick::test
