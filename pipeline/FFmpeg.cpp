#include "pipeline/FFmpeg.h"

namespace stashwick::ffmpeg {

Frame makeFrame()
{
    Frame frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

Packet makePacket()
{
    Packet packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

CodecContext openDecoder(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    context->pkt_timebase = stream->time_base;
    // We decode a poster's first picture or a sound, never a long picture stream: decoder
    // threads would each allocate their own frames, and frame threads hold the first picture
    // back until every one of them has a packet.
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

void prepareDecoder(AVCodecID id)
{
    const AVCodec *codec = avcodec_find_decoder(id);
    const CodecContext context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context)
        return;
    context->thread_count = 1;
    avcodec_open2(context.get(), codec, nullptr);
}

} // namespace stashwick::ffmpeg
