#include "net/HttpCookieJar.h"

#include "net/PublicSuffixList.h"
#include "net/SetCookie.h"

#include <QStringList>

namespace stashwick {
namespace {

bool domainMatches(const QString &host, QString domain, bool subdomains)
{
    if (domain.startsWith(u'.'))
        domain.remove(0, 1);
    domain = domain.toLower();
    if (host == domain)
        return true;
    return subdomains && host.endsWith(u'.' + domain);
}

bool pathMatches(const QString &requestPath, const QString &cookiePath)
{
    const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    if (cookiePath.isEmpty() || path == cookiePath)
        return true;
    if (!path.startsWith(cookiePath))
        return false;
    return cookiePath.endsWith(u'/') || path.at(cookiePath.size()) == u'/';
}

bool isHttps(const WebUrl &url)
{
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

// The folder of the address's path, where a cookie without a path of its own applies.
QString defaultPath(const QString &requestPath)
{
    const qsizetype lastSlash = requestPath.lastIndexOf(u'/');
    if (!requestPath.startsWith(u'/') || lastSlash == 0)
        return QStringLiteral("/");
    return requestPath.first(lastSlash);
}

} // namespace

const PublicSuffixList &HttpCookieJar::suffixes() const
{
    return m_suffixes ? *m_suffixes : PublicSuffixList::system();
}

void HttpCookieJar::add(const Cookie &cookie)
{
    remove(cookie);
    if (m_cookies.size() >= kMaxCookies)
        m_cookies.removeFirst();
    m_cookies.append(cookie);
}

void HttpCookieJar::remove(const Cookie &cookie)
{
    m_cookies.removeIf([&cookie](const Cookie &kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
}

std::optional<HttpCookieJar::Cookie> HttpCookieJar::scoped(const SetCookie &set, const WebUrl &url) const
{
    const QString host = url.lowercaseHost();
    Cookie cookie{host, false, set.path.value_or(defaultPath(url.path())), set.secure, 0, set.name, set.value};
    if (!set.domain || set.domain->isEmpty())
        return cookie;
    // The host must lie in the domain; a domain that anyone may register under is the host's
    // own name at most, and then the cookie stays with the host alone.
    if (!domainMatches(host, *set.domain, true))
        return std::nullopt;
    if (suffixes().isPublicSuffix(*set.domain))
        return *set.domain == host ? std::optional(cookie) : std::nullopt;
    cookie.domain = u'.' + *set.domain;
    cookie.includeSubdomains = true;
    return cookie;
}

void HttpCookieJar::takeFromResponse(const WebUrl &url, const QList<QString> &setCookieValues)
{
    if (!url.host())
        return;
    const qint64 now = m_clock();
    for (const QString &field : setCookieValues) {
        const std::optional<SetCookie> set = SetCookie::parse(field);
        if (!set || (set->secure && !isHttps(url)))
            continue;
        std::optional<Cookie> cookie = scoped(*set, url);
        if (!cookie)
            continue;
        const std::optional<qint64> expiry = set->expiry(now);
        if (expiry && *expiry <= now) {
            remove(*cookie);
        } else {
            cookie->expiry = expiry.value_or(0);
            add(*cookie);
        }
    }
}

std::optional<QString> HttpCookieJar::cookieHeader(const WebUrl &url) const
{
    if (!isHttps(url) || !url.host())
        return std::nullopt;
    const QString host = url.lowercaseHost();
    const qint64 now = m_clock();
    QStringList pairs;
    for (const Cookie &cookie : m_cookies) {
        if (!domainMatches(host, cookie.domain, cookie.includeSubdomains) || !pathMatches(url.path(), cookie.path) ||
            (cookie.expiry != 0 && cookie.expiry <= now))
            continue;
        pairs << cookie.name + u'=' + cookie.value;
    }
    if (pairs.isEmpty())
        return std::nullopt;
    return pairs.join(QStringLiteral("; "));
}

} // namespace stashwick
