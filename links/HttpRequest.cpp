/*
 * Looks up and edits a request's header list, matching field names without regard to case.
 */
#include "links/HttpRequest.h"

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
    // Removing first leaves a single field of this name; a replaced field moves to the end of the
    // list.
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QString &name)
{
    headers.removeIf([&](const auto &field) { return field.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace stashwick
