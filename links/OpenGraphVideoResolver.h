// The fallback page resolver: any page whose video meta tags, video element or MP4 source
// element name a video, fetched and downloaded as a desktop browser would.
#pragma once

#include "links/HostVideoResolving.h"

namespace stashwick {

class OpenGraphVideoResolver : public HostVideoResolving {
public:
    static const HeaderMap &defaultHeaders();

    bool matches(const QString &host) const override;
    ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher,
                              const CancellationToken &cancel) const override;

    // The page's video address, resolved against its final address, or nothing; fails with
    // LinkVideoError::addressTooLong where the page names one too long to fetch.
    static std::optional<WebUrl> videoURL(const QString &html, const WebUrl &finalURL);
    // An absolute "http"/"https" address from an attribute's text, or nothing. An address
    // longer as sent than any address the program asks for fails with
    // LinkVideoError::addressTooLong; so does, at once, a text longer than that, which a page
    // may make megabytes long and which would be copied whole at each step of resolving it.
    static std::optional<WebUrl> cleanedMediaURL(QStringView raw, const WebUrl &base);
};

// The last path segment of an address without its extension: the stem of a file name.
QString fileStem(const WebUrl &url);

} // namespace stashwick
