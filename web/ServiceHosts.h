// The host names of the outside services whose public pages the resolvers read, kept in
// one place so that every matcher, referer and canonical address agrees.
#pragma once

#include <QString>
#include <QStringView>

namespace stashwick::ServiceHosts {

// The short-form video service; its short-link hosts are subdomains.
inline constexpr QStringView kShortFormDomain = u"tiktok.com";
inline constexpr QStringView kShortFormWww = u"www.tiktok.com";
inline constexpr QStringView kShortFormShortLinkHosts[] = {u"vm.tiktok.com", u"vt.tiktok.com"};

inline constexpr QStringView kInstagramDomain = u"instagram.com";
inline constexpr QStringView kInstagramWww = u"www.instagram.com";
inline constexpr QStringView kInstagramMobile = u"m.instagram.com";

// Threads answers under two top-level names.
inline constexpr QStringView kThreadsDomains[] = {u"threads.net", u"threads.com"};

// Every domain above, each standing for itself and the names under it: the one list that a
// new site is added to, and that the tests route to their loopback servers.
inline constexpr QStringView kAllDomains[] = {kShortFormDomain, kInstagramDomain, kThreadsDomains[0],
                                              kThreadsDomains[1]};

// True for `domain` itself and for every name under it ("m.example.com" but not
// "badexample.com"). Compares as given: callers pass lowercased hosts.
inline bool isDomainOrSubdomain(QStringView host, QStringView domain)
{
    return host == domain ||
           (host.size() > domain.size() && host.endsWith(domain) && host[host.size() - domain.size() - 1] == u'.');
}

// "https://<host>/": the site root that serves as referer.
inline QString siteRoot(QStringView host)
{
    return QStringLiteral("https://") + host.toString() + u'/';
}

} // namespace stashwick::ServiceHosts
