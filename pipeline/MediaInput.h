// A local media file opened for reading through FFmpeg, with the restrictions every file
// we did not write ourselves gets: the file protocol only, the container formats we expect,
// and reads that stop as soon as the save is cancelled.
#pragma once

#include "pipeline/FFmpeg.h"
#include "platform/Cancellation.h"

#include <QString>

namespace stashwick {

class MediaInput {
public:
    // The demuxers a downloaded or imported file may use: MPEG-4/QuickTime, Matroska/WebM,
    // and the plain sound formats.
    static constexpr const char *kFormatWhitelist =
        "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mp3,aac,ogg,wav,flac,aiff,caf";

    // How much an opening learns of the streams before the first packet is read.
    enum class StreamSearch {
        // Decodes the first packets of each stream for what its container does not say.
        Always,
        // Decodes nothing when an MPEG-4 container gives every stream's codec, every
        // picture's size and the duration, as its boxes usually do: the search decodes at
        // least seven H.264 pictures, which costs more than all the rest of an inspection.
        WhenContainerIsSilent,
    };

    // Opens the file and reads its stream information. Throws CancelledError when the token
    // is cancelled, otherwise LinkVideoError::parseFailed("unreadable media") on any failure.
    MediaInput(const QString &path, const CancellationToken &token, StreamSearch search = StreamSearch::Always);
    ~MediaInput();
    MediaInput(const MediaInput &) = delete;
    MediaInput &operator=(const MediaInput &) = delete;

    AVFormatContext *context() const { return m_context; }

    // The duration of the whole file in seconds; NaN when FFmpeg knows none.
    double durationSeconds() const;
    // The first stream of the kind; for video, cover pictures of sound files do not count.
    AVStream *firstVideoStream() const;
    AVStream *firstAudioStream() const;
    // The cover picture a sound file carries, if any.
    AVStream *attachedPicture() const;

    // Lets the demuxer skip the packets of every other stream.
    void readOnly(const AVStream *stream);

    // Reads the next packet; false at the end of the file. Throws CancelledError when
    // cancelled and parseFailed("unreadable media") on a read error.
    bool readPacket(AVPacket *packet);

    // The token's check, for callbacks FFmpeg makes while it blocks.
    static int interruptCallback(void *token);

private:
    [[noreturn]] void fail() const;
    bool containerSaysAll() const;

    CancellationToken m_token;
    AVFormatContext *m_context = nullptr;
};

} // namespace stashwick
