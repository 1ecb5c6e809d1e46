// The client of the resolver service's general route: sends a post's address and turns the
// answer into a video (with its offered qualities) or a photo set. It is the fallback for
// links the page resolvers on the device cannot handle.
#pragma once

#include "net/HttpExchangeFunction.h"
#include "net/ResolvedMedia.h"
#include "platform/Cancellation.h"

#include <optional>

namespace stashwick {

class ServerLinkResolver {
public:
    static constexpr double kTimeoutSeconds = 120;
    static constexpr std::int64_t kMaxAnswerBytes = 5'000'000;

    // `serviceBase` is the service's base address setting; without it the service is not
    // there and every call fails as an unreachable service would (LinkVideoError::network).
    // Without a transport the resolver uses defaultTransport().
    explicit ServerLinkResolver(std::optional<WebUrl> serviceBase, HttpExchangeFunction transport = {});

    bool isAvailable() const { return m_endpoint.has_value(); }
    const std::optional<WebUrl> &endpoint() const { return m_endpoint; }

    // Throws LinkVideoError or CancelledError.
    ResolvedLinkPost resolvePost(const WebUrl &url, const CancellationToken &cancel) const;
    // The video of a video answer, or the first video member of a photo set.
    ResolvedLinkVideo resolve(const WebUrl &url, const CancellationToken &cancel) const;

    // One bounded read of at most kMaxAnswerBytes within kTimeoutSeconds; every status comes
    // back with its body.
    static HttpExchangeFunction defaultTransport();

private:
    std::optional<WebUrl> m_endpoint;
    HttpExchangeFunction m_transport;
};

} // namespace stashwick
