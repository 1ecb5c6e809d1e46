/*
 * Decodes a media file's first audio stream and hands it out as timed buffers of 16-bit samples at
 * the rate and channel count asked for. Each call of next takes frames from the decoder, feeding
 * it packets when it has none to give, and passes them through a resampler that is rebuilt when
 * the frames' format changes. At the end of the input the decoder is flushed first and the
 * resampler drained after it, so the samples both hold back still come out.
 */
#include "viewer/speech/AudioTrackReader.h"

#include "net/LinkVideoError.h"
#include "viewer/speech/TranscriberFailure.h"

namespace stashwick {
namespace {

using Transcriber::Failure;

// The layout returned is the caller's to release with av_channel_layout_uninit. A frame that gives
// only a channel count gets FFmpeg's default layout for that count.
AVChannelLayout layoutOf(const AVFrame *frame)
{
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        throw std::bad_alloc();
    return layout;
}

} // namespace

std::unique_ptr<MediaInput> AudioTrackReader::open(const QString &path, const CancellationToken &token)
{
    try {
        return std::make_unique<MediaInput>(path, token);
    } catch (const LinkVideoError &) {
        throw Failure(Failure::Case::Unreadable);
    }
}

AudioTrackReader::AudioTrackReader(const QString &path, AudioFormat format, const CancellationToken &token)
    : m_format(format), m_token(token), m_input(open(path, token)), m_packet(ffmpeg::makePacket()),
      m_frame(ffmpeg::makeFrame())
{
    m_stream = m_input->firstAudioStream();
    // A file without audio and one whose audio has no usable decoder end in the same failure.
    if (!m_stream)
        throw Failure(Failure::Case::NoAudioTrack);
    m_decoder = ffmpeg::openDecoder(m_stream);
    if (!m_decoder)
        throw Failure(Failure::Case::NoAudioTrack);
    m_input->readOnly(m_stream);
}

AudioTrackReader::~AudioTrackReader()
{
    av_channel_layout_uninit(&m_resamplerLayout);
}

std::optional<AudioTrackReader::Buffer> AudioTrackReader::next()
{
    while (!m_finished) {
        m_token.throwIfCancelled();
        const int received = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (received == 0) {
            if (!m_firstTime) {
                // Only the first frame's stamp is used, as the start of all later times. A missing
                // stamp counts as zero, since AV_NOPTS_VALUE taken as a number would give a huge
                // negative time.
                const std::int64_t stamp = m_frame->best_effort_timestamp;
                m_firstTime = stamp == AV_NOPTS_VALUE ? 0.0 : stamp * av_q2d(m_stream->time_base);
            }
            std::vector<std::int16_t> samples = convert(m_frame.get());
            av_frame_unref(m_frame.get());
            // A frame may yield nothing, because the resampler kept its samples or could not be
            // set up. The loop then goes on, so a caller never gets an empty buffer.
            if (!samples.empty())
                return stamped(std::move(samples));
        } else if (received == AVERROR_EOF || m_decoderFlushed) {
            // Set before draining, so the rest is handed out once and the next call returns
            // nothing. After the flush there is no more input to feed, so any error ends the track
            // too.
            m_finished = true;
            std::vector<std::int16_t> rest = drainResampler();
            if (!rest.empty())
                return stamped(std::move(rest));
        } else {
            // Wants more input, or the last packet did not decode: either way read on.
            feedDecoder();
        }
    }
    return std::nullopt;
}

// Reads on until the decoder accepts one packet or the input ends; packets of other streams and
// those it refuses are dropped.
void AudioTrackReader::feedDecoder()
{
    for (;;) {
        bool read = false;
        try {
            read = m_input->readPacket(m_packet.get());
        } catch (const LinkVideoError &) {
            throw Failure(Failure::Case::Unreadable);
        }
        if (!read) {
            // A null packet tells the decoder that no more input comes: it gives out the frames it
            // still holds, then AVERROR_EOF.
            avcodec_send_packet(m_decoder.get(), nullptr);
            m_decoderFlushed = true;
            return;
        }
        const bool ours = m_packet->stream_index == m_stream->index;
        const int sent = ours ? avcodec_send_packet(m_decoder.get(), m_packet.get()) : -1;
        // Released on each turn, sent or not, as the same packet is filled again by the next read;
        // the decoder keeps its own reference to what it accepted.
        av_packet_unref(m_packet.get());
        if (sent >= 0)
            return;
    }
}

// Keeps the resampler while layout, rate and sample format all match the frame's, and otherwise
// builds a new one; false means there is none for this frame.
bool AudioTrackReader::fitResampler(const AVFrame *frame)
{
    AVChannelLayout input = layoutOf(frame);
    if (m_resampler && av_channel_layout_compare(&input, &m_resamplerLayout) == 0 &&
        frame->sample_rate == m_resamplerRate && frame->format == m_resamplerSampleFormat) {
        av_channel_layout_uninit(&input);
        return true;
    }
    av_channel_layout_uninit(&m_resamplerLayout);
    // The plain assignment moves ownership to the member, whose old layout was released just
    // before. `input` is still read below but must not be released there.
    m_resamplerLayout = input;
    m_resamplerRate = frame->sample_rate;
    m_resamplerSampleFormat = frame->format;

    AVChannelLayout output{};
    av_channel_layout_default(&output, m_format.channels);
    SwrContext *resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &output, AV_SAMPLE_FMT_S16, m_format.sampleRate, &input,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&output);
    m_resampler.reset(resampler);
    if (made < 0 || swr_init(resampler) < 0) {
        // With no resampler left, the next frame fails the match above and tries again, and
        // drainResampler has nothing to do.
        m_resampler.reset();
        return false;
    }
    return true;
}

