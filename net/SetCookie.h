// One "Set-Cookie" field value as a server sent it, read the way browsers read it (RFC 6265):
// the name and value, then the attributes the jar acts on. The text comes straight from the
// server, so reading it takes time linear in its length and never throws.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace stashwick {

struct SetCookie {
    QString name;
    QString value;
    // The "Domain" attribute, lowercase and without a leading dot; empty ("Domain=.") leaves the
    // cookie to the host as much as no attribute does.
    std::optional<QString> domain;
    // The "Path" attribute when it starts with "/"; else the jar takes the address's own folder.
    std::optional<QString> path;
    bool secure = false;
    // "Expires", in seconds since the epoch.
    std::optional<qint64> expires;
    // "Max-Age", in seconds; zero or less ends the cookie at once.
    std::optional<qint64> maxAge;

    // The cookie, or nothing when the field sets none: no "=" in its first part, an empty name,
    // or a name or value holding a control character, which no header may carry back. An
    // attribute that is unknown or whose value cannot be read is passed over; of one given
    // twice, the last readable one counts. "HttpOnly" matters only to scripts, which never see
    // this jar.
    static std::optional<SetCookie> parse(QStringView field);

    // When the cookie ends, in seconds since the epoch: "Max-Age" counted from `now` wins over
    // "Expires"; nothing for a cookie that ends with the session.
    std::optional<qint64> expiry(qint64 now) const;
};

} // namespace stashwick
