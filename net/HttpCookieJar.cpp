#include "net/HttpCookieJar.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QStringList>
#include <QUrl>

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

// Qt's cookie rules know the public suffixes: a page may not set a cookie for all of "co.uk".
class SuffixRule : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::validateCookie;
};

bool mayKeep(const QNetworkCookie &cookie, const WebUrl &url, const QUrl &address)
{
    const QString host = url.lowercaseHost();
    // Qt would also take a cookie for a subdomain of the host; the host must lie in the domain.
    if (!domainMatches(host, cookie.domain(), true))
        return false;
    if (cookie.isSecure() && !isHttps(url))
        return false;
    return SuffixRule().validateCookie(cookie, address);
}

} // namespace

HttpCookieJar::Cookie HttpCookieJar::from(const QNetworkCookie &cookie)
{
    const QString domain = cookie.domain().toLower();
    return {domain,
            domain.startsWith(u'.'),
            cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path(),
            cookie.isSecure(),
            cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch(),
            QString::fromUtf8(cookie.name()),
            QString::fromUtf8(cookie.value())};
}

void HttpCookieJar::add(const Cookie &cookie)
{
    remove(cookie);
    m_cookies.append(cookie);
}

void HttpCookieJar::remove(const Cookie &cookie)
{
    m_cookies.removeIf([&cookie](const Cookie &kept) {
        return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
    });
}

void HttpCookieJar::takeFromResponse(const WebUrl &url, const QList<QString> &setCookieValues)
{
    if (!url.host())
        return;
    const QUrl address(url.toString());
    const qint64 now = m_clock();
    for (const QString &field : setCookieValues)
        for (QNetworkCookie cookie : QNetworkCookie::parseCookies(field.toUtf8())) {
            cookie.normalize(address);
            if (!mayKeep(cookie, url, address))
                continue;
            const Cookie kept = from(cookie);
            // An expiry at the epoch itself, as "Max-Age=0" gives, is no session cookie.
            if (!cookie.isSessionCookie() && kept.expiry <= now)
                remove(kept);
            else
                add(kept);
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
