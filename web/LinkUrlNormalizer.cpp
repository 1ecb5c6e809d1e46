#include "web/LinkUrlNormalizer.h"

#include "web/Regex.h"

#include <QStringList>

namespace stashwick::LinkUrlNormalizer {
namespace {

// X's current web domain and its former one.
const QStringList kXDomains = {QStringLiteral("x.com"), QStringLiteral("twitter.com")};

bool isXHost(const QString &host)
{
    for (const QString &domain : kXDomains)
        if (host == domain || host.endsWith(u'.' + domain))
            return true;
    return false;
}

} // namespace

WebUrl normalize(const WebUrl &url)
{
    if (!url.host() || !isXHost(url.lowercaseHost()))
        return url;
    static const Regex statusPath(QStringLiteral("^.*/status/[0-9]+"));
    const auto match = statusPath.firstMatch(url.path());
    if (!match)
        return url;
    WebUrl rebuilt = url;
    rebuilt.setPath(match->groups.first());
    rebuilt.setQuery(std::nullopt);
    rebuilt.setFragment(std::nullopt);
    return WebUrl::parse(rebuilt.toString()).value_or(url);
}

} // namespace stashwick::LinkUrlNormalizer
