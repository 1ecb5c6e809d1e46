#include "pipeline/PlayerDecoders.h"

#include <gtest/gtest.h>

using namespace stashwick::SavePipeline;

namespace {

struct DecoderCase {
    const char *name;
    PlayerBackend backend;
    AVCodecID codec;
    bool decodes;
};
void PrintTo(const DecoderCase &c, std::ostream *out)
{
    *out << c.name;
}

class PlayerDecodes : public testing::TestWithParam<DecoderCase> {};

// The verdicts are those of the packages the test set installs: GStreamer's own plugins with its
// FFmpeg decoders, which leave out FFmpeg's wrappers of other libraries (and with them AV1),
// and Debian's FFmpeg, which decodes AV1 through one of them.
TEST_P(PlayerDecodes, WhatItsBackendHasADecoderFor)
{
    const DecoderCase &c = GetParam();
    EXPECT_EQ(decodesPictures(c.backend, c.codec), c.decodes);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, PlayerDecodes,
    testing::Values(DecoderCase{"GStreamerH264", PlayerBackend::GStreamer, AV_CODEC_ID_H264, true},
                    DecoderCase{"GStreamerHevc", PlayerBackend::GStreamer, AV_CODEC_ID_HEVC, true},
                    DecoderCase{"GStreamerVp9", PlayerBackend::GStreamer, AV_CODEC_ID_VP9, true},
                    DecoderCase{"GStreamerMpeg4", PlayerBackend::GStreamer, AV_CODEC_ID_MPEG4, true},
                    DecoderCase{"GStreamerMotionJpeg", PlayerBackend::GStreamer, AV_CODEC_ID_MJPEG, true},
                    DecoderCase{"GStreamerAv1", PlayerBackend::GStreamer, AV_CODEC_ID_AV1, false},
                    // A codec GStreamer is not asked about by name: FFmpeg decodes it, the
                    // player is not known to.
                    DecoderCase{"GStreamerUnnamedCodec", PlayerBackend::GStreamer, AV_CODEC_ID_CAVS, false},
                    DecoderCase{"GStreamerNone", PlayerBackend::GStreamer, AV_CODEC_ID_NONE, false},
                    DecoderCase{"FFmpegH264", PlayerBackend::FFmpeg, AV_CODEC_ID_H264, true},
                    DecoderCase{"FFmpegAv1", PlayerBackend::FFmpeg, AV_CODEC_ID_AV1, true},
                    DecoderCase{"FFmpegCavs", PlayerBackend::FFmpeg, AV_CODEC_ID_CAVS, true},
                    DecoderCase{"FFmpegNone", PlayerBackend::FFmpeg, AV_CODEC_ID_NONE, false}),
    [](const testing::TestParamInfo<DecoderCase> &info) { return std::string(info.param.name); });

TEST(PlayerBackend, IsGStreamerWhereItIsInstalled)
{
    EXPECT_EQ(playerBackend(), PlayerBackend::GStreamer);
}

} // namespace
