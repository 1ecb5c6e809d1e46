/*
 * Answers whether a playback backend can decode a codec by asking that backend's own registry at
 * run time. For FFmpeg the codec id is looked up directly; for GStreamer it is first mapped to a
 * caps string, which is then matched against the inputs of the registered decoders. The choice of
 * backend and the GStreamer lookup share one opening of the library, whose outcome holds for the
 * life of the process.
 */
#include <gst/gst.h>

#include "pipeline/PlayerDecoders.h"

#include "pipeline/GStreamerLibrary.h"

#include <array>
#include <utility>

namespace stashwick::SavePipeline {

namespace {

// How GStreamer's demuxers name the pictures of each codec, as its decoders' inputs take them.
constexpr std::array<std::pair<AVCodecID, const char *>, 12> kGStreamerNames{{
    {AV_CODEC_ID_H264, "video/x-h264"},
    {AV_CODEC_ID_HEVC, "video/x-h265"},
    {AV_CODEC_ID_VP8, "video/x-vp8"},
    {AV_CODEC_ID_VP9, "video/x-vp9"},
    {AV_CODEC_ID_AV1, "video/x-av1"},
    {AV_CODEC_ID_MPEG4, "video/mpeg, mpegversion=(int)4, systemstream=(boolean)false"},
    {AV_CODEC_ID_MPEG2VIDEO, "video/mpeg, mpegversion=(int)2, systemstream=(boolean)false"},
    {AV_CODEC_ID_MPEG1VIDEO, "video/mpeg, mpegversion=(int)1, systemstream=(boolean)false"},
    {AV_CODEC_ID_H263, "video/x-h263, variant=(string)itu"},
    {AV_CODEC_ID_MJPEG, "image/jpeg"},
    {AV_CODEC_ID_PRORES, "video/x-prores"},
    {AV_CODEC_ID_THEORA, "video/x-theora"},
}};

const char *gstreamerName(AVCodecID codec)
{
    for (const auto &[id, name] : kGStreamerNames) {
        if (id == codec)
            return name;
    }
    return nullptr;
}

bool gstreamerOpens()
{
    // Initialised once, even with several threads calling, and a failure is remembered as well.
    // The opening check comes first so that gst_init_check is not reached when the library could
    // not be opened.
    static const bool opens = !forwarding::openingError(GStreamerLibrary::kLibrary, GStreamerLibrary::kLibrary.file) &&
                              gst_init_check(nullptr, nullptr, nullptr);
    return opens;
}

// Whether GStreamer has a decoder that the player's automatic plugging would take (of at
// least marginal rank) for pictures named `name`.
bool gstreamerDecodes(const char *name)
{
    GstCaps *caps = gst_caps_from_string(name);
    if (!caps)
        return false;
    GList *decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    // FALSE asks only that the caps overlap. A bare "video/x-h264" is wider than the input of a
    // decoder that insists on a stream format, so demanding a subset would miss that decoder.
    GList *taking = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
    const bool found = taking != nullptr;
    gst_plugin_feature_list_free(taking);
    gst_plugin_feature_list_free(decoders);
    gst_caps_unref(caps);
    return found;
}

} // namespace

PlayerBackend playerBackend()
{
    return gstreamerOpens() ? PlayerBackend::GStreamer : PlayerBackend::FFmpeg;
}

bool decodesPictures(PlayerBackend backend, AVCodecID codec)
{
    if (backend == PlayerBackend::FFmpeg)
        return avcodec_find_decoder(codec) != nullptr;
    const char *name = gstreamerName(codec);
    // A codec absent from the table gives a null name and ends here, before it could reach the
    // caps parser.
    return name && gstreamerOpens() && gstreamerDecodes(name);
}

} // namespace stashwick::SavePipeline
