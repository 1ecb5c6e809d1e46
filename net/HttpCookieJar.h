// The cookies one fetch collects along its redirects, each with the domain it was set for,
// kept for that fetch only, and the "Cookie" header they give for an address.
#pragma once

#include "web/WebUrl.h"

#include <QByteArrayList>
#include <QString>
#include <optional>

namespace stashwick {

class HttpCookieJar {
public:
    struct Cookie {
        QString domain;
        bool includeSubdomains = false;
        QString path = QStringLiteral("/");
        bool secure = false;
        qint64 expiry = 0; // seconds since the epoch; 0 for a session cookie
        QString name;
        QString value;
    };

    // Cookies in libcurl's one-line form ("domain, subdomains flag, path, secure flag,
    // expiry, name, value", separated by tabs).
    const QByteArrayList &lines() const { return m_lines; }
    void replaceLines(QByteArrayList lines) { m_lines = std::move(lines); }
    void add(const Cookie &cookie);

    // The "Cookie" header value for the address: the unexpired cookies whose domain, path
    // and secure flag match it, or nothing when none does. Never any over plain http: a
    // page's cookies may leave the program only encrypted.
    std::optional<QString> cookieHeader(const WebUrl &url) const;

private:
    QByteArrayList m_lines;
};

} // namespace stashwick
