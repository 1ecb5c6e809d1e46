// The cookies one fetch collects along its redirects, kept for that fetch only, and the
// "Cookie" header they give for an address.
#pragma once

#include "links/WebUrl.h"

#include <QByteArrayList>
#include <QString>
#include <optional>

namespace stashwick {

class HttpCookieJar {
public:
    // Cookies in libcurl's one-line form ("domain, subdomains flag, path, secure flag,
    // expiry, name, value", separated by tabs).
    const QByteArrayList &lines() const { return m_lines; }
    void replaceLines(QByteArrayList lines) { m_lines = std::move(lines); }

    // The "Cookie" header value for the address: the unexpired cookies whose domain, path
    // and secure flag match it, or nothing when none does.
    std::optional<QString> cookieHeader(const WebUrl &url) const;

private:
    QByteArrayList m_lines;
};

} // namespace stashwick
