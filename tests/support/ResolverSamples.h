// One sample link for each page resolver the dispatcher registers, with where its pages are
// served and what its genuine page resolves to. The hostile-page tests and the resolvers
// benchmark read every resolver through this list, and a test fails while a registered
// resolver has no sample here, so a new site is checked against hostile pages by being
// registered and given its sample.
#pragma once

#include "links/LinkVideoResolver.h"
#include "web/WebUrl.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <ostream>

namespace stashwick {

struct ResolverSample {
    const char *name;
    const char *fixturePrefix; // the fixture pages of its site start with it ("" for any other page)
    QString link;
    QStringList pageAddresses; // where the link's pages are served
    const char *genuinePage;   // a fixture page it resolves
    QString media;             // what the genuine page resolves to
    // Resolvers that take the first block or tag of its kind need their genuine page first;
    // the others read on past a hostile part to find it.
    bool genuineFirst = false;
};

// Test parameters and failures name the sample by its resolver.
inline void PrintTo(const ResolverSample *sample, std::ostream *out)
{
    *out << sample->name;
}

// In the dispatcher's order; the open-graph sample, which takes any other page, is last.
const QList<ResolverSample> &resolverSamples();

// The sample's own resolver: the first registered one that takes its link's host.
inline const HostVideoResolving *registeredResolver(const ResolverSample &sample)
{
    const QString host = WebUrl::parse(sample.link)->lowercaseHost();
    for (const HostVideoResolving *resolver : LinkVideoResolver::resolvers())
        if (resolver->matches(host))
            return resolver;
    return nullptr;
}

} // namespace stashwick
