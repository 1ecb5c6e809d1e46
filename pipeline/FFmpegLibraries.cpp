// FFmpeg's libraries, loaded when a save, an import or the viewer first calls into them rather
// than with the program: with all they depend on they are nearly half of the libraries the
// program would otherwise map and relocate before it can show its tray icon. Each function
// the program uses is defined here and passes the call to the library's own.
#include "pipeline/FFmpeg.h"
#include "platform/ForwardedLibrary.h"

namespace {

enum class Library { Util, Codec, Format, Resample, Scale };

void *open(const char *file)
{
    return stashwick::forwarding::openForCalls(file, "FFmpeg");
}

#define STASHWICK_FFMPEG_FILE(name, major) "lib" name ".so." AV_STRINGIFY(major)

void *handleOf(Library library)
{
    switch (library) {
    case Library::Util: {
        static void *const handle = open(STASHWICK_FFMPEG_FILE("avutil", LIBAVUTIL_VERSION_MAJOR));
        return handle;
    }
    case Library::Codec: {
        static void *const handle = open(STASHWICK_FFMPEG_FILE("avcodec", LIBAVCODEC_VERSION_MAJOR));
        return handle;
    }
    case Library::Format: {
        static void *const handle = open(STASHWICK_FFMPEG_FILE("avformat", LIBAVFORMAT_VERSION_MAJOR));
        return handle;
    }
    case Library::Resample: {
        static void *const handle = open(STASHWICK_FFMPEG_FILE("swresample", LIBSWRESAMPLE_VERSION_MAJOR));
        return handle;
    }
    case Library::Scale: {
        static void *const handle = open(STASHWICK_FFMPEG_FILE("swscale", LIBSWSCALE_VERSION_MAJOR));
        return handle;
    }
    }
    Q_UNREACHABLE();
}

} // namespace

void stashwick::ffmpeg::loadLibraries()
{
    for (const Library library : {Library::Util, Library::Codec, Library::Format, Library::Resample, Library::Scale})
        handleOf(library);
}

namespace {

template <Library library> void *handle()
{
    return handleOf(library);
}

using stashwick::forwarding::forwarded;

} // namespace

