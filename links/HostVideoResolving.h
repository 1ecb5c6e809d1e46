// The contract of a page resolver: it reads a post's video out of the pages it fetches
// through a page fetcher.
#pragma once

#include "net/ResolvedMedia.h"
#include "net/WebPageFetching.h"
#include "platform/Cancellation.h"
#include "web/WebUrl.h"

#include <QString>

namespace stashwick {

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
