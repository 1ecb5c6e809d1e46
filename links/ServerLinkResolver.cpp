/*
 * Sends a post's address to the service and turns the JSON answer into a video or a photo set. An
 * answer passes through decodeReply, which only reads and type-checks fields, and then through
 * post, which picks the result or the error by the answer's status; video and pickerPost build the
 * results. resolvePost runs this path, and resolve narrows its result to a single video. The calls
 * share nothing but the endpoint and the transport set at construction. Failures leave as
 * LinkVideoError, so JsonDecodeError has to stay inside the decoding step.
 */
#include "links/ServerLinkResolver.h"

#include "links/PageScraping.h"
#include "links/ResolverService.h"
#include "net/LinkVideoError.h"
#include "net/MediaSniffer.h"
#include "web/ServiceHosts.h"

#include <QFileInfo>
#include <algorithm>

namespace stashwick {
namespace {

// One offered quality as it arrived. Each field may be missing here, because decoding keeps
// incomplete entries and qualities() later decides which of them are usable.
struct Quality {
    std::optional<std::int64_t> quality;
    std::optional<std::int64_t> bytes;
    std::optional<QString> url;
};

struct Meta {
    std::optional<QString> code, sourceID, creator, caption, poster, audio;
    std::optional<std::int64_t> likes, comments, views, width, height;
    std::optional<QList<Quality>> qualities;
};

struct PickerItem {
    std::optional<QString> type;
    std::optional<QString> url;
};

// The decoded answer before any judgement. Only the status is mandatory; which of the other fields
// matter depends on it, and post() checks for those it needs.
struct Reply {
    QString status;
    std::optional<QString> url, filename, audio;
    std::optional<JsonReader> error;
    std::optional<QList<PickerItem>> picker;
    std::optional<Meta> meta;
};

Meta decodeMeta(const JsonReader &object)
{
    Meta meta;
    meta.code = object.optionalString(QStringLiteral("code"));
    meta.sourceID = object.optionalString(QStringLiteral("sourceID"));
    meta.creator = object.optionalString(QStringLiteral("creator"));
    meta.caption = object.optionalString(QStringLiteral("caption"));
    meta.poster = object.optionalString(QStringLiteral("poster"));
    meta.audio = object.optionalString(QStringLiteral("audio"));
    meta.likes = object.optionalInteger(QStringLiteral("likes"));
    meta.comments = object.optionalInteger(QStringLiteral("comments"));
    meta.views = object.optionalInteger(QStringLiteral("views"));
    meta.width = object.optionalInteger(QStringLiteral("width"));
    meta.height = object.optionalInteger(QStringLiteral("height"));
    if (const auto entries = object.optionalObjects(QStringLiteral("qualities"))) {
        // The list must exist before the loop appends through it. An empty array therefore gives
        // an empty list and a missing one gives no list, which qualities() treats alike.
        meta.qualities.emplace();
        for (const JsonReader &entry : *entries)
            meta.qualities->append({entry.optionalInteger(QStringLiteral("quality")),
                                    entry.optionalInteger(QStringLiteral("bytes")),
                                    entry.optionalString(QStringLiteral("url"))});
    }
    return meta;
}

Reply decodeReply(const QByteArray &body)
{
    const JsonReader object = ResolverService::readAnswer(body);
    Reply reply;
    reply.status = object.string(QStringLiteral("status"));
    reply.url = object.optionalString(QStringLiteral("url"));
    reply.filename = object.optionalString(QStringLiteral("filename"));
    reply.audio = object.optionalString(QStringLiteral("audio"));
    reply.error = object.optionalObject(QStringLiteral("error"));
    // The check has to happen here, within the try block of resolvePost, so that a mistyped code
    // counts as an undecodable answer. post() reads the code again outside that block, where a
    // decode error would escape to the caller.
    if (reply.error)
        reply.error->optionalString(QStringLiteral("code")); // checks its type
    if (const auto items = object.optionalObjects(QStringLiteral("picker"))) {
        reply.picker.emplace();
        for (const JsonReader &item : *items)
            reply.picker->append(
                {item.optionalString(QStringLiteral("type")), item.optionalString(QStringLiteral("url"))});
    }
    if (const auto meta = object.optionalObject(QStringLiteral("meta")))
        reply.meta = decodeMeta(*meta);
    return reply;
}

bool isHttps(const WebUrl &url)
{
    return url.scheme().toLower() == u"https";
}

// Missing text, text that does not parse and any scheme other than https all give nullopt, so
// callers can treat an unusable address just like an absent one.
std::optional<WebUrl> httpsUrl(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto url = WebUrl::parse(*text);
    return url && isHttps(*url) ? url : std::nullopt;
}

std::optional<WebUrl> reelUrl(const QString &code)
{
    return WebUrl::parse(QStringLiteral("https://") + ServiceHosts::kInstagramWww.toString() +
                         QStringLiteral("/reel/") + code + u'/');
}

// Makes readable words from a file name: "my-first__clip.mp4" loses its extension, its dashes and
// underscores become spaces, and the result is "my first clip".
std::optional<QString> captionFromFilename(const QString &filename)
{
    QString stem = filename;
    const qsizetype slash = stem.lastIndexOf(u'/');
    const qsizetype dot = stem.lastIndexOf(u'.');
    // The dot must stand after at least one character of the last path part. In "a.mp4" the dot is
    // at 1 and the slash at -1, so 1 > 0 cuts the extension; in ".mp4" the dot is at 0 and the
    // name stays whole.
    if (dot > slash + 1)
        stem.truncate(dot);
    stem.replace(u'-', u' ').replace(u'_', u' ');
    // Splitting without empty parts collapses runs of spaces and trims both ends. A name of
    // separators only, such as "---.mp4", leaves nothing and so gives no caption.
    const QString caption = stem.split(u' ', Qt::SkipEmptyParts).join(u' ');
    return caption.isEmpty() ? std::nullopt : std::optional(caption);
}

// Reduces the raw entries to a list with strictly falling quality and one https address for each
// value. A missing list gives an empty one.
QList<LinkVideoQuality> qualities(const std::optional<QList<Quality>> &entries)
{
    QList<LinkVideoQuality> kept;
    for (const Quality &entry : entries.value_or(QList<Quality>())) {
        const auto url = entry.url ? WebUrl::parse(*entry.url) : std::nullopt;
        if (!entry.quality || *entry.quality < 1 || !url || !isHttps(*url))
            continue;
        // A size of zero or less is treated as unknown; the entry itself stays usable without it.
        const auto bytes = entry.bytes && *entry.bytes > 0 ? entry.bytes : std::nullopt;
        kept.append({*entry.quality, bytes, *url});
    }
    // The sort must be stable: entries of equal quality keep the service's order, so the loop
    // below, which compares only with the last one kept, retains the one listed first. For 720
    // (A), 1080, 720 (B) the result is 1080, 720 (A).
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.quality > b.quality; });
    QList<LinkVideoQuality> unique;
    for (const LinkVideoQuality &quality : kept)
        if (unique.isEmpty() || unique.last().quality != quality.quality)
            unique.append(quality);
    return unique;
}

