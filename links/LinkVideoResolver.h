// Resolves a link on the device: picks the page resolver for the link's host and falls
// back to the next matching one when a resolver does not recognise the page.
#pragma once

#include "links/HostVideoResolving.h"

#include <QList>

namespace stashwick::LinkVideoResolver {

// Short-form video, Instagram, Threads, then the open-graph resolver, which takes any host.
const QList<const HostVideoResolving *> &resolvers();

// Whether some resolver would try the address; false for addresses that are not public.
bool supports(const WebUrl &url);

// Throws unsupportedLink for an address that is not public (before any fetch) and when
// every matching resolver answered unsupportedLink; any other error, cancellation
// included, comes back unchanged from the first resolver that raised it.
ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher, const CancellationToken &cancel);

// A post's details from its Instagram embed page, or else from the post's own page; nothing
// for other hosts (without fetching) and on any failure.
std::optional<LinkPostDetails> details(const WebUrl &url, const WebPageFetching &fetcher,
                                       const CancellationToken &cancel);

// A short-form service photo post; unsupportedLink for every other host, without fetching.
ResolvedLinkPhotos resolvePhotos(const WebUrl &url, const WebPageFetching &fetcher, const CancellationToken &cancel);

} // namespace stashwick::LinkVideoResolver
