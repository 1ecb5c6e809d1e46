/*
 * Pulls the first audio track out of a media file into an ".m4a" file of its own, named by a fresh
 * UUID. AAC is copied packet by packet; another codec passes through a decoder, a resampler, a
 * FIFO and the AAC encoder. Both routes end in M4aWriter, whose calls must come in the order
 * addStream, begin, write, finish, keep. The finished file is opened again and checked before it
 * is kept, and an exception until then makes the writer's destructor remove it.
 */
#include "pipeline/AudioExtraction.h"

#include "net/LinkVideoError.h"
#include "pipeline/MediaInput.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QUuid>
#include <cmath>
#include <optional>

namespace stashwick::SavePipeline {

namespace {

constexpr std::int64_t kBitRatePerChannel = 64000;

// Cancellation is looked at first: an interrupted read or write comes back from FFmpeg as an
// ordinary error, and would otherwise be reported as unreadable media.
[[noreturn]] void failUnreadable(const CancellationToken &token)
{
    token.throwIfCancelled();
    throw LinkVideoError::parseFailed(QStringLiteral("unreadable media"));
}

// The ".m4a" file being written; it is removed unless the extraction succeeds.
class M4aWriter {
public:
    M4aWriter(const QString &path, const CancellationToken &token) : m_path(path), m_token(token)
    {
        // With the "file:" prefix FFmpeg takes the rest as a path, so a colon in it is not read as
        // the end of a protocol name.
        const QByteArray url = "file:" + path.toUtf8();
        AVFormatContext *context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "ipod", url.constData()) < 0 || !context)
            failUnreadable(m_token);
        // Owned from here on: a constructor that throws runs no destructor.
        m_context.reset(context);
        // The callback gets the address of the member, not of the parameter, because it may be
        // called for as long as the output is open. The deleted copy operations help to keep that
        // address valid.
        const AVIOInterruptCB interrupt{&MediaInput::interruptCallback, &m_token};
        AVDictionary *options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avio_open2(&m_context->pb, url.constData(), AVIO_FLAG_WRITE, &interrupt, &options);
        // avio_open2 leaves the options it did not use in the dictionary, so it is freed whether
        // or not the opening worked.
        av_dict_free(&options);
        if (opened < 0)
            failUnreadable(m_token);
    }

    ~M4aWriter()
    {
        // The context is released first, so that the removal comes after the muxer is done with
        // the file.
        m_context.reset();
        if (!m_kept)
            removeQuietly(m_path);
    }

    M4aWriter(const M4aWriter &) = delete;
    M4aWriter &operator=(const M4aWriter &) = delete;

