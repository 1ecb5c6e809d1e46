// The contracts between page fetchers and page resolvers: a fetcher gets a page's HTML,
// final address and cookies; a resolver reads a post's video out of the pages it fetches.
#pragma once

#include "links/ResolvedMedia.h"
#include "platform/Cancellation.h"
#include "web/WebUrl.h"

namespace stashwick {

class WebPageFetching {
public:
    virtual ~WebPageFetching() = default;
    // Sends the given header fields with the request and refuses addresses that are not
    // public web addresses. Throws LinkVideoError, or CancelledError when cancelled.
    virtual FetchedWebPage fetch(const WebUrl &url, const HeaderMap &headers,
                                 const CancellationToken &cancel) const = 0;
};

class HostVideoResolving {
public:
    virtual ~HostVideoResolving() = default;
    // `host` is lowercased, in its percent-encoded form.
    virtual bool matches(const QString &host) const = 0;
    // LinkVideoError::unsupportedLink hands the link to the next resolver; any other error
    // means the page was recognised but could not be resolved.
    virtual ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher,
                                      const CancellationToken &cancel) const = 0;
};

} // namespace stashwick
