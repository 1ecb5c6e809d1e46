/*
 * Holds one FFmpeg format context for a local file, from opening to closing. The constructor
 * limits protocols and formats, opens the file and searches its streams, so a constructed object
 * has a context ready for stream look-ups and packet reads. Opening and read failures go through
 * fail(), which puts a cancellation before a read error. The stream pointers handed out belong to
 * the context and end with the object.
 */
#include "pipeline/MediaInput.h"

#include "net/LinkVideoError.h"

#include <QFileInfo>
#include <cmath>
#include <limits>
#include <vector>

namespace stashwick {

namespace {

// The stream search decodes a picture or two to learn what the container does not say. One
// decoder thread each: more would each allocate their frames for that one picture.
bool findStreamInfo(AVFormatContext *context)
{
    std::vector<AVDictionary *> options(context->nb_streams, nullptr);
    for (AVDictionary *&streamOptions : options)
        av_dict_set(&streamOptions, "threads", "1", 0);
    const int found = avformat_find_stream_info(context, options.data());
    // FFmpeg leaves options it did not use in the dictionaries, so they are freed on success and
    // failure alike.
    for (AVDictionary *&streamOptions : options)
        av_dict_free(&streamOptions);
    return found >= 0;
}

} // namespace

int MediaInput::interruptCallback(void *token)
{
    // A non-zero answer makes FFmpeg give up the blocking call, which then returns an error.
    return static_cast<const CancellationToken *>(token)->isCancelled() ? 1 : 0;
}

MediaInput::MediaInput(const QString &path, const CancellationToken &token) : m_token(token)
{
    m_token.throwIfCancelled();
    m_context = avformat_alloc_context();
    if (!m_context)
        throw std::bad_alloc();
    // Set before opening so that the opening itself can be stopped. FFmpeg keeps the pointer, so
    // it refers to the object's own copy of the token.
    m_context->interrupt_callback = {&MediaInput::interruptCallback, &m_token};

    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
    // The "file:" prefix keeps a colon in a file name from being read as a protocol.
    const QByteArray url = "file:" + QFileInfo(path).absoluteFilePath().toUtf8();
    const int opened = avformat_open_input(&m_context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        m_context = nullptr; // FFmpeg frees the context when opening fails
        fail();
    }
    if (!findStreamInfo(m_context)) {
        avformat_close_input(&m_context); // no destructor runs for a constructor that throws
        fail();
    }
}

MediaInput::~MediaInput()
{
    avformat_close_input(&m_context);
}

void MediaInput::fail() const
{
    // An interrupted call comes back as an FFmpeg error, so the token is asked first.
    m_token.throwIfCancelled();
    throw LinkVideoError::parseFailed(QStringLiteral("unreadable media"));
}

double MediaInput::durationSeconds() const
{
    // Counted in microseconds: 12500000 gives 12.5 seconds.
    if (m_context->duration != AV_NOPTS_VALUE)
        return double(m_context->duration) / AV_TIME_BASE;
    double longest = std::numeric_limits<double>::quiet_NaN();
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        const AVStream *stream = m_context->streams[i];
        if (stream->duration == AV_NOPTS_VALUE)
            continue;
        const double seconds = double(stream->duration) * av_q2d(stream->time_base);
        // 450000 ticks of 1/90000 second make 5 seconds. The NaN test lets the first known
        // duration in, since a comparison with NaN is false.
        if (std::isnan(longest) || seconds > longest)
            longest = seconds;
    }
    return longest;
}

AVStream *MediaInput::firstVideoStream() const
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        AVStream *stream = m_context->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

AVStream *MediaInput::firstAudioStream() const
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return m_context->streams[i];
    }
    return nullptr;
}

AVStream *MediaInput::attachedPicture() const
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        AVStream *stream = m_context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0)
            return stream;
    }
    return nullptr;
}

void MediaInput::readOnly(const AVStream *stream)
{
    // Nothing here sets the flag back, so the other streams stay skipped until the file is closed.
    for (unsigned i = 0; i < m_context->nb_streams; ++i) {
        if (m_context->streams[i] != stream)
            m_context->streams[i]->discard = AVDISCARD_ALL;
    }
}

bool MediaInput::readPacket(AVPacket *packet)
{
    const int result = av_read_frame(m_context, packet);
    if (result == AVERROR_EOF)
        return false;
    if (result < 0)
        fail();
    return true;
}

} // namespace stashwick