    AVStream *addStream()
    {
        AVStream *stream = avformat_new_stream(m_context.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        return stream;
    }

    void begin()
    {
        if (avformat_write_header(m_context.get(), nullptr) < 0)
            failUnreadable(m_token);
    }

    // Takes the packet's data; its timestamps are in `from`.
    void write(AVPacket *packet, AVRational from)
    {
        m_token.throwIfCancelled();
        AVStream *stream = m_context->streams[0];
        // The stream's time base is read here and not remembered from before begin(), since
        // writing the header may change it. From 1/1000 to 1/48000, a timestamp of 20 becomes 960.
        av_packet_rescale_ts(packet, from, stream->time_base);
        packet->stream_index = 0;
        // The packet's byte position belongs to the source file; -1 marks it as unknown for the
        // new one.
        packet->pos = -1;
        // This call takes over the packet's reference and leaves the packet blank, so the callers'
        // av_packet_unref afterwards does no harm.
        if (av_interleaved_write_frame(m_context.get(), packet) < 0)
            failUnreadable(m_token);
    }

    void finish()
    {
        m_token.throwIfCancelled();
        // The trailer completes the MPEG-4 file with the index that players need. Closing here and
        // not in the destructor lets a failed last flush be reported, and avio_closep sets the
        // pointer to null.
        if (av_write_trailer(m_context.get()) < 0 || avio_closep(&m_context->pb) < 0)
            failUnreadable(m_token);
    }

    void keep() { m_kept = true; }

private:
    QString m_path;
    CancellationToken m_token;
    ffmpeg::OutputContext m_context;
    bool m_kept = false;
};

void copyStream(MediaInput &input, AVStream *source, M4aWriter &writer, const CancellationToken &token)
{
    AVStream *target = writer.addStream();
    if (avcodec_parameters_copy(target->codecpar, source->codecpar) < 0)
        throw std::bad_alloc();
    // The tag belongs to the source's container and may not suit this one; zero lets the muxer
    // choose its own.
    target->codecpar->codec_tag = 0;
    target->time_base = source->time_base;
    writer.begin();
    const ffmpeg::Packet packet = ffmpeg::makePacket();
    while (input.readPacket(packet.get())) {
        token.throwIfCancelled();
        if (packet->stream_index == source->index)
            writer.write(packet.get(), source->time_base);
        // Runs for packets of other streams too, since the same packet is filled again on the next
        // read.
        av_packet_unref(packet.get());
    }
    writer.finish();
}

// Decodes the track, resamples it to what the AAC encoder takes and encodes it in frames
// of the encoder's size.
class Transcoder {
public:
    // Throws notAVideo, before anything is written, when the track cannot be encoded.
    Transcoder(MediaInput &input, AVStream *source, const CancellationToken &token)
        : m_input(input), m_source(source), m_token(token)
    {
        m_decoder = ffmpeg::openDecoder(m_source);
        const AVCodec *aac = avcodec_find_encoder_by_name("aac");
        if (!m_decoder || !aac)
            throw LinkVideoError::notAVideo();
        m_encoder.reset(avcodec_alloc_context3(aac));
        if (!m_encoder)
            throw std::bad_alloc();
        // Mono stays mono and everything else becomes stereo, so six channels are mixed down to
        // two.
        av_channel_layout_default(&m_encoder->ch_layout, m_decoder->ch_layout.nb_channels == 1 ? 1 : 2);
        m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_encoder->sample_rate = supportedRate(aac, m_decoder->sample_rate);
        // The encoder takes at most 6144 bits per channel in a frame of 1024 samples.
        const std::int64_t perChannel = std::min<std::int64_t>(kBitRatePerChannel, 6 * m_encoder->sample_rate);
        // Stereo at 48000 Hz gets 2 * 64000 = 128000. At 8000 Hz the limit per channel is 6 * 8000
        // = 48000, which makes 96000.
        m_encoder->bit_rate = perChannel * m_encoder->ch_layout.nb_channels;
        m_encoder->time_base = {1, m_encoder->sample_rate};
        // MPEG-4 keeps the decoder configuration in the header, not in the stream.
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_encoder.get(), aac, nullptr) < 0)
            throw LinkVideoError::notAVideo();
        // 4096 samples is only the starting size; the FIFO grows when more is written.
        m_fifo.reset(av_audio_fifo_alloc(m_encoder->sample_fmt, m_encoder->ch_layout.nb_channels, 4096));
        if (!m_fifo)
            throw std::bad_alloc();
    }

    void run(M4aWriter &writer)
    {
        m_writer = &writer;
        AVStream *target = writer.addStream();
        if (avcodec_parameters_from_context(target->codecpar, m_encoder.get()) < 0)
            throw std::bad_alloc();
        target->time_base = m_encoder->time_base;
        writer.begin();
        const ffmpeg::Packet packet = ffmpeg::makePacket();
        while (m_input.readPacket(packet.get())) {
            if (packet->stream_index == m_source->index)
                decode(packet.get());
            av_packet_unref(packet.get());
        }
        // The stages are emptied in the order the sound passes through them: the decoder's delayed
        // frames, the resampler's remainder, the short last frame in the FIFO, then the encoder's
        // own delayed packets. Each may feed the next, so another order would lose the end of the
        // sound.
        decode(nullptr);
        // Without a resampler no frame was ever decoded, and convert() would need a frame to make
        // one.
        if (m_resampler)
            convert(nullptr);
        encodeBuffered(1);
        encode(nullptr);
        writer.finish();
    }

