#include "net/HttpCookieJar.h"

#include "net/PublicSuffixList.h"
#include "net/SetCookie.h"

#include <algorithm>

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

QString bareDomain(const QString &domain)
{
    return domain.startsWith(u'.') ? domain.sliced(1) : domain;
}

// The rules a cookie's name prefix asks for: "__Secure-" only with Secure, "__Host-" only with
// Secure, on the host alone and for the whole site, so that a sibling or a plain http page
// cannot plant one. A cookie without a name is sent as its value alone, which would read as
// such a name: it may not start with either.
bool keepsPrefixRules(const SetCookie &set)
{
    if (set.name.isEmpty())
        return !set.value.startsWith(u"__Secure-", Qt::CaseInsensitive) &&
               !set.value.startsWith(u"__Host-", Qt::CaseInsensitive);
    if (set.name.startsWith(u"__Secure-", Qt::CaseInsensitive))
        return set.secure;
    if (set.name.startsWith(u"__Host-", Qt::CaseInsensitive))
        return set.secure && (!set.domain || set.domain->isEmpty()) && set.path && *set.path == u"/";
    return true;
}

bool isHttps(const WebUrl &url)
{
    return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
}

// A cookie of the same name, domain and path replaces the one kept.
bool isSameCookie(const HttpCookieJar::Cookie &kept, const HttpCookieJar::Cookie &cookie)
{
    return kept.name == cookie.name && kept.domain == cookie.domain && kept.path == cookie.path;
}

// The cookie as the "Cookie" header carries it: a cookie without a name as its value alone.
QString headerPair(const HttpCookieJar::Cookie &cookie)
{
    return cookie.name.isEmpty() ? cookie.value : cookie.name + u'=' + cookie.value;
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
    // A cookie replaced keeps its place, which is its creation time.
    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(),
                                   [&cookie](const Cookie &kept) { return isSameCookie(kept, cookie); });
    if (same != m_cookies.end()) {
        *same = cookie;
        return;
    }
    if (m_cookies.size() >= kMaxCookies)
        m_cookies.removeFirst();
    m_cookies.append(cookie);
}

void HttpCookieJar::remove(const Cookie &cookie)
{
    m_cookies.removeIf([&cookie](const Cookie &kept) { return isSameCookie(kept, cookie); });
}

std::optional<HttpCookieJar::Cookie> HttpCookieJar::scoped(const SetCookie &set, const WebUrl &url) const
{
    const QString host = url.lowercaseHost();
    Cookie cookie{host, false, set.path.value_or(defaultPath(url.path())), set.secure, 0, set.name, set.value};
    if (!set.domain || set.domain->isEmpty())
        return cookie;
    // The host must lie in the domain. A domain that anyone may register under is the host's
    // own name at most, and then the cookie stays with the host alone; so does every cookie
    // when there is no list to tell such domains from others.
    if (!domainMatches(host, *set.domain, true))
        return std::nullopt;
    if (!suffixes().hasList())
        return cookie;
    if (suffixes().isPublicSuffix(*set.domain))
        return *set.domain == host ? std::optional(cookie) : std::nullopt;
    cookie.domain = u'.' + *set.domain;
    cookie.includeSubdomains = true;
    return cookie;
}

bool HttpCookieJar::shadowsSecureCookie(const Cookie &cookie) const
{
    const QString domain = bareDomain(cookie.domain);
    return std::any_of(m_cookies.cbegin(), m_cookies.cend(), [&](const Cookie &kept) {
        const QString keptDomain = bareDomain(kept.domain);
        return kept.secure && kept.name == cookie.name &&
               (domainMatches(keptDomain, domain, true) || domainMatches(domain, keptDomain, true)) &&
               pathMatches(cookie.path, kept.path);
    });
}

void HttpCookieJar::takeFromResponse(const WebUrl &url, const QList<QString> &setCookieValues)
{
    if (!url.host())
        return;
    const qint64 now = m_clock();
    const bool secureOrigin = isHttps(url);
    for (const QString &field : setCookieValues) {
        const std::optional<SetCookie> set = SetCookie::parse(field);
        if (!set || (set->secure && !secureOrigin) || !keepsPrefixRules(*set))
            continue;
        std::optional<Cookie> cookie = scoped(*set, url);
        // A plain http answer, which anyone on the way may have written, never replaces, ends
        // or stands beside a secure cookie of that name.
        if (!cookie || (!secureOrigin && shadowsSecureCookie(*cookie)))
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

QList<const HttpCookieJar::Cookie *> HttpCookieJar::sentCookies(const WebUrl &url) const
{
    QList<const Cookie *> sent;
    if (!isHttps(url) || !url.host())
        return sent;
    const QString host = url.lowercaseHost();
    const qint64 now = m_clock();
    QList<const Cookie *> matching;
    for (const Cookie &cookie : m_cookies)
        if (domainMatches(host, cookie.domain, cookie.includeSubdomains) && pathMatches(url.path(), cookie.path) &&
            (cookie.expiry == 0 || cookie.expiry > now))
            matching << &cookie;
    // Longer paths first; of equal length, the cookie made first, as the list keeps them.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Cookie *a, const Cookie *b) { return a->path.size() > b->path.size(); });
    qsizetype headerBytes = 0;
    for (const Cookie *cookie : matching) {
        const qsizetype bytes = (sent.isEmpty() ? 0 : 2) + headerPair(*cookie).size();
        if (headerBytes + bytes > kMaxHeaderBytes)
            continue;
        headerBytes += bytes;
        sent << cookie;
    }
    return sent;
}

std::optional<QString> HttpCookieJar::cookieHeader(const WebUrl &url) const
{
    const QList<const Cookie *> sent = sentCookies(url);
    if (sent.isEmpty())
        return std::nullopt;
    QString header;
    for (const Cookie *cookie : sent) {
        if (!header.isEmpty())
            header += QStringLiteral("; ");
        header += headerPair(*cookie);
    }
    return header;
}

std::optional<QString> HttpCookieJar::sentValue(const WebUrl &url, const QString &name) const
{
    for (const Cookie *cookie : sentCookies(url))
        if (cookie->name == name)
            return cookie->value;
    return std::nullopt;
}

} // namespace stashwick
