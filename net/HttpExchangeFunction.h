// One HTTP exchange as a replaceable callable: the resolvers that build their own requests
// take one, so that tests and the page fetchers can stand in for the network.
#pragma once

#include "net/HttpRequest.h"
#include "platform/Cancellation.h"
#include "web/WebUrl.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace stashwick {

struct HttpReply {
    QByteArray body;
    WebUrl url; // the address that answered, after redirects
    int statusCode = 200;
    QList<QPair<QString, QString>> headers;
};

// Throws LinkVideoError or CancelledError; may be called from any thread.
using HttpExchangeFunction = std::function<HttpReply(const HttpRequest &, const CancellationToken &)>;

// Runs one exchange: cancellation and LinkVideoError pass unchanged, any other failure of
// the transport becomes LinkVideoError::network.
HttpReply exchange(const HttpExchangeFunction &transport, const HttpRequest &request, const CancellationToken &cancel);

} // namespace stashwick