private:
    static int supportedRate(const AVCodec *codec, int wanted)
    {
        // Starting at 48000 means that a higher rate is taken only on an exact match. From a list
        // of 48000, 44100 and 32000, a wanted 40000 gives 44100 and a wanted 192000 gives 48000. A
        // codec without a list also gives 48000.
        int best = 48000;
        for (const int *rate = codec->supported_samplerates; rate && *rate; ++rate) {
            if (*rate == wanted)
                return wanted;
            if (*rate >= wanted && *rate < best)
                best = *rate;
        }
        return best;
    }

    void decode(const AVPacket *packet)
    {
        m_token.throwIfCancelled();
        const int sent = avcodec_send_packet(m_decoder.get(), packet);
        if (sent == AVERROR_INVALIDDATA)
            return; // a damaged packet is skipped, as players do
        if (sent < 0 && sent != AVERROR_EOF)
            failUnreadable(m_token);
        // Frames are read until the decoder gives no more, which makes room for the next packet.
        const ffmpeg::Frame frame = ffmpeg::makeFrame();
        while (avcodec_receive_frame(m_decoder.get(), frame.get()) >= 0) {
            convert(frame.get());
            av_frame_unref(frame.get());
            // Only full encoder frames are taken here; the remainder waits in the FIFO for the
            // samples of the next frame.
            encodeBuffered(m_encoder->frame_size);
        }
    }

    void makeResampler(const AVFrame *frame)
    {
        AVChannelLayout layout{};
        // A frame may give a channel count without saying which channels they are; the default
        // layout for that count is then assumed, such as stereo for two.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
            throw std::bad_alloc();
        SwrContext *resampler = nullptr;
        const int made =
            swr_alloc_set_opts2(&resampler, &m_encoder->ch_layout, m_encoder->sample_fmt, m_encoder->sample_rate,
                                &layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        // Owned before the result is tested, so that a resampler that fails to start is freed when
        // the exception leaves.
        m_resampler.reset(resampler);
        if (made < 0 || swr_init(m_resampler.get()) < 0)
            failUnreadable(m_token);
    }

    // Resamples a decoded frame (or, given none, what the resampler still holds) into the FIFO.
    void convert(const AVFrame *frame)
    {
        if (!m_resampler)
            makeResampler(frame);
        for (;;) {
            // An upper bound on what this call can give, counting the samples still held from
            // earlier frames.
            const int room = swr_get_out_samples(m_resampler.get(), frame ? frame->nb_samples : 0);
            if (room <= 0)
                return;
            const ffmpeg::Frame converted = emptyFrame(room);
            const int made = swr_convert(m_resampler.get(), converted->data, room,
                                         frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                         frame ? frame->nb_samples : 0);
            if (made < 0)
                failUnreadable(m_token);
            if (made > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(converted->data), made) < made)
                throw std::bad_alloc();
            // One pass is enough for a frame, because the buffer has room for all its output. When
            // draining, the loop goes on until the resampler gives nothing.
            if (frame || made == 0)
                return;
        }
    }

    ffmpeg::Frame emptyFrame(int samples) const
    {
        ffmpeg::Frame frame = ffmpeg::makeFrame();
        frame->nb_samples = samples;
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = m_encoder->sample_rate;
        // The format, sample count and layout must be set before av_frame_get_buffer, which works
        // out the buffer's size from them.
        if (av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            throw std::bad_alloc();
        return frame;
    }

    // Encodes whole frames while at least `minimum` samples wait; the last frame may be short.
    void encodeBuffered(int minimum)
    {
        // With 2500 samples waiting and frames of 1024, a minimum of 1024 encodes two frames and
        // leaves 452, while a minimum of 1 encodes those as well. std::max keeps a minimum of 0
        // from looping on an empty FIFO.
        while (av_audio_fifo_size(m_fifo.get()) >= std::max(minimum, 1)) {
            const int samples = std::min(av_audio_fifo_size(m_fifo.get()), m_encoder->frame_size);
            const ffmpeg::Frame frame = emptyFrame(samples);
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(frame->data), samples) < samples)
                failUnreadable(m_token);
            // Timestamps count samples, in step with the encoder's time base of one over the
            // sample rate: full frames of 1024 start at 0, 1024 and 2048.
            frame->pts = m_samplesEncoded;
            m_samplesEncoded += samples;
            encode(frame.get());
        }
    }

    void encode(const AVFrame *frame)
    {
        // A null frame tells the encoder that no more will come, and the loop below then collects
        // its last packets. Nothing can be encoded after that.
        if (avcodec_send_frame(m_encoder.get(), frame) < 0)
            failUnreadable(m_token);
        const ffmpeg::Packet packet = ffmpeg::makePacket();
        while (avcodec_receive_packet(m_encoder.get(), packet.get()) >= 0) {
            m_writer->write(packet.get(), m_encoder->time_base);
            av_packet_unref(packet.get());
        }
    }

    MediaInput &m_input;
    AVStream *m_source;
    CancellationToken m_token;
    M4aWriter *m_writer = nullptr;
    ffmpeg::CodecContext m_decoder;
    ffmpeg::CodecContext m_encoder;
    ffmpeg::Resampler m_resampler;
    ffmpeg::AudioFifo m_fifo;
    std::int64_t m_samplesEncoded = 0;
};

// The result must open, carry a decodable sound and last a finite, positive time.
bool plays(const QString &path, const CancellationToken &token)
{
    const MediaInput result(path, token);
    const double duration = result.durationSeconds();
    const AVStream *audio = result.firstAudioStream();
    return std::isfinite(duration) && duration > 0 && audio && ffmpeg::openDecoder(audio);
}

} // namespace

QString extractAudio(const QString &source, const QString &folder, const CancellationToken &token)
{
    MediaInput input(source, token);
    AVStream *audio = input.firstAudioStream();
    if (!audio)
        throw LinkVideoError::noAudio();
    input.readOnly(audio);
    const QString output =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a"));

    const bool copy = audio->codecpar->codec_id == AV_CODEC_ID_AAC;
    std::optional<Transcoder> transcoder;
    if (!copy)
        transcoder.emplace(input, audio, token);

    // The output file is created only here, so a missing track or a codec that cannot be
    // transcoded fails before there is a file to remove.
    M4aWriter writer(output, token);
    if (copy)
        copyStream(input, audio, writer, token);
    else
        transcoder->run(writer);
    // The file can be read back while the writer still exists, because finish() has already
    // written the trailer and closed the output.
    if (!plays(output, token))
        throw LinkVideoError::notAVideo();
    writer.keep();
    return output;
}

} // namespace stashwick::SavePipeline
