// One "Set-Cookie" field value as a server sent it, read the way browsers read it (RFC 6265bis):
// the name and value, then the attributes the jar acts on. Each character of the text is one
// byte of the field (read as Latin-1), so that a cookie goes back exactly as it came. The text
// comes straight from the server, so reading it takes time linear in its length and never throws.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace stashwick {

struct SetCookie {
    QString name; // empty for a cookie sent as its value alone ("=value", or "value" with no "=")
    QString value;
    // The "Domain" attribute, lowercase, in its ASCII (punycode) form and without a leading dot;
    // empty ("Domain=.") leaves the cookie to the host as much as no attribute does. A name that
    // has no ASCII form stays as written, and then matches no host.
    std::optional<QString> domain;
    // The "Path" attribute when it starts with "/"; else the jar takes the address's own folder.
    std::optional<QString> path;
    bool secure = false;
    // "Expires", in seconds since the epoch.
    std::optional<qint64> expires;
    // "Max-Age", in seconds; zero or less ends the cookie at once.
    std::optional<qint64> maxAge;

    // At most this many bytes of name and value together; a longer cookie is ignored whole.
    static constexpr qsizetype kMaxNameAndValueBytes = 4096;
    // At most this many bytes of an attribute's value; a longer attribute is passed over, and
    // the cookie kept without it.
    static constexpr qsizetype kMaxAttributeValueBytes = 1024;

    // The cookie, or nothing when the field sets none: an empty name and value, a name or
    // value holding a control character, which no header may carry back, or a name and value
    // longer than kMaxNameAndValueBytes. A first part without "=" is a value without a name.
    // An attribute that is unknown, longer than kMaxAttributeValueBytes or whose value cannot
    // be read is passed over; of one given twice, the last readable one counts. "HttpOnly"
    // matters only to scripts, which never see this jar.
    static std::optional<SetCookie> parse(QStringView field);

    // When the cookie ends, in seconds since the epoch: "Max-Age" counted from `now` wins over
    // "Expires"; nothing for a cookie that ends with the session.
    std::optional<qint64> expiry(qint64 now) const;
};

} // namespace stashwick
