// Reads a short-form video service post (a video, or a photo set with its soundtrack) from
// the JSON document that the post's own page carries in a script element.
#pragma once

#include "links/HostVideoResolving.h"
#include "links/PageValue.h"

#include <QList>

namespace stashwick {

class ShortFormHostResolver : public HostVideoResolving {
public:
    struct ParsedVideoDetail {
        WebUrl mediaURL;
        QString id;
        std::optional<WebUrl> posterURL;
        std::optional<double> duration;
        std::optional<std::int64_t> width;
        std::optional<std::int64_t> height;
        std::optional<QString> creator;
        std::optional<QString> caption;
        std::optional<LinkPostStats> stats;
        std::optional<LinkSubtitle> subtitle;
        friend bool operator==(const ParsedVideoDetail &, const ParsedVideoDetail &) = default;
    };

    struct ParsedPhotoPost {
        QList<WebUrl> imageURLs;
        std::optional<WebUrl> audioURL;
        QString id;
        std::optional<QString> creator;
        std::optional<QString> caption;
        std::optional<LinkPostStats> stats;
        friend bool operator==(const ParsedPhotoPost &, const ParsedPhotoPost &) = default;
    };

    bool matches(const QString &host) const override;
    // A page that ends on a sound page fails with soundPage before it is parsed; one that
    // names its video at an address too long to fetch fails with addressTooLong.
    ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher,
                              const CancellationToken &cancel) const override;
    ResolvedLinkPhotos resolvePhotos(const WebUrl &url, const WebPageFetching &fetcher,
                                     const CancellationToken &cancel) const;

    static ParsedVideoDetail parseVideoDetail(const QString &html);
    static ParsedPhotoPost parsePhotoPost(const QString &html);
    // The counts of an item record: "statsV2" stands in only when "stats" is absent.
    static std::optional<LinkPostStats> stats(const PageValue &item);
    // The first automatic WebVTT captions of a video record with an "https" address.
    static std::optional<LinkSubtitle> subtitle(const PageValue &video);
};

} // namespace stashwick
