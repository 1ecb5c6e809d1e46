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

class QNetworkCookie;

namespace stashwick {

class HttpCookieJar {
public:
    struct Cookie {
        QString domain; // lowercase; a leading "." when the cookie was set for a domain
        bool includeSubdomains = false;
        QString path = QStringLiteral("/");
        bool secure = false;
        qint64 expiry = 0; // seconds since the epoch; 0 for a session cookie
        QString name;
        QString value;

        friend bool operator==(const Cookie &, const Cookie &) = default;
    };

    // The time in seconds since the epoch, the jar's only clock.
    using Clock = std::function<qint64()>;

    // Cookies expire by the system's clock, or by `clock` in tests. A "Max-Age" is counted
    // from the system's clock all the same: Qt's parser turns it into a date on reading.
    HttpCookieJar() = default;
    explicit HttpCookieJar(Clock clock) : m_clock(std::move(clock)) {}

    // A cookie as Qt's cookie rules read it, its domain and path set.
    static Cookie from(const QNetworkCookie &cookie);

    const QList<Cookie> &cookies() const { return m_cookies; }
    bool isEmpty() const { return m_cookies.isEmpty(); }
    // Adds the cookie, replacing one of the same name, domain and path.
    void add(const Cookie &cookie);

    // Takes the "Set-Cookie" field values of a response from `url`. A cookie for a domain
    // that the host is not in, or for a public suffix, is dropped; so is a secure cookie
    // over plain http. An expired one removes the cookie it names.
    void takeFromResponse(const WebUrl &url, const QList<QString> &setCookieValues);

    // The "Cookie" header value for the address: the unexpired cookies whose domain, path
    // and secure flag match it, or nothing when none does. Never any over plain http: a
    // page's cookies may leave the program only encrypted.
    std::optional<QString> cookieHeader(const WebUrl &url) const;

private:
    // Removes the cookie of the same name, domain and path.
    void remove(const Cookie &cookie);

    Clock m_clock = &QDateTime::currentSecsSinceEpoch;
    QList<Cookie> m_cookies;
};

} // namespace stashwick
