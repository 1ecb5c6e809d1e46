// The cookies one fetch collects along its redirects, each with the domain it was set for,
// kept for that fetch only, and the "Cookie" header they give for an address. It is the only
// source of the cookies an exchange sends.
#pragma once

#include "web/WebUrl.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace stashwick {

class PublicSuffixList;
struct SetCookie;

class HttpCookieJar {
public:
    struct Cookie {
        QString domain; // lowercase; a leading "." when the cookie was set for a domain
        bool includeSubdomains = false;
        QString path = QStringLiteral("/");
        bool secure = false;
        qint64 expiry = 0; // seconds since the epoch; 0 for a session cookie
        QString name;      // name and value: each character one byte, as the server sent them
        QString value;

        friend bool operator==(const Cookie &, const Cookie &) = default;
    };

    // The time in seconds since the epoch, the jar's only clock.
    using Clock = std::function<qint64()>;

    // Cookies expire and "Max-Age" counts by the system's clock, or by `clock` in tests; the
    // public suffixes are the system's, or `suffixes` (which outlives the jar) in tests.
    HttpCookieJar() = default;
    explicit HttpCookieJar(Clock clock) : m_clock(std::move(clock)) {}
    HttpCookieJar(Clock clock, const PublicSuffixList &suffixes) : m_clock(std::move(clock)), m_suffixes(&suffixes) {}

    // In the order they were first set: a cookie replaced keeps its place.
    const QList<Cookie> &cookies() const { return m_cookies; }
    bool isEmpty() const { return m_cookies.isEmpty(); }
    // At most this many cookies are kept, the oldest going first: the number every user agent
    // should hold (RFC 6265), bounding what a server's flood of fields can make the jar hold
    // and the time each added cookie takes.
    static constexpr qsizetype kMaxCookies = 3000;

    // The longest "Cookie" header the jar gives: servers refuse longer header fields (most stop
    // at 8 or 16 KiB), and it bounds what a flood of large cookies can make each request carry.
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

    // Adds the cookie, replacing one of the same name, domain and path, whose creation time
    // it keeps.
    void add(const Cookie &cookie);

    // Takes the "Set-Cookie" field values of a response from `url` (each character one byte of
    // the field, as read), as RFC 6265bis has a browser take them. A cookie for a domain that
    // the host is not in is dropped, as is one for a public suffix (a host that is itself one
    // keeps it for its own name only); without a public suffix list every cookie stays with the
    // host that set it. Over plain http a secure cookie is dropped, and so is any cookie that
    // would replace, remove or shadow a secure one of its name. A "__Secure-" or "__Host-" name
    // without what its prefix asks for is dropped. An expired cookie removes the one it names.
    void takeFromResponse(const WebUrl &url, const QList<QString> &setCookieValues);

    // The "Cookie" header value for the address: the unexpired cookies whose domain, path
    // and secure flag match it, those with longer paths first and then the earlier made, as
    // many as fit in kMaxHeaderBytes, or nothing when none does.
    // Never any over plain http: a page's cookies may leave the program only encrypted.
    std::optional<QString> cookieHeader(const WebUrl &url) const;
    // The value of the first cookie of that name in cookieHeader(url), or nothing.
    std::optional<QString> sentValue(const WebUrl &url, const QString &name) const;

private:
    // The cookies cookieHeader(url) carries, in its order.
    QList<const Cookie *> sentCookies(const WebUrl &url) const;
    // The cookie as kept for the address that set it: its host, or the domain it names with
    // every host under it, and its path; nothing when that host may not set it for the domain.
    std::optional<Cookie> scoped(const SetCookie &set, const WebUrl &url) const;
    // Whether a secure cookie of the same name is kept for a domain and path that this one
    // overlaps.
    bool shadowsSecureCookie(const Cookie &cookie) const;
    // Removes the cookie of the same name, domain and path.
    void remove(const Cookie &cookie);
    // The list is opened only once a cookie names a domain.
    const PublicSuffixList &suffixes() const;

    Clock m_clock = &QDateTime::currentSecsSinceEpoch;
    const PublicSuffixList *m_suffixes = nullptr; // the system's when null
    QList<Cookie> m_cookies;
};

} // namespace stashwick
