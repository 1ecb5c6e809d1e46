/*
 * Scans a response's fields in order; an absent field gives nullopt, an empty one an empty string.
 */
#include "net/HttpResponse.h"

namespace stashwick {

std::optional<QString> HttpResponse::header(const QString &name) const
{
    for (const auto &[field, value] : headers)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace stashwick
