// Resolves a Threads post to its video: the post's canonical page, requested as a mobile
// browser would, carries the post's "video_versions" array whose first "https" entry is the
// video. When the page's data block shows the post itself, only that post is read.
#pragma once

#include "links/HostVideoResolving.h"

namespace stashwick {

class ThreadsResolver : public HostVideoResolving {
public:
    bool matches(const QString &host) const override;
    // Errors of the page's fetch come back unchanged.
    ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher,
                              const CancellationToken &cancel) const override;

    static WebUrl canonicalURL(const WebUrl &url);
    static std::optional<QString> postID(const WebUrl &url);
    // Throws notAVideo when the post (or, without the data block, the page) has no versions
    // array, parseFailed without an "https" entry, addressTooLong when the first "https" entry
    // is too long to fetch.
    static WebUrl videoURL(const QString &html);
};

} // namespace stashwick
