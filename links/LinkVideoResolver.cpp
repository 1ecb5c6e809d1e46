/*
 * Sends a link to the resolvers that match its host, in a fixed order, until one gives a video.
 * Every entry point first passes the address through publicHost, so an address that is not public
 * is turned away before a resolver sees it. Details and photos skip the ordered search and go
 * straight to the one resolver that offers them.
 */
#include "links/LinkVideoResolver.h"

#include "links/InstagramReelResolver.h"
#include "links/OpenGraphVideoResolver.h"
#include "links/PageTags.h"
#include "links/ShortFormHostResolver.h"
#include "links/ThreadsResolver.h"
#include "net/LinkVideoError.h"
#include "web/PublicWebUrl.h"
#include "web/ServiceHosts.h"

namespace stashwick::LinkVideoResolver {
namespace {

const ShortFormHostResolver kShortForm;
const InstagramReelResolver kInstagram;
const ThreadsResolver kThreads;
const OpenGraphVideoResolver kOpenGraph;

// The lowercased host of a public address; nothing for any other address.
std::optional<QString> publicHost(const WebUrl &url)
{
    if (!PublicWebUrl::allows(url) || !url.host())
        return std::nullopt;
    return url.lowercaseHost();
}

} // namespace

const QList<const HostVideoResolving *> &resolvers()
{
    // The order is the order of trial. The open-graph resolver matches every host, so it has to
    // stay last: placed earlier, it would answer for pages that a more specific resolver reads
    // better. The list holds plain pointers to the constants above, which last as long as the
    // program.
    static const QList<const HostVideoResolving *> registry = {&kShortForm, &kInstagram, &kThreads, &kOpenGraph};
    return registry;
}

bool supports(const WebUrl &url)
{
    const auto host = publicHost(url);
    if (!host)
        return false;
    // Because the last resolver takes any host, every public address with a host ends up
    // supported.
    for (const HostVideoResolving *resolver : resolvers())
        if (resolver->matches(*host))
            return true;
    return false;
}

ResolvedLinkVideo resolve(const WebUrl &url, const WebPageFetching &fetcher, const CancellationToken &cancel)
{
    const auto host = publicHost(url);
    if (!host)
        throw LinkVideoError::unsupportedLink();
    // A page that a declining resolver read and the next one fetches again is read once.
    const PageTags::SharedReadings readings;
    for (const HostVideoResolving *resolver : resolvers()) {
        if (!resolver->matches(*host))
            continue;
        try {
            // The first video ends the search; only an unsupportedLink lets the loop go on, so a
            // cancelled or failed fetch is not repeated by the next resolver.
            return resolver->resolve(url, fetcher, cancel);
        } catch (const LinkVideoError &error) {
            // Not this resolver's page: the next matching one tries it.
            if (!error.is(LinkVideoError::Case::UnsupportedLink))
                throw;
        }
    }
    throw LinkVideoError::unsupportedLink();
}

std::optional<LinkPostDetails> details(const WebUrl &url, const WebPageFetching &fetcher,
                                       const CancellationToken &cancel)
{
    const auto host = publicHost(url);
    if (!host || !ServiceHosts::isDomainOrSubdomain(*host, ServiceHosts::kInstagramDomain))
        return std::nullopt;
    return kInstagram.details(url, fetcher, cancel);
}

ResolvedLinkPhotos resolvePhotos(const WebUrl &url, const WebPageFetching &fetcher, const CancellationToken &cancel)
{
    const auto host = publicHost(url);
    if (!host || !ServiceHosts::isDomainOrSubdomain(*host, ServiceHosts::kShortFormDomain))
        throw LinkVideoError::unsupportedLink();
    return kShortForm.resolvePhotos(url, fetcher, cancel);
}

} // namespace stashwick::LinkVideoResolver
