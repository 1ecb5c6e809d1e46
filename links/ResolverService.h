// What the clients of the resolver service (the maker's outside HTTP service) share: its
// routes under a base address that is a setting with no default, the one request form all
// routes take, the bounded transport, and strict reads of its JSON answers.
#pragma once

#include "net/HttpExchangeFunction.h"
#include "net/HttpRequest.h"
#include "net/LinkVideoError.h"
#include "web/JsonReader.h"
#include "web/WebUrl.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace stashwick::ResolverService {

inline constexpr QStringView kLinkRoute = u"/v1/resolve";
inline constexpr QStringView kAudioRoute = u"/v1/instagram/audio/resolve";
inline constexpr QStringView kStoryRoute = u"/v1/instagram/stories/resolve";
// Where the service hands out media of its own.
inline constexpr QStringView kStreamPath = u"/v1/stream";

// The route's address under the base (the base's path, without a trailing "/", then the
// route). Nothing when no base is set: the service is then not there.
std::optional<WebUrl> endpoint(const std::optional<WebUrl> &base, QStringView route);

// POST of {"url": link} with JSON content and accept fields.
HttpRequest request(const WebUrl &endpoint, const WebUrl &link, double timeoutSeconds);

// One bounded read per exchange, without status validation and without cookies.
HttpExchangeFunction boundedTransport(std::int64_t maxBytes, double timeoutSeconds);

// What tells the strictly checked routes (audio, stories) apart; `resolveChecked` is the
// flow they share.
struct CheckedRoute {
    std::int64_t maxAnswerBytes;
    double timeoutSeconds;
    // The parseFailed reasons of a body over the cap and of an answer that does not check out.
    QString oversizedReason;
    QString invalidReason;
    // Error answers (status and code) that mean the item is gone or hidden, not that the
    // exchange failed.
    QList<QPair<int, QString>> unavailableAnswers;

    LinkVideoError invalid() const { return LinkVideoError::parseFailed(invalidReason); }
};

// The body of a 2xx answer to the request for `link`. Without an endpoint the service is not
// there (network); a body over the transport's cap is parseFailed(`oversizedReason`), every
// other transport failure network, and a cancellation that arrived while the transport
// returned is honoured after it. An answer outside 2xx is videoUnavailable for the route's
// unavailable answers, unsupportedLink for 400 "instagram.invalid_link", and its status
// otherwise; a 2xx body over the route's cap is invalid.
QByteArray checkedAnswer(const CheckedRoute &route, const std::optional<WebUrl> &endpoint,
                         const HttpExchangeFunction &transport, const WebUrl &link, const CancellationToken &cancel);

// The body as a JSON object read strictly, with the answers' 64-bit whole numbers; a body
// that is no JSON object throws JsonDecodeError.
JsonReader readAnswer(const QByteArray &body);

// The route's flow: `decode` reads the checked answer's body; an answer it finds without the
// route's form (JsonDecodeError) is the route's invalid answer.
template <typename Decode>
auto resolveChecked(const CheckedRoute &route, const std::optional<WebUrl> &endpoint,
                    const HttpExchangeFunction &transport, const WebUrl &link, const CancellationToken &cancel,
                    Decode decode)
{
    const QByteArray body = checkedAnswer(route, endpoint, transport, link, cancel);
    try {
        return decode(body);
    } catch (const JsonDecodeError &) {
        throw route.invalid();
    }
}

} // namespace stashwick::ResolverService
