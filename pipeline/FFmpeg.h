// FFmpeg's C headers, included the one way C++ needs them, and the owning handles we use.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace stashwick::ffmpeg {

struct CodecContextFree {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ResamplerFree {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct ScalerFree {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};
struct AudioFifoFree {
    void operator()(AVAudioFifo *f) const { av_audio_fifo_free(f); }
};
// An output's context with the file it may have opened.
struct OutputContextFree {
    void operator()(AVFormatContext *c) const
    {
        avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFree>;
using Scaler = std::unique_ptr<SwsContext, ScalerFree>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using OutputContext = std::unique_ptr<AVFormatContext, OutputContextFree>;

Frame makeFrame();
Packet makePacket();

// Opens a single-threaded decoder for a stream; null when FFmpeg has none for its codec or it
// fails to open.
CodecContext openDecoder(const AVStream *stream);

// Opens and closes a single-threaded decoder for `codec`, when FFmpeg has one: the first
// opening of a decoder in a process builds the tables it decodes with, which a save can do
// while its media downloads instead of while its poster is awaited.
void prepareDecoder(AVCodecID codec);

// Loads FFmpeg's libraries now, on the calling thread, instead of at the first call into
// them: with all they depend on they take a noticeable share of a processor to map and
// relocate, which a save can spend while its download runs.
void loadLibraries();

} // namespace stashwick::ffmpeg
