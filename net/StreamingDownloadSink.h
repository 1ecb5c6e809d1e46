// Where a streamed media body goes and how it is judged on the way: every chunk against
// the byte cap, the first 12 bytes against the expected kind of media, progress after
// every chunk.
#pragma once

#include "net/CurlTransfer.h"
#include "net/DestinationFile.h"
#include "net/KeptMediaHead.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace stashwick {

// Bytes received so far and the announced total, when any. Called on the downloading
// thread after every chunk.
using DownloadProgress = std::function<void(std::int64_t received, std::optional<std::int64_t> expected)>;

class StreamingDownloadSink : public HttpBodySink {
public:
    // Thrown by accept() when the answer to a request for the rest of a kept head is
    // neither that rest nor the whole file: the caller asks again for the whole file.
    struct KeptHeadRefused {};

    // Writes to `file`, which must outlive the sink.
    StreamingDownloadSink(DestinationFile &file, std::int64_t maxBytes, bool audio, DownloadProgress progress);

    // The request asked for the rest of the file after `head` (which must outlive the
    // sink): a 206 that continues it gets the head written first, a 200 is the whole file.
    void resumeAfter(const KeptMediaHead &head) { m_kept = &head; }

    void accept(const HttpResponse &response) override;
    bool consume(const char *data, std::size_t size) override;

    // The sniffed media-type name; throws notAVideo when the body held no recognised media.
    QString contentType() const;

private:
    void sniff(const char *data, std::size_t size);
    void acceptRest(const HttpResponse &response);

    DestinationFile &m_file;
    const std::int64_t m_maxBytes;
    const bool m_audio;
    const DownloadProgress m_progress;
    const KeptMediaHead *m_kept = nullptr;
    std::optional<std::int64_t> m_expected;
    std::int64_t m_total = 0;
    QByteArray m_head;
    std::optional<QString> m_contentType;
};

} // namespace stashwick
