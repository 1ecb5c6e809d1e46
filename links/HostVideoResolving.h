// The contract of a page resolver: it reads a post's video out of the pages it fetches
// through a page fetcher, and tells by the error it throws what should be tried next.
#pragma once

#include "net/ResolvedMedia.h"
#include "net/WebPageFetching.h"
#include "platform/Cancellation.h"
#include "web/WebUrl.h"

#include <QString>

namespace stashwick {

// What each LinkVideoError of resolve() leads to, so that a resolver throws the error that
// starts the right road (the dispatcher is LinkVideoResolver, the rest the save pipeline's
// inspection):
// - unsupportedLink: not this resolver's page; the dispatcher tries the next resolver that
//   matches the host, and when none is left the link is tried as a photo post, then at the
//   resolver service.
// - parseFailed: the page was recognised but read no video. The page is fetched again after
//   a pause, then once more through the web view, whose page has run its scripts; if that
//   fails too, the resolver service is asked.
// - notAVideo, httpStatus: the resolver service is asked, with no retry on the device.
// - soundPage: the link is a short-form sound; it is saved through the sound capture.
// - network, videoUnavailable and every other error end the save with that error, as does
//   cancellation. Errors of the page fetch may be passed on unchanged.
class HostVideoResolving {
public:
    virtual ~HostVideoResolving() = default;
    // `host` is lowercased, in its percent-encoded form.
    virtual bool matches(const QString &host) const = 0;
    virtual ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher,
                                      const CancellationToken &cancel) const = 0;
};

} // namespace stashwick