extern "C" {

AVPacket *av_packet_alloc(void)
{
    return forwarded<&av_packet_alloc, handle<Library::Codec>>("av_packet_alloc")();
}

void av_packet_free(AVPacket **pkt)
{
    forwarded<&av_packet_free, handle<Library::Codec>>("av_packet_free")(pkt);
}

void av_packet_rescale_ts(AVPacket *pkt, AVRational tb_src, AVRational tb_dst)
{
    forwarded<&av_packet_rescale_ts, handle<Library::Codec>>("av_packet_rescale_ts")(pkt, tb_src, tb_dst);
}

void av_packet_unref(AVPacket *pkt)
{
    forwarded<&av_packet_unref, handle<Library::Codec>>("av_packet_unref")(pkt);
}

AVCodecContext *avcodec_alloc_context3(const AVCodec *codec)
{
    return forwarded<&avcodec_alloc_context3, handle<Library::Codec>>("avcodec_alloc_context3")(codec);
}

const AVCodec *avcodec_find_decoder(enum AVCodecID id)
{
    return forwarded<&avcodec_find_decoder, handle<Library::Codec>>("avcodec_find_decoder")(id);
}

const AVCodec *avcodec_find_encoder_by_name(const char *name)
{
    return forwarded<&avcodec_find_encoder_by_name, handle<Library::Codec>>("avcodec_find_encoder_by_name")(name);
}

void avcodec_free_context(AVCodecContext **avctx)
{
    forwarded<&avcodec_free_context, handle<Library::Codec>>("avcodec_free_context")(avctx);
}

int avcodec_open2(AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options)
{
    return forwarded<&avcodec_open2, handle<Library::Codec>>("avcodec_open2")(avctx, codec, options);
}

int avcodec_parameters_copy(AVCodecParameters *dst, const AVCodecParameters *src)
{
    return forwarded<&avcodec_parameters_copy, handle<Library::Codec>>("avcodec_parameters_copy")(dst, src);
}

int avcodec_parameters_from_context(AVCodecParameters *par, const AVCodecContext *codec)
{
    return forwarded<&avcodec_parameters_from_context, handle<Library::Codec>>("avcodec_parameters_from_context")(
        par, codec);
}

int avcodec_parameters_to_context(AVCodecContext *codec, const AVCodecParameters *par)
{
    return forwarded<&avcodec_parameters_to_context, handle<Library::Codec>>("avcodec_parameters_to_context")(codec,
                                                                                                              par);
}

int avcodec_receive_frame(AVCodecContext *avctx, AVFrame *frame)
{
    return forwarded<&avcodec_receive_frame, handle<Library::Codec>>("avcodec_receive_frame")(avctx, frame);
}

int avcodec_receive_packet(AVCodecContext *avctx, AVPacket *avpkt)
{
    return forwarded<&avcodec_receive_packet, handle<Library::Codec>>("avcodec_receive_packet")(avctx, avpkt);
}

int avcodec_send_frame(AVCodecContext *avctx, const AVFrame *frame)
{
    return forwarded<&avcodec_send_frame, handle<Library::Codec>>("avcodec_send_frame")(avctx, frame);
}

int avcodec_send_packet(AVCodecContext *avctx, const AVPacket *avpkt)
{
    return forwarded<&avcodec_send_packet, handle<Library::Codec>>("avcodec_send_packet")(avctx, avpkt);
}

int av_interleaved_write_frame(AVFormatContext *s, AVPacket *pkt)
{
    return forwarded<&av_interleaved_write_frame, handle<Library::Format>>("av_interleaved_write_frame")(s, pkt);
}

int av_read_frame(AVFormatContext *s, AVPacket *pkt)
{
    return forwarded<&av_read_frame, handle<Library::Format>>("av_read_frame")(s, pkt);
}

uint8_t *av_stream_get_side_data(const AVStream *stream, enum AVPacketSideDataType type, size_t *size)
{
    return forwarded<&av_stream_get_side_data, handle<Library::Format>>("av_stream_get_side_data")(stream, type, size);
}

int av_write_trailer(AVFormatContext *s)
{
    return forwarded<&av_write_trailer, handle<Library::Format>>("av_write_trailer")(s);
}

AVFormatContext *avformat_alloc_context(void)
{
    return forwarded<&avformat_alloc_context, handle<Library::Format>>("avformat_alloc_context")();
}

int avformat_alloc_output_context2(AVFormatContext **ctx, const AVOutputFormat *oformat, const char *format_name,
                                   const char *filename)
{
    return forwarded<&avformat_alloc_output_context2, handle<Library::Format>>("avformat_alloc_output_context2")(
        ctx, oformat, format_name, filename);
}

void avformat_close_input(AVFormatContext **s)
{
    forwarded<&avformat_close_input, handle<Library::Format>>("avformat_close_input")(s);
}

int avformat_find_stream_info(AVFormatContext *ic, AVDictionary **options)
{
    return forwarded<&avformat_find_stream_info, handle<Library::Format>>("avformat_find_stream_info")(ic, options);
}

void avformat_free_context(AVFormatContext *s)
{
    forwarded<&avformat_free_context, handle<Library::Format>>("avformat_free_context")(s);
}

AVStream *avformat_new_stream(AVFormatContext *s, const AVCodec *c)
{
    return forwarded<&avformat_new_stream, handle<Library::Format>>("avformat_new_stream")(s, c);
}

int avformat_open_input(AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options)
{
    return forwarded<&avformat_open_input, handle<Library::Format>>("avformat_open_input")(ps, url, fmt, options);
}

int avformat_write_header(AVFormatContext *s, AVDictionary **options)
{
    return forwarded<&avformat_write_header, handle<Library::Format>>("avformat_write_header")(s, options);
}

int avio_closep(AVIOContext **s)
{
    return forwarded<&avio_closep, handle<Library::Format>>("avio_closep")(s);
}

int avio_open2(AVIOContext **s, const char *url, int flags, const AVIOInterruptCB *int_cb, AVDictionary **options)
{
    return forwarded<&avio_open2, handle<Library::Format>>("avio_open2")(s, url, flags, int_cb, options);
}

AVAudioFifo *av_audio_fifo_alloc(enum AVSampleFormat sample_fmt, int channels, int nb_samples)
{
    return forwarded<&av_audio_fifo_alloc, handle<Library::Util>>("av_audio_fifo_alloc")(sample_fmt, channels,
                                                                                         nb_samples);
}

void av_audio_fifo_free(AVAudioFifo *af)
{
    forwarded<&av_audio_fifo_free, handle<Library::Util>>("av_audio_fifo_free")(af);
}

int av_audio_fifo_read(AVAudioFifo *af, void **data, int nb_samples)
{
    return forwarded<&av_audio_fifo_read, handle<Library::Util>>("av_audio_fifo_read")(af, data, nb_samples);
}

int av_audio_fifo_size(AVAudioFifo *af)
{
    return forwarded<&av_audio_fifo_size, handle<Library::Util>>("av_audio_fifo_size")(af);
}

int av_audio_fifo_write(AVAudioFifo *af, void **data, int nb_samples)
{
    return forwarded<&av_audio_fifo_write, handle<Library::Util>>("av_audio_fifo_write")(af, data, nb_samples);
}

int av_channel_layout_compare(const AVChannelLayout *chl, const AVChannelLayout *chl1)
{
    return forwarded<&av_channel_layout_compare, handle<Library::Util>>("av_channel_layout_compare")(chl, chl1);
}

int av_channel_layout_copy(AVChannelLayout *dst, const AVChannelLayout *src)
{
    return forwarded<&av_channel_layout_copy, handle<Library::Util>>("av_channel_layout_copy")(dst, src);
}

void av_channel_layout_default(AVChannelLayout *ch_layout, int nb_channels)
{
    forwarded<&av_channel_layout_default, handle<Library::Util>>("av_channel_layout_default")(ch_layout, nb_channels);
}

void av_channel_layout_uninit(AVChannelLayout *channel_layout)
{
    forwarded<&av_channel_layout_uninit, handle<Library::Util>>("av_channel_layout_uninit")(channel_layout);
}

void av_dict_free(AVDictionary **m)
{
    forwarded<&av_dict_free, handle<Library::Util>>("av_dict_free")(m);
}

int av_dict_set(AVDictionary **pm, const char *key, const char *value, int flags)
{
    return forwarded<&av_dict_set, handle<Library::Util>>("av_dict_set")(pm, key, value, flags);
}

AVFrame *av_frame_alloc(void)
{
    return forwarded<&av_frame_alloc, handle<Library::Util>>("av_frame_alloc")();
}

void av_frame_free(AVFrame **frame)
{
    forwarded<&av_frame_free, handle<Library::Util>>("av_frame_free")(frame);
}

int av_frame_get_buffer(AVFrame *frame, int align)
{
    return forwarded<&av_frame_get_buffer, handle<Library::Util>>("av_frame_get_buffer")(frame, align);
}

void av_frame_unref(AVFrame *frame)
{
    forwarded<&av_frame_unref, handle<Library::Util>>("av_frame_unref")(frame);
}

void av_image_copy(uint8_t *dst_data[4], int dst_linesizes[4], const uint8_t *src_data[4], const int src_linesizes[4],
                   enum AVPixelFormat pix_fmt, int width, int height)
{
    forwarded<&av_image_copy, handle<Library::Util>>("av_image_copy")(dst_data, dst_linesizes, src_data, src_linesizes,
                                                                      pix_fmt, width, height);
}

int av_image_fill_linesizes(int linesizes[4], enum AVPixelFormat pix_fmt, int width)
{
    return forwarded<&av_image_fill_linesizes, handle<Library::Util>>("av_image_fill_linesizes")(linesizes, pix_fmt,
                                                                                                 width);
}

int av_pix_fmt_count_planes(enum AVPixelFormat pix_fmt)
{
    return forwarded<&av_pix_fmt_count_planes, handle<Library::Util>>("av_pix_fmt_count_planes")(pix_fmt);
}

const AVPixFmtDescriptor *av_pix_fmt_desc_get(enum AVPixelFormat pix_fmt)
{
    return forwarded<&av_pix_fmt_desc_get, handle<Library::Util>>("av_pix_fmt_desc_get")(pix_fmt);
}

int swr_alloc_set_opts2(struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt,
                        int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt,
                        int in_sample_rate, int log_offset, void *log_ctx)
{
    return forwarded<&swr_alloc_set_opts2, handle<Library::Resample>>("swr_alloc_set_opts2")(
        ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset,
        log_ctx);
}

int swr_convert(struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in, int in_count)
{
    return forwarded<&swr_convert, handle<Library::Resample>>("swr_convert")(s, out, out_count, in, in_count);
}

void swr_free(struct SwrContext **s)
{
    forwarded<&swr_free, handle<Library::Resample>>("swr_free")(s);
}

int swr_get_out_samples(struct SwrContext *s, int in_samples)
{
    return forwarded<&swr_get_out_samples, handle<Library::Resample>>("swr_get_out_samples")(s, in_samples);
}

int swr_init(struct SwrContext *s)
{
    return forwarded<&swr_init, handle<Library::Resample>>("swr_init")(s);
}

void sws_freeContext(struct SwsContext *swsContext)
{
    forwarded<&sws_freeContext, handle<Library::Scale>>("sws_freeContext")(swsContext);
}

struct SwsContext *sws_getCachedContext(struct SwsContext *context, int srcW, int srcH, enum AVPixelFormat srcFormat,
                                        int dstW, int dstH, enum AVPixelFormat dstFormat, int flags,
                                        SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param)
{
    return forwarded<&sws_getCachedContext, handle<Library::Scale>>("sws_getCachedContext")(
        context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}

const int *sws_getCoefficients(int colorspace)
{
    return forwarded<&sws_getCoefficients, handle<Library::Scale>>("sws_getCoefficients")(colorspace);
}

struct SwsContext *sws_getContext(int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                                  enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter,
                                  const double *param)
{
    return forwarded<&sws_getContext, handle<Library::Scale>>("sws_getContext")(
        srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}

int sws_scale(struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t *const dst[], const int dstStride[])
{
    return forwarded<&sws_scale, handle<Library::Scale>>("sws_scale")(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst,
                                                                      dstStride);
}

int sws_setColorspaceDetails(struct SwsContext *c, const int inv_table[4], int srcRange, const int table[4],
                             int dstRange, int brightness, int contrast, int saturation)
{
    return forwarded<&sws_setColorspaceDetails, handle<Library::Scale>>("sws_setColorspaceDetails")(
        c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation);
}

} // extern "C"
