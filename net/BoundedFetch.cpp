/*
 * Runs one request through performCurlTransfer with a sink that counts the body against a cap and
 * passes it to a file, a text decoder or memory. Each entry point checks the address and the token
 * first, then sets up the body's target before the sink, which only points to it. What the sink
 * throws ends the transfer and comes back out of performCurlTransfer, so the collected body is
 * handed over only after an exchange that succeeded.
 */
#include "net/BoundedFetch.h"

#include "net/CurlTransfer.h"
#include "net/DestinationFile.h"
#include "net/LinkVideoError.h"
#include "net/Utf8Collector.h"
#include "web/PublicWebUrl.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace stashwick::BoundedFetch {
namespace {

class ReaderSink : public HttpBodySink {
public:
    ReaderSink(std::int64_t maxBytes, bool validateStatus, bool prefix, DestinationFile *file,
               Utf8Collector *text = nullptr)
        : m_maxBytes(std::max<std::int64_t>(0, maxBytes)), m_validateStatus(validateStatus), m_prefix(prefix),
          m_file(file), m_text(text)
    {
    }

    // The status is judged before the length, so an overlong error page reports its status. The
    // announced length only allows an early refusal: it may be absent, or count compressed bytes,
    // so consume still counts what arrives.
    void accept(const HttpResponse &response) override
    {
        if (m_validateStatus && !response.isSuccess())
            throw LinkVideoError::httpStatus(response.statusCode);
        if (!m_prefix && response.expectedLength && *response.expectedLength > m_maxBytes)
            throw LinkVideoError::tooLarge(m_maxBytes);
    }

    // With a cap of 10, 7 bytes received and a chunk of 5, `remaining` is 3. A prefix fetch stores
    // those 3 and returns false, which ends the transfer; any other fetch throws before storing a
    // byte of the chunk.
    bool consume(const char *data, std::size_t size) override
    {
        const std::int64_t remaining = m_maxBytes - m_received;
        if (!m_prefix && std::int64_t(size) > remaining)
            throw LinkVideoError::tooLarge(m_maxBytes);
        const std::size_t taken = std::size_t(std::min<std::int64_t>(std::int64_t(size), remaining));
        m_received += std::int64_t(taken);
        if (m_file) {
            try {
                m_file->write(data, taken);
            } catch (const std::system_error &) {
                throw LinkVideoError::insufficientStorage();
            }
        } else if (m_text) {
            m_text->append(QByteArrayView(data, qsizetype(taken)));
        } else {
            m_body.append(data, qsizetype(taken));
        }
        return !(m_prefix && m_received == m_maxBytes);
    }

    // Moves the body out, so it is called once, after the transfer has returned.
    QByteArray takeBody() { return std::move(m_body); }

private:
    const std::int64_t m_maxBytes;
    const bool m_validateStatus;
    const bool m_prefix;
    DestinationFile *const m_file;
    Utf8Collector *const m_text;
    std::int64_t m_received = 0;
    QByteArray m_body;
};

CurlTransferOptions optionsFor(double timeoutSeconds, HttpCookieJar *cookies)
{
    CurlTransferOptions options;
    // 1.5 seconds become 1500 ms; a negative time counts as zero, and fractions of a millisecond
    // are cut off.
    options.limit = std::chrono::milliseconds(std::int64_t(std::max(0.0, timeoutSeconds) * 1000));
    options.cookies = cookies;
    return options;
}

// Refuses an address that is not public, or a fetch already cancelled, before any transfer.
void mayStart(const HttpRequest &request, const CancellationToken &cancel)
{
    if (!PublicWebUrl::allows(request.url))
        throw LinkVideoError::unsupportedLink();
    cancel.throwIfCancelled();
}

} // namespace

HttpReply read(const HttpRequest &request, std::int64_t maxBytes, double timeoutSeconds,
               const CancellationToken &cancel, bool validateStatus, HttpCookieJar *cookies)
{
    mayStart(request, cancel);
    ReaderSink sink(maxBytes, validateStatus, false, nullptr);
    const HttpResponse response = performCurlTransfer(request, sink, optionsFor(timeoutSeconds, cookies), cancel);
    return {sink.takeBody(), response.url, response.statusCode, response.headers};
}

TextReply readText(const HttpRequest &request, std::int64_t maxBytes, double timeoutSeconds,
                   const CancellationToken &cancel, HttpCookieJar *cookies)
{
    mayStart(request, cancel);
    Utf8Collector text;
    ReaderSink sink(maxBytes, true, false, nullptr, &text);
    const HttpResponse response = performCurlTransfer(request, sink, optionsFor(timeoutSeconds, cookies), cancel);
    return {text.take(), response.url};
}

HttpResponse download(const HttpRequest &request, const QString &destination, std::int64_t maxBytes,
                      double timeoutSeconds, bool prefix, const CancellationToken &cancel)
{
    mayStart(request, cancel);
    std::optional<DestinationFile> file;
    try {
        // The file is opened before the transfer, so a destination that cannot be created fails
        // without a request being sent.
        file.emplace(destination);
    } catch (const std::system_error &) {
        throw LinkVideoError::insufficientStorage();
    }
    ReaderSink sink(maxBytes, true, prefix, &*file);
    HttpResponse response = performCurlTransfer(request, sink, optionsFor(timeoutSeconds, nullptr), cancel);
    try {
        // Reached only when the transfer did not throw. An exception before this point destroys
        // `file` without keep(), which is what removes a partial download.
        file->keep();
    } catch (const std::system_error &) {
        throw LinkVideoError::insufficientStorage();
    }
    return response;
}

} // namespace stashwick::BoundedFetch
