// Resolves a Threads post to its video: the post's canonical page, requested as a mobile
// browser would, carries the post's "video_versions" array whose first "https" entry is the
// video. When the page's data block shows the post itself, only that post is read.
#pragma once

#include "links/HostVideoResolving.h"
#include "net/HttpExchangeFunction.h"

#include <QStringList>

namespace stashwick {

class ThreadsResolver {
public:
    // Without a transport, the resolver makes bounded HTTP reads of its own.
    explicit ThreadsResolver(HttpExchangeFunction transport = {});

    static bool matches(const QString &host);
    ResolvedLinkVideo resolve(const WebUrl &url, const CancellationToken &cancel) const;

    static WebUrl canonicalURL(const WebUrl &url);
    static std::optional<QString> postID(const WebUrl &url);
    // Throws notAVideo when the post (or, without the data block, the page) has no versions
    // array, parseFailed without an "https" entry.
    static WebUrl videoURL(const QString &html);
    static std::optional<QString> videoVersions(const QString &html);
    static QStringList versionURLs(const QString &versions);

    // A bounded read of at most 5,000,000 bytes in 30 seconds; only 2xx answers pass.
    static HttpReply defaultTransport(const HttpRequest &request, const CancellationToken &cancel);

private:
    HttpExchangeFunction m_transport;
};

// The Threads resolver in the dispatcher's registry: its requests go through the page fetcher.
class ThreadsPageResolver : public HostVideoResolving {
public:
    bool matches(const QString &host) const override;
    ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher,
                              const CancellationToken &cancel) const override;

    // Status and size limits are the fetcher's; the reply is the page as a 200 answer.
    static HttpExchangeFunction transport(const WebPageFetching &fetcher);
};

} // namespace stashwick
