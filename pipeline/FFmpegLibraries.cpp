// FFmpeg's libraries, loaded when a save, an import or the viewer first calls into them rather
// than with the program: with all they depend on they are nearly half of the libraries the
// program would otherwise map and relocate before it can show its tray icon. Each function
// the program uses is defined here and passes the call to the library's own.
#include "pipeline/FFmpeg.h"
#include "platform/ForwardedLibrary.h"

namespace {

using stashwick::forwarding::LateLibrary;

// AV_STRINGIFY expands the version macro before quoting it, so "avutil" with a major of 59 becomes
// "libavutil.so.59". The major comes from the headers compiled against, which keeps the opened
// library's struct layouts in step with the fields this program reads directly.
#define STASHWICK_FFMPEG_FILE(name, major) "lib" name ".so." AV_STRINGIFY(major)

// These handles serve as template arguments below, so they must be constants. Each function has to
// name the library that exports it, which its prefix does not always tell: the av_packet functions
// belong to libavcodec, av_read_frame to libavformat.
constexpr LateLibrary kUtil{.file = STASHWICK_FFMPEG_FILE("avutil", LIBAVUTIL_VERSION_MAJOR), .what = "FFmpeg"};
constexpr LateLibrary kCodec{.file = STASHWICK_FFMPEG_FILE("avcodec", LIBAVCODEC_VERSION_MAJOR), .what = "FFmpeg"};
constexpr LateLibrary kFormat{.file = STASHWICK_FFMPEG_FILE("avformat", LIBAVFORMAT_VERSION_MAJOR), .what = "FFmpeg"};
constexpr LateLibrary kResample{.file = STASHWICK_FFMPEG_FILE("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
                                .what = "FFmpeg"};
constexpr LateLibrary kScale{.file = STASHWICK_FFMPEG_FILE("swscale", LIBSWSCALE_VERSION_MAJOR), .what = "FFmpeg"};

using stashwick::forwarding::forwarded;
using stashwick::forwarding::handle;

} // namespace

// The calls are made for their effect of opening the libraries; what they return is dropped, so
// the caller learns nothing from this function about a library that did not open.
void stashwick::ffmpeg::loadLibraries()
{
    // Each instantiation of handle is a separate function of the same signature, so one array of
    // function pointers can hold them all.
    for (void *(*const open)() : {handle<kUtil>, handle<kCodec>, handle<kFormat>, handle<kResample>, handle<kScale>})
        open();
}

extern "C" {

AVPacket *av_packet_alloc(void)
{
    // The template argument names this very definition and so supplies the signature, while the
    // string names the library's function. The two must stay the same name in every forwarder
    // here.
    return forwarded<&av_packet_alloc, kCodec>("av_packet_alloc")();
}

// Takes the pointer's address to null it. PacketFree passes the address of its own parameter, so
// only that copy is nulled.
void av_packet_free(AVPacket **pkt)
{
    forwarded<&av_packet_free, kCodec>("av_packet_free")(pkt);
}

// Converts the packet's times between units: 40 in units of 1/1000 becomes 3600 in units of
// 1/90000.
void av_packet_rescale_ts(AVPacket *pkt, AVRational tb_src, AVRational tb_dst)
{
    forwarded<&av_packet_rescale_ts, kCodec>("av_packet_rescale_ts")(pkt, tb_src, tb_dst);
}

// Drops the packet's data but keeps the packet itself, so one packet can serve a whole read loop.
void av_packet_unref(AVPacket *pkt)
{
    forwarded<&av_packet_unref, kCodec>("av_packet_unref")(pkt);
}

AVCodecContext *avcodec_alloc_context3(const AVCodec *codec)
{
    return forwarded<&avcodec_alloc_context3, kCodec>("avcodec_alloc_context3")(codec);
}

// Null when the library has no decoder for the codec, which openDecoder() hands on as its own
// null.
const AVCodec *avcodec_find_decoder(enum AVCodecID id)
{
    return forwarded<&avcodec_find_decoder, kCodec>("avcodec_find_decoder")(id);
}

// Asks for one particular encoder; a lookup by codec id would leave the choice among several to
// the library.
const AVCodec *avcodec_find_encoder_by_name(const char *name)
{
    return forwarded<&avcodec_find_encoder_by_name, kCodec>("avcodec_find_encoder_by_name")(name);
}

void avcodec_free_context(AVCodecContext **avctx)
{
    forwarded<&avcodec_free_context, kCodec>("avcodec_free_context")(avctx);
}

// Settings such as openDecoder()'s thread_count must be in place before this call, since opening
// acts on them.
int avcodec_open2(AVCodecContext *avctx, const AVCodec *codec, AVDictionary **options)
{
    return forwarded<&avcodec_open2, kCodec>("avcodec_open2")(avctx, codec, options);
}

// Makes a deep copy, so the destination outlives the source's stream.
int avcodec_parameters_copy(AVCodecParameters *dst, const AVCodecParameters *src)
{
    return forwarded<&avcodec_parameters_copy, kCodec>("avcodec_parameters_copy")(dst, src);
}

// For an encoder this belongs after avcodec_open2, which may fill in the header data the muxer
// needs.
int avcodec_parameters_from_context(AVCodecParameters *par, const AVCodecContext *codec)
{
    return forwarded<&avcodec_parameters_from_context, kCodec>("avcodec_parameters_from_context")(par, codec);
}

int avcodec_parameters_to_context(AVCodecContext *codec, const AVCodecParameters *par)
{
    return forwarded<&avcodec_parameters_to_context, kCodec>("avcodec_parameters_to_context")(codec, par);
}

// A negative result is not always a failure: AVERROR(EAGAIN) asks for more input and AVERROR_EOF
// ends a drained stream, so the code must reach the caller unchanged.
int avcodec_receive_frame(AVCodecContext *avctx, AVFrame *frame)
{
    return forwarded<&avcodec_receive_frame, kCodec>("avcodec_receive_frame")(avctx, frame);
}

int avcodec_receive_packet(AVCodecContext *avctx, AVPacket *avpkt)
{
    return forwarded<&avcodec_receive_packet, kCodec>("avcodec_receive_packet")(avctx, avpkt);
}

// A null frame starts draining the encoder, after which the packets it held back can be received.
int avcodec_send_frame(AVCodecContext *avctx, const AVFrame *frame)
{
    return forwarded<&avcodec_send_frame, kCodec>("avcodec_send_frame")(avctx, frame);
}

int avcodec_send_packet(AVCodecContext *avctx, const AVPacket *avpkt)
{
    return forwarded<&avcodec_send_packet, kCodec>("avcodec_send_packet")(avctx, avpkt);
}

// Takes over the packet's reference even on failure and leaves the packet blank, so the caller
// must not use its data afterwards.
int av_interleaved_write_frame(AVFormatContext *s, AVPacket *pkt)
{
    return forwarded<&av_interleaved_write_frame, kFormat>("av_interleaved_write_frame")(s, pkt);
}

// On success the packet holds a reference that the caller must drop before reading into it again.
int av_read_frame(AVFormatContext *s, AVPacket *pkt)
{
    return forwarded<&av_read_frame, kFormat>("av_read_frame")(s, pkt);
}

// The bytes returned stay the stream's: they must not be freed, nor used once its context is gone.
uint8_t *av_stream_get_side_data(const AVStream *stream, enum AVPacketSideDataType type, size_t *size)
{
    return forwarded<&av_stream_get_side_data, kFormat>("av_stream_get_side_data")(stream, type, size);
}

// Valid only after avformat_write_header has succeeded; it also writes out packets still queued
// for interleaving.
int av_write_trailer(AVFormatContext *s)
{
    return forwarded<&av_write_trailer, kFormat>("av_write_trailer")(s);
}

AVFormatContext *avformat_alloc_context(void)
{
    return forwarded<&avformat_alloc_context, kFormat>("avformat_alloc_context")();
}

int avformat_alloc_output_context2(AVFormatContext **ctx, const AVOutputFormat *oformat, const char *format_name,
                                   const char *filename)
{
    return forwarded<&avformat_alloc_output_context2, kFormat>("avformat_alloc_output_context2")(ctx, oformat,
                                                                                                 format_name, filename);
}

// Frees the context together with the file avformat_open_input opened. Output contexts go through
// OutputContextFree instead.
void avformat_close_input(AVFormatContext **s)
{
    forwarded<&avformat_close_input, kFormat>("avformat_close_input")(s);
}

// `options` is an array with one dictionary per stream, not a single dictionary.
int avformat_find_stream_info(AVFormatContext *ic, AVDictionary **options)
{
    return forwarded<&avformat_find_stream_info, kFormat>("avformat_find_stream_info")(ic, options);
}

// Leaves an output's open file alone, which is why OutputContextFree calls avio_closep first.
void avformat_free_context(AVFormatContext *s)
{
    forwarded<&avformat_free_context, kFormat>("avformat_free_context")(s);
}

AVStream *avformat_new_stream(AVFormatContext *s, const AVCodec *c)
{
    return forwarded<&avformat_new_stream, kFormat>("avformat_new_stream")(s, c);
}

// On failure this frees a context the caller allocated and nulls the pointer, so an owning handle
// must not free it again.
int avformat_open_input(AVFormatContext **ps, const char *url, const AVInputFormat *fmt, AVDictionary **options)
{
    return forwarded<&avformat_open_input, kFormat>("avformat_open_input")(ps, url, fmt, options);
}

// May change a stream's time base, so packet times have to be rescaled to the value found after
// this call.
int avformat_write_header(AVFormatContext *s, AVDictionary **options)
{
    return forwarded<&avformat_write_header, kFormat>("avformat_write_header")(s, options);
}

// Accepts a pointer that is already null, which OutputContextFree relies on for an output that
// never opened a file.
int avio_closep(AVIOContext **s)
{
    return forwarded<&avio_closep, kFormat>("avio_closep")(s);
}

int avio_open2(AVIOContext **s, const char *url, int flags, const AVIOInterruptCB *int_cb, AVDictionary **options)
{
    return forwarded<&avio_open2, kFormat>("avio_open2")(s, url, flags, int_cb, options);
}

AVAudioFifo *av_audio_fifo_alloc(enum AVSampleFormat sample_fmt, int channels, int nb_samples)
{
    return forwarded<&av_audio_fifo_alloc, kUtil>("av_audio_fifo_alloc")(sample_fmt, channels, nb_samples);
}

void av_audio_fifo_free(AVAudioFifo *af)
{
    forwarded<&av_audio_fifo_free, kUtil>("av_audio_fifo_free")(af);
}

int av_audio_fifo_read(AVAudioFifo *af, void **data, int nb_samples)
{
    return forwarded<&av_audio_fifo_read, kUtil>("av_audio_fifo_read")(af, data, nb_samples);
}

// Counts samples per channel: 1024 stereo samples are 1024 here, not 2048.
int av_audio_fifo_size(AVAudioFifo *af)
{
    return forwarded<&av_audio_fifo_size, kUtil>("av_audio_fifo_size")(af);
}

// Enlarges the queue when the samples do not fit, so the size given at allocation is no limit.
int av_audio_fifo_write(AVAudioFifo *af, void **data, int nb_samples)
{
    return forwarded<&av_audio_fifo_write, kUtil>("av_audio_fifo_write")(af, data, nb_samples);
}

// Returns 0 for equal layouts and 1 for different ones, so a true result means they differ.
int av_channel_layout_compare(const AVChannelLayout *chl, const AVChannelLayout *chl1)
{
    return forwarded<&av_channel_layout_compare, kUtil>("av_channel_layout_compare")(chl, chl1);
}

// Releases what the destination held first, so the destination must be initialised, at least to
// zeros.
int av_channel_layout_copy(AVChannelLayout *dst, const AVChannelLayout *src)
{
    return forwarded<&av_channel_layout_copy, kUtil>("av_channel_layout_copy")(dst, src);
}

void av_channel_layout_default(AVChannelLayout *ch_layout, int nb_channels)
{
    forwarded<&av_channel_layout_default, kUtil>("av_channel_layout_default")(ch_layout, nb_channels);
}

void av_channel_layout_uninit(AVChannelLayout *channel_layout)
{
    forwarded<&av_channel_layout_uninit, kUtil>("av_channel_layout_uninit")(channel_layout);
}

void av_dict_free(AVDictionary **m)
{
    forwarded<&av_dict_free, kUtil>("av_dict_free")(m);
}

// Creates the dictionary when the pointer is null, and may move it, so the caller must keep using
// the updated pointer.
int av_dict_set(AVDictionary **pm, const char *key, const char *value, int flags)
{
    return forwarded<&av_dict_set, kUtil>("av_dict_set")(pm, key, value, flags);
}

// Applies to the whole process, not to one context.
void av_force_cpu_flags(int flags)
{
    forwarded<&av_force_cpu_flags, kUtil>("av_force_cpu_flags")(flags);
}

// The frame comes without pixel or sample buffers; allocatedFrame() sets its size and format and
// then calls av_frame_get_buffer.
AVFrame *av_frame_alloc(void)
{
    return forwarded<&av_frame_alloc, kUtil>("av_frame_alloc")();
}

void av_frame_free(AVFrame **frame)
{
    forwarded<&av_frame_free, kUtil>("av_frame_free")(frame);
}

int av_frame_get_buffer(AVFrame *frame, int align)
{
    return forwarded<&av_frame_get_buffer, kUtil>("av_frame_get_buffer")(frame, align);
}

void av_frame_unref(AVFrame *frame)
{
    forwarded<&av_frame_unref, kUtil>("av_frame_unref")(frame);
}

int av_get_cpu_flags(void)
{
    return forwarded<&av_get_cpu_flags, kUtil>("av_get_cpu_flags")();
}

void av_image_copy(uint8_t *dst_data[4], int dst_linesizes[4], const uint8_t *src_data[4], const int src_linesizes[4],
                   enum AVPixelFormat pix_fmt, int width, int height)
{
    forwarded<&av_image_copy, kUtil>("av_image_copy")(dst_data, dst_linesizes, src_data, src_linesizes, pix_fmt, width,
                                                      height);
}

// Gives the bytes of each row without padding: 10 pixels of a 32-bit packed format take 40.
int av_image_fill_linesizes(int linesizes[4], enum AVPixelFormat pix_fmt, int width)
{
    return forwarded<&av_image_fill_linesizes, kUtil>("av_image_fill_linesizes")(linesizes, pix_fmt, width);
}

int av_pix_fmt_count_planes(enum AVPixelFormat pix_fmt)
{
    return forwarded<&av_pix_fmt_count_planes, kUtil>("av_pix_fmt_count_planes")(pix_fmt);
}

// Null for a format the library does not know; otherwise a static entry that nobody frees.
const AVPixFmtDescriptor *av_pix_fmt_desc_get(enum AVPixelFormat pix_fmt)
{
    return forwarded<&av_pix_fmt_desc_get, kUtil>("av_pix_fmt_desc_get")(pix_fmt);
}

// Only allocates and configures; swr_init must follow before any conversion.
int swr_alloc_set_opts2(struct SwrContext **ps, AVChannelLayout *out_ch_layout, enum AVSampleFormat out_sample_fmt,
                        int out_sample_rate, AVChannelLayout *in_ch_layout, enum AVSampleFormat in_sample_fmt,
                        int in_sample_rate, int log_offset, void *log_ctx)
{
    return forwarded<&swr_alloc_set_opts2, kResample>("swr_alloc_set_opts2")(
        ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset,
        log_ctx);
}

// Counts are per channel. Input that does not fit the output is kept inside, and a null input
// flushes it.
int swr_convert(struct SwrContext *s, uint8_t **out, int out_count, const uint8_t **in, int in_count)
{
    return forwarded<&swr_convert, kResample>("swr_convert")(s, out, out_count, in, in_count);
}

void swr_free(struct SwrContext **s)
{
    forwarded<&swr_free, kResample>("swr_free")(s);
}

// An upper bound for sizing the output buffer, not the number swr_convert will deliver.
int swr_get_out_samples(struct SwrContext *s, int in_samples)
{
    return forwarded<&swr_get_out_samples, kResample>("swr_get_out_samples")(s, in_samples);
}

int swr_init(struct SwrContext *s)
{
    return forwarded<&swr_init, kResample>("swr_init")(s);
}

// Takes the pointer itself, unlike swr_free, so the caller's copy is left dangling.
void sws_freeContext(struct SwsContext *swsContext)
{
    forwarded<&sws_freeContext, kScale>("sws_freeContext")(swsContext);
}

// Returns the given context if its settings match, else frees it and makes another. An owning
// handle must release its pointer to this call and adopt the result.
struct SwsContext *sws_getCachedContext(struct SwsContext *context, int srcW, int srcH, enum AVPixelFormat srcFormat,
                                        int dstW, int dstH, enum AVPixelFormat dstFormat, int flags,
                                        SwsFilter *srcFilter, SwsFilter *dstFilter, const double *param)
{
    return forwarded<&sws_getCachedContext, kScale>("sws_getCachedContext")(
        context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param);
}

const int *sws_getCoefficients(int colorspace)
{
    return forwarded<&sws_getCoefficients, kScale>("sws_getCoefficients")(colorspace);
}

struct SwsContext *sws_getContext(int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                                  enum AVPixelFormat dstFormat, int flags, SwsFilter *srcFilter, SwsFilter *dstFilter,
                                  const double *param)
{
    return forwarded<&sws_getContext, kScale>("sws_getContext")(srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags,
                                                                srcFilter, dstFilter, param);
}

// Returns the number of rows written; scaledImage() takes zero or less as failure.
int sws_scale(struct SwsContext *c, const uint8_t *const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t *const dst[], const int dstStride[])
{
    return forwarded<&sws_scale, kScale>("sws_scale")(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

// Contrast and saturation are 16.16 fixed point, so 65536 leaves them unchanged, while neutral
// brightness is 0.
int sws_setColorspaceDetails(struct SwsContext *c, const int inv_table[4], int srcRange, const int table[4],
                             int dstRange, int brightness, int contrast, int saturation)
{
    return forwarded<&sws_setColorspaceDetails, kScale>("sws_setColorspaceDetails")(
        c, inv_table, srcRange, table, dstRange, brightness, contrast, saturation);
}

} // extern "C"