std::vector<std::int16_t> AudioTrackReader::convert(const AVFrame *frame)
{
    if (!fitResampler(frame))
        return {};
    // An upper bound that counts samples held from earlier frames as well. It is per channel: a
    // capacity of 400 with two channels makes room for 800 values, and 341 converted cut that to
    // 682.
    const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
    if (capacity <= 0)
        return {};
    std::vector<std::int16_t> samples(std::size_t(capacity) * m_format.channels);
    // AV_SAMPLE_FMT_S16 interleaves its channels, so one output pointer serves them all.
    auto *out = reinterpret_cast<std::uint8_t *>(samples.data());
    const int converted = swr_convert(m_resampler.get(), &out, capacity,
                                      const_cast<const std::uint8_t **>(frame->extended_data), frame->nb_samples);
    // A negative result is an error and leaves the buffer empty.
    samples.resize(std::size_t(std::max(converted, 0)) * m_format.channels);
    return samples;
}

std::vector<std::int16_t> AudioTrackReader::drainResampler()
{
    if (!m_resampler)
        return {};
    const int capacity = swr_get_out_samples(m_resampler.get(), 0);
    if (capacity <= 0)
        return {};
    std::vector<std::int16_t> samples(std::size_t(capacity) * m_format.channels);
    auto *out = reinterpret_cast<std::uint8_t *>(samples.data());
    // Null input makes the resampler give out what it still holds.
    const int converted = swr_convert(m_resampler.get(), &out, capacity, nullptr, 0);
    samples.resize(std::size_t(std::max(converted, 0)) * m_format.channels);
    return samples;
}

AudioTrackReader::Buffer AudioTrackReader::stamped(std::vector<std::int16_t> samples)
{
    // Times follow the samples handed out, which stay gap-free whatever the packets' stamps.
    const double time = m_firstTime.value_or(0) + double(m_framesOut) / m_format.sampleRate;
    // Counted in whole frames, one sample for each channel, so rounding does not build up over a
    // long track. At 16000 Hz, with a start of 1.0 and 8000 frames handed out, the next buffer is
    // stamped 1.5.
    m_framesOut += std::int64_t(samples.size()) / m_format.channels;
    return {time, std::move(samples)};
}

} // namespace stashwick
