/*
 * Checks the answer to a download, then writes its body to the destination file chunk by chunk
 * while copying the first bytes for a format check. accept comes before the body and sets the
 * announced total; consume then counts, enforces the cap, sniffs until the type is known, writes
 * and reports. A kept head goes through consume as if it had just arrived, so it meets the same
 * checks.
 */
#include "net/StreamingDownloadSink.h"

#include "net/LinkVideoError.h"
#include "net/MediaSniffer.h"

#include <algorithm>
#include <system_error>

namespace stashwick {
namespace {
constexpr qsizetype kHeadLength = 12;
}

StreamingDownloadSink::StreamingDownloadSink(DestinationFile &file, std::int64_t maxBytes, bool audio,
                                             DownloadProgress progress)
    : m_file(file), m_maxBytes(maxBytes), m_audio(audio), m_progress(std::move(progress))
{
}

void StreamingDownloadSink::accept(const HttpResponse &response)
{
    if (m_kept && response.statusCode != 200)
        return acceptRest(response);
    if (!response.isSuccess())
        throw LinkVideoError::httpStatus(response.statusCode);
    // A missing length counts as 0, which passes this test and leaves the total unknown; consume
    // still holds the body to the cap.
    const std::int64_t announced = response.expectedLength.value_or(0);
    if (announced > m_maxBytes)
        throw LinkVideoError::tooLarge(m_maxBytes);
    m_expected = announced >= 1 ? std::optional(announced) : std::nullopt;
}

void StreamingDownloadSink::acceptRest(const HttpResponse &response)
{
    if (!m_kept->continuedBy(response))
        throw KeptHeadRefused();
    if (m_kept->total > m_maxBytes)
        throw LinkVideoError::tooLarge(m_maxBytes);
    m_expected = m_kept->total;
    consume(m_kept->bytes.constData(), std::size_t(m_kept->bytes.size()));
}

bool StreamingDownloadSink::consume(const char *data, std::size_t size)
{
    m_total += std::int64_t(size);
    // Tested before the write, so the chunk that crosses the cap never reaches the file.
    if (m_total > m_maxBytes)
        throw LinkVideoError::tooLarge(m_maxBytes);
    if (!m_contentType)
        sniff(data, size);
    try {
        m_file.write(data, size);
    } catch (const std::system_error &failure) {
        throw LinkVideoError::writeFailed(failure);
    }
    if (m_progress)
        m_progress(m_total, m_expected);
    return true;
}

void StreamingDownloadSink::sniff(const char *data, std::size_t size)
{
    // Chunks of 5 and 20 bytes add 5 and then 7 to the head. Until it has 12 no type is set, so a
    // shorter body ends in contentType() throwing.
    m_head.append(data, qsizetype(std::min<std::size_t>(size, std::size_t(kHeadLength - m_head.size()))));
    if (m_head.size() < kHeadLength)
        return;
    if (m_audio)
        m_contentType = MediaSniffer::audioUti(m_head);
    else if (MediaSniffer::isIsoBmff(m_head))
        m_contentType = MediaSniffer::videoUti(m_head);
    if (m_contentType)
        return;
    throw MediaSniffer::isUnplayableMedia(m_head) ? LinkVideoError::unsupportedFormat() : LinkVideoError::notAVideo();
}

QString StreamingDownloadSink::contentType() const
{
    if (!m_contentType)
        throw LinkVideoError::notAVideo();
    return *m_contentType;
}

} // namespace stashwick
