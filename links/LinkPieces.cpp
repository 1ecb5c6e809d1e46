/*
 * Tells which of two services a web address belongs to and splits its path into pieces, working on
 * the text alone. The host checks compare case-sensitively, so they need a host that is already
 * lowercased.
 */
#include "links/LinkPieces.h"

namespace stashwick {

QString PhotoService::domain()
{
    return QStringLiteral("instagram.com");
}
QString PhotoService::wwwHost()
{
    return QStringLiteral("www.instagram.com");
}

bool PhotoService::isWebHost(const QString &lowercaseHost)
{
    return lowercaseHost == domain() || lowercaseHost == wwwHost() ||
           lowercaseHost == QStringLiteral("m.instagram.com");
}

QString ShortFormService::domain()
{
    return QStringLiteral("tiktok.com");
}
QString ShortFormService::wwwHost()
{
    return QStringLiteral("www.tiktok.com");
}

std::optional<QStringList> PhotoService::webPathPieces(const WebUrl &address)
{
    if (!hasPlainWebAuthority(address) || !address.host() || !isWebHost(address.lowercaseHost()))
        return std::nullopt;
    return pathPieces(address.decodedPath());
}

bool ShortFormService::isServiceHost(const QString &host)
{
    // The added dot keeps out hosts that merely end in the same letters: "m.tiktok.com" passes,
    // "nottiktok.com" does not.
    return host == domain() || host.endsWith(u'.' + domain());
}

bool ShortFormService::isShortLinkHost(const QString &lowercaseHost)
{
    return lowercaseHost == u"vm.tiktok.com" || lowercaseHost == u"vt.tiktok.com";
}

QStringList pathPieces(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

bool containsNonDigit(QStringView text)
{
    // Only ASCII digits count, so a digit of another script is a non-digit. Empty text gives
    // false, which is why isNumericId tests for it separately.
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
    // A port may be left out or be 443, whichever of the two schemes is used.
    return !url.port() || *url.port() == 443;
}

} // namespace stashwick
