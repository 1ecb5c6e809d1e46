// The client of the resolver service's audio route: asks for an Instagram audio page's
// sound, checks the answer strictly against the link it asked about, and returns the sound
// with its media address. Also the trusted-media test the story client shares.
#pragma once

#include "net/HttpExchangeFunction.h"
#include "net/ResolvedMedia.h"
#include "platform/Cancellation.h"

#include <optional>

namespace stashwick {

class ServerAudioResolver {
public:
    static constexpr double kTimeoutSeconds = 90;
    static constexpr std::int64_t kMaxAnswerBytes = 65'536;

    // `serviceBase` is the service's base address setting; without it every call fails as
    // an unreachable service would (LinkVideoError::network), after the link check.
    explicit ServerAudioResolver(std::optional<WebUrl> serviceBase, HttpExchangeFunction transport = {});

    bool isAvailable() const { return m_endpoint.has_value(); }
    const std::optional<WebUrl> &endpoint() const { return m_endpoint; }

    // Throws LinkVideoError (unsupportedLink, before any request, for an address that is no
    // audio page) or CancelledError.
    ResolvedLinkAudio resolve(const WebUrl &url, const CancellationToken &cancel) const;

    // One bounded read of at most kMaxAnswerBytes within kTimeoutSeconds, without cookies;
    // every status comes back with its body. The story client uses it too.
    static HttpExchangeFunction defaultTransport();

private:
    std::optional<WebUrl> m_endpoint;
    HttpExchangeFunction m_transport;
};

// Media from an answer is trusted only over "https" (as written) without credentials, on
// port 443, either on the service's own host under its stream path or on the photo
// service's media-delivery domains.
bool isTrustedMediaUrl(const WebUrl &media, const std::optional<WebUrl> &endpoint);

} // namespace stashwick
