/*
 * Builds three lists from one source: the services' own domains come first, then a fixed set of
 * fixture names. The certificate names and the host list both start from that list, so a domain
 * added there reaches the certificate and the routes together.
 */
#include "tests/support/RoutedDomains.h"

#include "web/ServiceHosts.h"

namespace stashwick::test {

QStringList routedDomains()
{
    QStringList domains;
    // Nothing here removes duplicates, so a fixture name that is also a service domain would be
    // listed twice.
    for (const QStringView domain : ServiceHosts::kAllDomains)
        domains << domain.toString();
    // Example sites, and the media and link hosts that fixtures name but no resolver reads.
    domains << QStringLiteral("example.com") << QStringLiteral("example.net") << QStringLiteral("example.org")
            << QStringLiteral("media.example.com") << QStringLiteral("tiktok.example")
            << QStringLiteral("tiktokcdn.example") << QStringLiteral("tiktokcdn.com")
            << QStringLiteral("cdninstagram.com") << QStringLiteral("fbcdn.net") << QStringLiteral("x.com")
            << QStringLiteral("twimg.com");
    return domains;
}

QStringList routedCertificateNames()
{
    QStringList names;
    for (const QString &domain : routedDomains())
        names << QStringLiteral("DNS:") + domain << QStringLiteral("DNS:*.") + domain;
    return names;
}

QStringList routedHosts(const QStringList &labels)
{
    QStringList hosts;
    for (const QString &domain : routedDomains()) {
        hosts << domain;
        for (const QString &label : labels)
            hosts << label + u'.' + domain;
    }
    return hosts;
}

} // namespace stashwick::test
