// The client of the resolver service's story route: asks for one Instagram story item,
// checks the answer strictly against the link it asked about (exactly one matching item,
// "video/mp4" or "image/jpeg" with the file name "instagram_<id>.mp4" or ".jpg", a trusted
// media address) and returns it.
#pragma once

#include "net/HttpExchangeFunction.h"
#include "net/ResolvedLinkStory.h"
#include "platform/Cancellation.h"

#include <optional>

namespace stashwick {

class ServerStoryResolver {
public:
    static constexpr double kTimeoutSeconds = 90;
    static constexpr std::int64_t kMaxAnswerBytes = 65'536;

    // `serviceBase` is the service's base address setting; without it every call fails as
    // an unreachable service would (LinkVideoError::network), after the link check. Without
    // a transport it uses ServerAudioResolver::defaultTransport().
    explicit ServerStoryResolver(std::optional<WebUrl> serviceBase, HttpExchangeFunction transport = {});

    bool isAvailable() const { return m_endpoint.has_value(); }
    const std::optional<WebUrl> &endpoint() const { return m_endpoint; }

    // Throws LinkVideoError (unsupportedLink, before any request, for an address that is no
    // story item) or CancelledError.
    ResolvedLinkStory resolve(const WebUrl &url, const CancellationToken &cancel) const;

private:
    std::optional<WebUrl> m_endpoint;
    HttpExchangeFunction m_transport;
};

} // namespace stashwick
