// Reads an Instagram post's video and details from its public embed page, or from the
// post's own page when the embed page shows neither. Where a page's own scrapes find
// nothing, the media record that logged-out post pages carry for their scripts is read.
#pragma once

#include "links/HostVideoResolving.h"

#include <QList>

namespace stashwick {

class InstagramReelResolver : public HostVideoResolving {
public:
    // The mobile-browser header fields that the short-form and Instagram page requests send.
    static HeaderMap mobileHeaders(const QString &referer);

    bool matches(const QString &host) const override;
    // Answers a video, unsupportedLink, or addressTooLong for a page that names its video at
    // an address too long to fetch; a page that fails to load only moves on to the next
    // candidate page.
    ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher,
                              const CancellationToken &cancel) const override;
    // Caption, counts, poster, size and creator from the first candidate page that shows
    // them; nothing when none does, and nothing once cancelled.
    std::optional<LinkPostDetails> details(const WebUrl &url, const WebPageFetching &fetcher,
                                           const CancellationToken &cancel) const;

    static std::optional<QString> shortcode(const WebUrl &url);
    // The embed page (when the link has a shortcode), then the link without query and fragment.
    static QList<WebUrl> pageURLs(const WebUrl &url);
    // What one page shows, as InstagramReelPage reads it.
    static std::optional<WebUrl> videoURL(const QString &html);
    static std::optional<LinkPostDetails> postDetails(const QString &html);
};

} // namespace stashwick
