// Resolves an Instagram reel or post through the photo service's public web query, as its
// logged-out web page does: the reel page gives a page token and cookies, one query the media.
// The reply may hold the media as an app item (xig_polaris_media) or, as real replies do
// today, as a web-graph node (xdt_shortcode_media).
#pragma once

#include "net/HttpExchangeFunction.h"
#include "net/ResolvedMedia.h"

namespace stashwick {

class InstagramGraphResolver {
public:
    // Without a transport, the resolver makes bounded HTTP reads of its own.
    explicit InstagramGraphResolver(HttpExchangeFunction transport = {});

    // Throws LinkVideoError, or CancelledError when a transport call was cancelled.
    ResolvedLinkVideo resolve(const WebUrl &url, const CancellationToken &cancel) const;

    // The decimal media id of a shortcode (URL-safe base64 digits); nothing on overflow.
    static std::optional<QString> mediaID(const QString &shortcode);

    // A bounded read of at most 5,000,000 bytes in 30 seconds with its own cookies. Answers
    // of any status come back: the resolver judges them.
    static HttpReply defaultTransport(const HttpRequest &request, const CancellationToken &cancel);

private:
    HttpExchangeFunction m_transport;
};

} // namespace stashwick
