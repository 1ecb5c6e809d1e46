/*
 * Runs one exchange with the resolver service and sorts its outcome into the app's link errors.
 * The route address and the link become a JSON POST, the transport performs it, and the status is
 * judged before the body is returned. Error bodies are read only for their code; decoding a good
 * body is left to the caller, through the same strict reader.
 */
#include "links/ResolverService.h"

#include "net/BoundedFetch.h"
#include "net/LinkVideoError.h"

#include <QJsonDocument>

namespace stashwick::ResolverService {
namespace {

HttpReply checkedExchange(const HttpExchangeFunction &transport, const HttpRequest &request,
                          const CancellationToken &cancel, const QString &oversizedReason)
{
    HttpReply answer;
    try {
        answer = stashwick::exchange(transport, request, cancel);
    } catch (const LinkVideoError &error) {
        if (error.is(LinkVideoError::Case::TooLarge))
            throw LinkVideoError::parseFailed(oversizedReason);
        throw LinkVideoError::network();
    }
    cancel.throwIfCancelled();
    return answer;
}

// The code of an error answer ({"error": {"code": ...}}), or nothing when the body has none.
std::optional<QString> errorCode(const QByteArray &body)
{
    try {
        return readAnswer(body).object(QStringLiteral("error")).string(QStringLiteral("code"));
    } catch (const JsonDecodeError &) {
        // An error body in another form, such as an HTML page, is normal here: the status alone
        // then decides.
        return std::nullopt;
    }
}

LinkVideoError errorAnswer(const CheckedRoute &route, const HttpReply &answer)
{
    const std::optional<QString> code = errorCode(answer.body);
    // The status and code must both match, and an absent code equals no listed one. With 404 and
    // "instagram.audio_not_found" listed, a 404 without that code stays an HTTP status error.
    for (const auto &[status, unavailableCode] : route.unavailableAnswers)
        if (answer.statusCode == status && code == unavailableCode)
            return LinkVideoError::videoUnavailable();
    if (answer.statusCode == 400 && code == u"instagram.invalid_link")
        return LinkVideoError::unsupportedLink();
    return LinkVideoError::httpStatus(answer.statusCode);
}

} // namespace

std::optional<WebUrl> endpoint(const std::optional<WebUrl> &base, QStringView route)
{
    if (!base)
        return std::nullopt;
    WebUrl address = *base;
    QString path = address.path();
    // Routes begin with "/", so a base path "/api/" becomes "/api/v1/resolve", and a bare "/" does
    // not lead to a double slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    address.setPath(path + route.toString());
    address.setQuery(std::nullopt);
    address.setFragment(std::nullopt);
    return address;
}

HttpRequest request(const WebUrl &endpoint, const WebUrl &link, double timeoutSeconds)
{
    HttpRequest request(endpoint);
    request.method = QStringLiteral("POST");
    request.setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    request.setHeader(QStringLiteral("Accept"), QStringLiteral("application/json"));
    // Building the body through QJsonObject escapes quotes and backslashes in the link.
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("url"), link.toString()}}).toJson(QJsonDocument::Compact);
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

HttpExchangeFunction boundedTransport(std::int64_t maxBytes, double timeoutSeconds)
{
    // The limits are captured by value, so the function can outlive this call.
    return [maxBytes, timeoutSeconds](const HttpRequest &request, const CancellationToken &cancel) {
        return BoundedFetch::read(request, maxBytes, timeoutSeconds, cancel, false);
    };
}

QByteArray checkedAnswer(const CheckedRoute &route, const std::optional<WebUrl> &endpoint,
                         const HttpExchangeFunction &transport, const WebUrl &link, const CancellationToken &cancel)
{
    if (!endpoint)
        throw LinkVideoError::network();
    const HttpReply answer =
        checkedExchange(transport, request(*endpoint, link, route.timeoutSeconds), cancel, route.oversizedReason);
    // Status comes before size, so a large error body is still reported by its status.
    if (answer.statusCode < 200 || answer.statusCode > 299)
        throw errorAnswer(route, answer);
    // A transport passed in may have a different cap from the route's. A body of exactly
    // maxAnswerBytes is accepted.
    if (answer.body.size() > route.maxAnswerBytes)
        throw route.invalid();
    return answer.body;
}

JsonReader readAnswer(const QByteArray &body)
{
    return JsonReader::document(body, JsonReader::WholeNumbers::SignedSixtyFourBit);
}

} // namespace stashwick::ResolverService
