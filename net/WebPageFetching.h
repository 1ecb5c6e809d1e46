// The contract of a page fetcher: it gets a page's HTML, final address and cookies for the
// page resolvers that read a post's video out of the pages.
#pragma once

#include "net/ResolvedMedia.h"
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

} // namespace stashwick
