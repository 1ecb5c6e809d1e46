// Streams one media file (a video or a sound) from a resolver's address into a file. It
// trusts nothing the resolver said: the address and every redirect must be public
// "https", the body must fit the caller's cap and its first bytes must be the expected
// kind of media. Returns the sniffed media-type name, not the server's.
#pragma once

#include "net/ResolvedMedia.h"
#include "net/StreamingDownloadSink.h"
#include "platform/Cancellation.h"

#include <QString>
#include <chrono>
#include <cstdint>

namespace stashwick {

class WebVideoDownloader {
public:
    struct Limits {
        std::chrono::seconds total{600}; // the whole download
        std::chrono::seconds stall{60};  // the longest wait without a received byte
    };

    WebVideoDownloader() = default;
    explicit WebVideoDownloader(Limits limits) : m_limits(limits) {}

    // Downloads `video.mediaURL` with its header fields into a new file at `destination`
    // (a regular file there is replaced; a symbolic link is refused). On any failure the
    // file is gone. When a preview kept the file's head for this request, only the rest is
    // asked for; a server that will not send the rest of that same file sends it whole.
    // Throws LinkVideoError or CancelledError.
    QString download(const ResolvedLinkVideo &video, const QString &destination, std::int64_t maxBytes,
                     const DownloadProgress &progress, const CancellationToken &cancel) const;
    // The same for a sound; sniffs for audio.
    QString downloadAudio(const WebUrl &url, const HeaderMap &httpHeaders, const QString &destination,
                          std::int64_t maxBytes, const DownloadProgress &progress,
                          const CancellationToken &cancel) const;

private:
    QString stream(const HttpRequest &request, const QString &destination, std::int64_t maxBytes, bool audio,
                   const DownloadProgress &progress, const CancellationToken &cancel,
                   const KeptMediaHead *head = nullptr) const;
    CurlTransferOptions transferOptions() const;

    Limits m_limits;
};

} // namespace stashwick
