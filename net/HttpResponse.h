// The head of an HTTP response as the exchange ended with it.
#pragma once

#include "web/WebUrl.h"

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <optional>

namespace stashwick {

struct HttpResponse {
    int statusCode = 0;
    WebUrl url; // the address that gave this response, after redirects
    QList<QPair<QString, QString>> headers;
    std::optional<std::int64_t> expectedLength; // the announced Content-Length, when any

    // The first field of that name, compared without regard to letter case.
    std::optional<QString> header(const QString &name) const;
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

} // namespace stashwick
