/*
 * Parses Content-Range to decide whether a partial answer can be kept, and later whether a second
 * answer continues it. A head goes from fromPartialAnswer to keep, then take hands it to one
 * caller, who uses askForRest on the request and continuedBy on the reply before joining the
 * bytes. The shelf is shared by all threads under one mutex.
 */
#include "net/KeptMediaHead.h"

#include <QRegularExpression>
#include <mutex>

namespace stashwick {
namespace {

struct ContentRange {
    std::int64_t first;
    std::int64_t last;
    std::int64_t total;
};

// "bytes first-last/total" with a known total; none for any other form.
std::optional<ContentRange> contentRange(const HttpResponse &response)
{
    // At most 18 digits always fit a signed 64-bit integer, so toLongLong cannot overflow, nor can
    // the later last + 1.
    static const QRegularExpression form(QStringLiteral("^\\s*bytes\\s+(\\d{1,18})-(\\d{1,18})/(\\d{1,18})\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const std::optional<QString> field = response.header(QStringLiteral("Content-Range"));
    if (response.statusCode != 206 || !field)
        return std::nullopt;
    const QRegularExpressionMatch match = form.match(*field);
    if (!match.hasMatch())
        return std::nullopt;
    const ContentRange range{match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                             match.captured(3).toLongLong()};
    // Positions count from 0 and last is inclusive, so the highest valid last is total - 1.
    if (range.first > range.last || range.last >= range.total)
        return std::nullopt;
    return range;
}

std::mutex shelfMutex;
std::optional<KeptMediaHead> shelf;

} // namespace

std::optional<KeptMediaHead> KeptMediaHead::fromPartialAnswer(const WebUrl &url, const HeaderMap &headers,
                                                              const HttpResponse &response, QByteArray bytes)
{
    const std::optional<ContentRange> range = contentRange(response);
    // For 1000 bytes, "bytes 0-999/5000" passes: 999 + 1 is 1000 and 5000 is more. A total of 1000
    // is turned down, since no rest would remain to ask for.
    if (!range || range->first != 0 || range->last + 1 != bytes.size() || range->total <= bytes.size())
        return std::nullopt;
    return KeptMediaHead{url,
                         headers,
                         response.url,
                         std::move(bytes),
                         range->total,
                         response.header(QStringLiteral("ETag")),
                         response.header(QStringLiteral("Last-Modified"))};
}

void KeptMediaHead::keep(KeptMediaHead head)
{
    const std::lock_guard lock(shelfMutex);
    shelf = std::move(head);
}

std::optional<KeptMediaHead> KeptMediaHead::take(const WebUrl &url, const HeaderMap &headers)
{
    const std::lock_guard lock(shelfMutex);
    // A mismatch leaves the shelf as it is, so the head still waits for its own request.
    if (!shelf || shelf->url != url || shelf->headers != headers)
        return std::nullopt;
    // The exchange empties the shelf; a plain move would leave the optional engaged with a
    // moved-from head.
    return std::exchange(shelf, std::nullopt);
}

void KeptMediaHead::askForRest(HttpRequest &request) const
{
    // Offsets start at 0, so a head of 1000 bytes asks for "bytes=1000-", the first byte it lacks.
    request.setHeader(QStringLiteral("Range"), QStringLiteral("bytes=%1-").arg(bytes.size()));
    // A weak tag cannot vouch for a byte range.
    if (etag && !etag->startsWith(u"W/"))
        request.setHeader(QStringLiteral("If-Range"), *etag);
    else if (lastModified)
        request.setHeader(QStringLiteral("If-Range"), *lastModified);
}

bool KeptMediaHead::continuedBy(const HttpResponse &response) const
{
    // After a 1000-byte head of 5000, only "bytes 1000-4999/5000" fits. Validators compare as
    // optionals, so one that appears or vanishes between the answers also fails the match.
    const std::optional<ContentRange> range = contentRange(response);
    return range && range->first == bytes.size() && range->last + 1 == total && range->total == total &&
           response.url == answeredBy && response.header(QStringLiteral("ETag")) == etag &&
           response.header(QStringLiteral("Last-Modified")) == lastModified;
}

} // namespace stashwick
