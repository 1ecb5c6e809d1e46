// What link resolution hands to the rest of the program: a resolved video, photo set or
// sound, the smaller records they carry, and a fetched page.
#pragma once

#include "net/HttpCookieJar.h"
#include "web/WebUrl.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <variant>

namespace stashwick {

using HeaderMap = QMap<QString, QString>;

struct LinkVideoQuality {
    std::int64_t quality = 0; // larger is better
    std::optional<std::int64_t> bytes;
    WebUrl url;
    friend bool operator==(const LinkVideoQuality &, const LinkVideoQuality &) = default;
};
inline size_t qHash(const LinkVideoQuality &q, size_t seed = 0)
{
    return qHashMulti(seed, q.quality, q.bytes.value_or(-1), q.bytes.has_value(), q.url);
}

// The best rendition whose quality is at most `limit`; the earliest among equals.
std::optional<LinkVideoQuality> best(const QList<LinkVideoQuality> &qualities, std::int64_t atMost);
// The rendition of the lowest quality; the earliest among equals.
std::optional<LinkVideoQuality> smallest(const QList<LinkVideoQuality> &qualities);

struct LinkSubtitle {
    WebUrl url;
    QString language;
    friend bool operator==(const LinkSubtitle &, const LinkSubtitle &) = default;
};

// Built with designated initialisers naming every count, known or not: the resolvers are
// compiled with missing initialisers as errors, so a new count is never silently left out.
struct LinkPostStats {
    std::optional<std::int64_t> likes;
    std::optional<std::int64_t> comments;
    std::optional<std::int64_t> views;
    friend bool operator==(const LinkPostStats &, const LinkPostStats &) = default;

    // The counts, or nothing when not one of them is known: a post shows no stats rather
    // than empty ones.
    static std::optional<LinkPostStats> ifAnyCount(const LinkPostStats &counts);
};

struct LinkPostDetails {
    std::optional<WebUrl> posterURL;
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::optional<LinkPostStats> stats;
    std::optional<double> duration;
    std::optional<std::int64_t> pixelWidth;
    std::optional<std::int64_t> pixelHeight;
    friend bool operator==(const LinkPostDetails &, const LinkPostDetails &) = default;
};

// Built with designated initialisers: most resolvers know only a few of its facts, so those
// after the first four start empty and may be left out; the first four may not.
struct ResolvedLinkVideo {
    WebUrl mediaURL;
    HeaderMap httpHeaders;
    QString suggestedFilename;
    QString contentType; // the media-type name the library file stores, e.g. "public.mpeg-4"
    std::optional<WebUrl> posterURL = {};
    std::optional<double> duration = {};
    std::optional<std::int64_t> pixelWidth = {};
    std::optional<std::int64_t> pixelHeight = {};
    std::optional<QString> sourceID = {};
    std::optional<WebUrl> canonicalURL = {};
    std::optional<QString> creator = {};
    std::optional<QString> caption = {};
    std::optional<LinkPostStats> stats = {};
    std::optional<LinkSubtitle> subtitle = {};
    std::optional<WebUrl> audioURL = {};    // only the resolver service fills it
    QList<LinkVideoQuality> qualities = {}; // only the resolver service lists them
};

struct ResolvedLinkPhotos {
    ResolvedLinkPhotos(QList<WebUrl> imageURLs, HeaderMap httpHeaders, std::optional<QString> sourceID,
                       std::optional<WebUrl> canonicalURL, std::optional<QString> creator,
                       std::optional<QString> caption, std::optional<LinkPostStats> stats,
                       std::optional<WebUrl> audioURL, QSet<std::int64_t> videoIndices)
        : imageURLs(std::move(imageURLs)), videoIndices(std::move(videoIndices)), audioURL(std::move(audioURL)),
          httpHeaders(std::move(httpHeaders)), sourceID(std::move(sourceID)), canonicalURL(std::move(canonicalURL)),
          creator(std::move(creator)), caption(std::move(caption)), stats(std::move(stats))
    {
    }

    QList<WebUrl> imageURLs;
    QSet<std::int64_t> videoIndices; // positions in imageURLs that hold a video
    std::optional<WebUrl> audioURL;
    HeaderMap httpHeaders;
    std::optional<QString> sourceID;
    std::optional<WebUrl> canonicalURL;
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::optional<LinkPostStats> stats;
};

struct ResolvedLinkAudio {
    WebUrl mediaURL;
    HeaderMap httpHeaders;
    QString sourceID;
    WebUrl canonicalURL;
    std::optional<QString> title;
    std::optional<QString> creator;
    std::optional<WebUrl> posterURL;
    std::optional<double> duration;

    // The display title of a sound from its title and artist.
    static std::optional<QString> displayTitle(const std::optional<QString> &title,
                                               const std::optional<QString> &artist);
};

using ResolvedLinkPost = std::variant<ResolvedLinkVideo, ResolvedLinkPhotos>;

struct FetchedWebPage {
    QString html;
    WebUrl finalURL;
    // The cookies the fetch collected, each with the domain it was set for: a request takes
    // only those of its own host.
    HttpCookieJar cookies;
};

} // namespace stashwick