std::optional<LinkPostStats> stats(const std::optional<Meta> &meta)
{
    if (!meta)
        return std::nullopt;
    return LinkPostStats::ifAnyCount({.likes = meta->likes, .comments = meta->comments, .views = meta->views});
}

// Sorts the service's codes by prefix: link and service errors mean the link is not supported,
// content errors that the video is unavailable. Any other code becomes a parse failure that
// carries the code itself.
LinkVideoError errorForCode(const QString &code)
{
    if (code.startsWith(u"error.api.link.") || code.startsWith(u"error.api.service."))
        return LinkVideoError::unsupportedLink();
    if (code.startsWith(u"error.api.content."))
        return LinkVideoError::videoUnavailable();
    return LinkVideoError::parseFailed(code);
}

ResolvedLinkVideo video(const WebUrl &mediaURL, const std::optional<QString> &filename, const std::optional<Meta> &meta)
{
    std::optional<WebUrl> poster;
    if (meta && meta->poster)
        if (const auto url = WebUrl::parse(*meta->poster); url && url->scheme() == u"https")
            poster = url;
    // The caption in the metadata wins whenever it is present; the file name is only a substitute
    // and may give no caption either.
    const std::optional<QString> caption =
        meta && meta->caption ? meta->caption : (filename ? captionFromFilename(*filename) : std::nullopt);
    return ResolvedLinkVideo{
        .mediaURL = mediaURL,
        // The service hands out addresses that need no header fields of ours.
        .httpHeaders = {},
        .suggestedFilename = safeVideoFilename(filename.value_or(QString())),
        .contentType = QString::fromLatin1(MediaSniffer::kMpeg4Movie),
        .posterURL = poster,
        .pixelWidth = meta ? meta->width : std::nullopt,
        .pixelHeight = meta ? meta->height : std::nullopt,
        .sourceID = meta ? meta->sourceID : std::nullopt,
        .canonicalURL = meta && meta->code ? reelUrl(*meta->code) : std::nullopt,
        .creator = meta ? meta->creator : std::nullopt,
        .caption = caption,
        .stats = stats(meta),
        .audioURL = meta ? httpsUrl(meta->audio) : std::nullopt,
        .qualities = qualities(meta ? meta->qualities : std::nullopt),
    };
}

