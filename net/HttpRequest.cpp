/*
 * Looks up and edits a request's fields in a plain list, and uses the same editing to strip a
 * redirect's copy.
 */
#include "net/HttpRequest.h"

namespace stashwick {

std::optional<QString> HttpRequest::header(const QString &name) const
{
    for (const auto &[field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

void HttpRequest::setHeader(const QString &name, const QString &value)
{
    // Removing first keeps one field per name: setting "range" after "Range" leaves only the new
    // one, at the end.
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QString &name)
{
    headers.removeIf([&](const auto &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

HttpRequest scrubbedRedirect(const HttpRequest &proposed, const std::optional<WebUrl> &previous)
{
    HttpRequest copy = proposed;
    // No previous address, or one without a host, gives nullopt, which differs from any real host,
    // so the secrets go.
    const std::optional<QString> from =
        previous && previous->host() ? std::optional(previous->lowercaseHost()) : std::nullopt;
    const std::optional<QString> to = copy.url.host() ? std::optional(copy.url.lowercaseHost()) : std::nullopt;
    const auto isHttps = [](const WebUrl &url) { return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0; };
    // Https to http on one host has equal hosts, so only this flag strips it.
    const bool downgrade = previous && isHttps(*previous) && !isHttps(copy.url);
    if (from == to && !downgrade)
        return copy;
    copy.removeHeader(QStringLiteral("Cookie"));
    copy.removeHeader(QStringLiteral("Authorization"));
    return copy;
}

} // namespace stashwick
