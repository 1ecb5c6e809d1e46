// The sound of a media file for the recogniser: the first audio track, decoded and converted
// to the recogniser's format, a decoded frame at a time. The file is opened as
// every file we did not write is, and every read stops when the token is cancelled.
#pragma once

#include "pipeline/FFmpeg.h"
#include "pipeline/MediaInput.h"
#include "viewer/speech/SpeechEngine.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace stashwick {

class AudioTrackReader {
public:
    struct Buffer {
        double presentationTime = 0; // seconds on the file's clock
        std::vector<std::int16_t> samples;
    };

    // Throws Transcriber::Failure NoAudioTrack when the file has no audio track or none that
    // decodes, Unreadable when the file cannot be read, CancelledError when cancelled.
    AudioTrackReader(const QString &path, AudioFormat format, const CancellationToken &token);
    ~AudioTrackReader();
    AudioTrackReader(const AudioTrackReader &) = delete;
    AudioTrackReader &operator=(const AudioTrackReader &) = delete;

    // The next buffer; none at the end of the sound. A packet that does not decode is
    // skipped. Throws Transcriber::Failure Unreadable when the file stops being readable,
    // CancelledError when cancelled.
    std::optional<Buffer> next();

private:
    static std::unique_ptr<MediaInput> open(const QString &path, const CancellationToken &token);
    // The decoded frame converted; empty when it gives no samples yet.
    std::vector<std::int16_t> convert(const AVFrame *frame);
    std::vector<std::int16_t> drainResampler();
    bool fitResampler(const AVFrame *frame);
    void feedDecoder();
    Buffer stamped(std::vector<std::int16_t> samples);

    AudioFormat m_format;
    CancellationToken m_token;
    std::unique_ptr<MediaInput> m_input;
    AVStream *m_stream = nullptr;
    ffmpeg::CodecContext m_decoder;
    ffmpeg::Resampler m_resampler;
    AVChannelLayout m_resamplerLayout{};
    int m_resamplerRate = 0;
    int m_resamplerSampleFormat = -1;
    ffmpeg::Packet m_packet;
    ffmpeg::Frame m_frame;
    bool m_decoderFlushed = false;
    bool m_finished = false;
    std::optional<double> m_firstTime;
    std::int64_t m_framesOut = 0;
};

} // namespace stashwick
