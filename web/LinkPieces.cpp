#include "web/LinkPieces.h"

#include "web/ServiceHosts.h"

#include <algorithm>

namespace stashwick {

bool PhotoService::isWebHost(const QString &lowercaseHost)
{
    return lowercaseHost == ServiceHosts::kInstagramDomain || lowercaseHost == ServiceHosts::kInstagramWww ||
           lowercaseHost == ServiceHosts::kInstagramMobile;
}

std::optional<QStringList> PhotoService::webPathPieces(const WebUrl &address)
{
    if (!hasPlainWebAuthority(address) || !address.host() || !isWebHost(address.lowercaseHost()))
        return std::nullopt;
    return pathPieces(address.decodedPath());
}

bool ShortFormService::isServiceHost(const QString &host)
{
    return ServiceHosts::isDomainOrSubdomain(host, ServiceHosts::kShortFormDomain);
}

bool ShortFormService::isShortLinkHost(const QString &lowercaseHost)
{
    return std::ranges::find(ServiceHosts::kShortFormShortLinkHosts, QStringView(lowercaseHost)) !=
           std::end(ServiceHosts::kShortFormShortLinkHosts);
}

QStringList pathPieces(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

bool containsNonDigit(QStringView text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return true;
    return false;
}

bool isNumericId(QStringView text)
{
    return !text.isEmpty() && text.size() <= 30 && !containsNonDigit(text);
}

bool hasPlainWebAuthority(const WebUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return false;
    if (url.user() || url.password())
        return false;
    return !url.port() || *url.port() == 443;
}

} // namespace stashwick
