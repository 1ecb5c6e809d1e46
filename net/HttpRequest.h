// One HTTP request as the bounded fetcher sends it. Header names compare without regard
// to letter case, as HTTP's do.
#pragma once

#include "web/WebUrl.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace stashwick {

struct HttpRequest {
    WebUrl url;
    QString method = QStringLiteral("GET");
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    // The per-request time-out in seconds (the bounded fetch also has an overall limit).
    double timeoutSeconds = 60;

    HttpRequest() = default;
    explicit HttpRequest(WebUrl address) : url(std::move(address)) {}

    std::optional<QString> header(const QString &name) const;
    // Replaces every field of that name with one field of this value.
    void setHeader(const QString &name, const QString &value);
    void removeHeader(const QString &name);
};

// The request to send for a redirect that PublicWebUrl::allows already passed, or for
// another address named beside the one whose fields it carries: cookies and credentials
// stay behind when the host changes or when the hop leaves https.
HttpRequest scrubbedRedirect(const HttpRequest &proposed, const std::optional<WebUrl> &previous);

} // namespace stashwick