// Gives a photo set only if every item is a photo or video with an https address. Otherwise it
// falls back to the first video alone, and without a usable one the link is unsupported, as it is
// for an empty picker.
ResolvedLinkPost pickerPost(const Reply &reply)
{
    const QList<PickerItem> items = reply.picker.value_or(QList<PickerItem>());
    QList<WebUrl> addresses;
    QSet<std::int64_t> videoIndices;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PickerItem &item = items[i];
        // The index counts positions in the answer, while addresses skips unusable items. The two
        // agree only when nothing was skipped, which the size comparison below ensures before the
        // indices are used.
        if (item.type == u"video")
            videoIndices.insert(i);
        if (item.type != u"photo" && item.type != u"video")
            continue;
        if (const auto url = httpsUrl(item.url))
            addresses.append(*url);
    }
    const bool singleVideo = items.size() == 1 && items.first().type == u"video";
    // For photo, video, photo with good addresses the sizes are 3 and 3, and the set gets the
    // video index 1. If the first photo has no usable address they are 2 and 3, and the video
    // alone is returned. A lone video is also returned as a video, not as a set of one.
    if (!addresses.isEmpty() && addresses.size() == items.size() && !singleVideo) {
        const std::optional<Meta> &meta = reply.meta;
        // The sound of a set comes from the answer's own audio field, whereas video() takes it
        // from the metadata.
        return ResolvedLinkPhotos(addresses, {}, meta ? meta->sourceID : std::nullopt, std::nullopt,
                                  meta ? meta->creator : std::nullopt, meta ? meta->caption : std::nullopt, stats(meta),
                                  httpsUrl(reply.audio), videoIndices);
    }
    const auto firstVideo =
        std::find_if(items.begin(), items.end(), [](const auto &item) { return item.type == u"video"; });
    // Only the first video is tried: if its address is unusable, later videos are not considered.
    const auto url = firstVideo == items.end() ? std::nullopt : httpsUrl(firstVideo->url);
    if (!url)
        throw LinkVideoError::unsupportedLink();
    return video(*url, reply.filename, reply.meta);
}

ResolvedLinkPost post(const Reply &reply)
{
    if (reply.status == u"redirect" || reply.status == u"tunnel") {
        const auto url = reply.url ? WebUrl::parse(*reply.url) : std::nullopt;
        if (!url)
            throw LinkVideoError::parseFailed(QStringLiteral("resolver reply missing url"));
        return video(*url, reply.filename, reply.meta);
    }
    if (reply.status == u"picker")
        return pickerPost(reply);
    if (reply.status == u"error") {
        // An error without a code gets one that matches no prefix in errorForCode and so ends as a
        // parse failure.
        const auto code = reply.error ? reply.error->optionalString(QStringLiteral("code")) : std::nullopt;
        throw errorForCode(code.value_or(QStringLiteral("error.unknown")));
    }
    throw LinkVideoError::unsupportedLink();
}

} // namespace

ServerLinkResolver::ServerLinkResolver(std::optional<WebUrl> serviceBase, HttpExchangeFunction transport)
    : m_endpoint(ResolverService::endpoint(serviceBase, ResolverService::kLinkRoute)),
      m_transport(transport ? std::move(transport) : defaultTransport())
{
}

HttpExchangeFunction ServerLinkResolver::defaultTransport()
{
    return ResolverService::boundedTransport(kMaxAnswerBytes, kTimeoutSeconds);
}

ResolvedLinkPost ServerLinkResolver::resolvePost(const WebUrl &url, const CancellationToken &cancel) const
{
    if (!m_endpoint)
        throw LinkVideoError::network();
    const HttpReply answer = exchange(m_transport, ResolverService::request(*m_endpoint, url, kTimeoutSeconds), cancel);
    Reply reply;
    // The body is decoded before the status code is looked at, because a failed request can still
    // carry the service's own error. A 400 with a readable error object gets its meaning from
    // errorForCode; a 502 with an HTML body becomes httpStatus(502), and a 200 with the same body
    // a parse failure.
    try {
        reply = decodeReply(answer.body);
    } catch (const JsonDecodeError &) {
        if (answer.statusCode >= 200 && answer.statusCode <= 299)
            throw LinkVideoError::parseFailed(QStringLiteral("undecodable resolver reply"));
        throw LinkVideoError::httpStatus(answer.statusCode);
    }
    return post(reply);
}

ResolvedLinkVideo ServerLinkResolver::resolve(const WebUrl &url, const CancellationToken &cancel) const
{
    ResolvedLinkPost result = resolvePost(url, cancel);
    if (auto *video = std::get_if<ResolvedLinkVideo>(&result))
        return std::move(*video);
    const auto &photos = std::get<ResolvedLinkPhotos>(result);
    if (photos.videoIndices.isEmpty())
        throw LinkVideoError::unsupportedLink();
    // QSet has no defined order, so the first video of the post is the smallest index, not the
    // first element. The index is valid for imageURLs because pickerPost makes a set only with one
    // address per item.
    const std::int64_t first = *std::min_element(photos.videoIndices.begin(), photos.videoIndices.end());
    return ResolvedLinkVideo{
        .mediaURL = photos.imageURLs.at(qsizetype(first)),
        .httpHeaders = photos.httpHeaders,
        .suggestedFilename = safeVideoFilename(QString()),
        .contentType = QString::fromLatin1(MediaSniffer::kMpeg4Movie),
        .sourceID = photos.sourceID,
        .creator = photos.creator,
        .caption = photos.caption,
    };
}

} // namespace stashwick
