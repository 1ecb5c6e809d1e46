/*
 * Downloads a media file over HTTPS to a destination path and answers with the type found in its
 * bytes. Both public methods build a request and hand it to stream, which checks the address,
 * opens the file, runs the transfer through a StreamingDownloadSink and keeps the file as its last
 * step. A video first tries to go on from a head kept earlier, and falls back to a plain request
 * when the answer does not fit.
 */
#include "net/WebVideoDownloader.h"

#include "net/LinkVideoError.h"
#include "web/PublicWebUrl.h"

#include <optional>
#include <system_error>

namespace stashwick {
namespace {

// Large reads keep a fast transfer from spending its time in callbacks.
constexpr long kReceiveBufferBytes = 512 * 1024;

HttpRequest mediaRequest(const WebUrl &url, const HeaderMap &headers)
{
    HttpRequest request(url);
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.setHeader(it.key(), it.value());
    return request;
}

void requirePublicHttps(const WebUrl &url)
{
    if (!PublicWebUrl::allows(url) || url.scheme().toLower() != u"https")
        throw LinkVideoError::notAVideo();
}

} // namespace

QString WebVideoDownloader::download(const ResolvedLinkVideo &video, const QString &destination, std::int64_t maxBytes,
                                     const DownloadProgress &progress, const CancellationToken &cancel) const
{
    const HttpRequest request = mediaRequest(video.mediaURL, video.httpHeaders);
    if (const std::optional<KeptMediaHead> head = KeptMediaHead::take(video.mediaURL, video.httpHeaders)) {
        // A copy, so that the plain request stays unchanged for the second attempt.
        HttpRequest rest = request;
        head->askForRest(rest);
        try {
            // Only a refused head leads to the second attempt; other errors and a cancellation
            // leave download. By the time the refusal is caught, the first attempt's
            // DestinationFile is already destroyed, so the next one can open the same path.
            return stream(rest, destination, maxBytes, false, progress, cancel, &*head);
        } catch (const StreamingDownloadSink::KeptHeadRefused &) {
            // Not the rest of the file the head came from: the head is worth nothing now.
        }
    }
    return stream(request, destination, maxBytes, false, progress, cancel);
}

QString WebVideoDownloader::downloadAudio(const WebUrl &url, const HeaderMap &httpHeaders, const QString &destination,
                                          std::int64_t maxBytes, const DownloadProgress &progress,
                                          const CancellationToken &cancel) const
{
    return stream(mediaRequest(url, httpHeaders), destination, maxBytes, true, progress, cancel);
}

QString WebVideoDownloader::stream(const HttpRequest &request, const QString &destination, std::int64_t maxBytes,
                                   bool audio, const DownloadProgress &progress, const CancellationToken &cancel,
                                   const KeptMediaHead *head) const
{
    // Comes before the file is opened, so a refused address leaves the destination untouched.
    requirePublicHttps(request.url);
    // The optional lets the file be opened inside the try yet live to the end of the method. It is
    // declared before the sink, which holds a reference to it, and so is destroyed after it.
    std::optional<DestinationFile> file;
    try {
        file.emplace(destination);
    } catch (const std::system_error &) {
        throw LinkVideoError::parseFailed(QStringLiteral("cannot create download sink"));
    }
    StreamingDownloadSink sink(*file, maxBytes, audio, progress);
    if (head)
        sink.resumeAfter(*head);
    performCurlTransfer(request, sink, transferOptions(), cancel);
    // Asked before keep(), because it throws when no type was recognised and such a file must not
    // be kept.
    QString contentType = sink.contentType();
    try {
        file->keep();
    } catch (const std::system_error &failure) {
        throw LinkVideoError::writeFailed(failure);
    }
    return contentType;
}

CurlTransferOptions WebVideoDownloader::transferOptions() const
{
    CurlTransferOptions options;
    options.limit = m_limits.total;
    options.stallLimit = m_limits.stall;
    options.httpsOnly = true;
    options.receiveBufferBytes = kReceiveBufferBytes;
    return options;
}

} // namespace stashwick
