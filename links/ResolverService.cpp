#include "links/ResolverService.h"

#include "links/BoundedResponse.h"
#include "links/LinkVideoError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace stashwick::ResolverService {
namespace {

HttpReply checkedExchange(const HttpTransport &transport, const HttpRequest &request, const CancellationToken &cancel,
                          const QString &oversizedReason)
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
        return WireObject::parse(body).object(QStringLiteral("error")).string(QStringLiteral("code"));
    } catch (const WireError &) {
        return std::nullopt;
    }
}

LinkVideoError errorAnswer(const CheckedRoute &route, const HttpReply &answer)
{
    const std::optional<QString> code = errorCode(answer.body);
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
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("url"), link.toString()}}).toJson(QJsonDocument::Compact);
    request.timeoutSeconds = timeoutSeconds;
    return request;
}

HttpTransport boundedTransport(std::int64_t maxBytes, double timeoutSeconds)
{
    return [maxBytes, timeoutSeconds](const HttpRequest &request, const CancellationToken &cancel) {
        return BoundedResponse::read(request, maxBytes, timeoutSeconds, cancel, false);
    };
}

QByteArray checkedAnswer(const CheckedRoute &route, const std::optional<WebUrl> &endpoint,
                         const HttpTransport &transport, const WebUrl &link, const CancellationToken &cancel)
{
    if (!endpoint)
        throw LinkVideoError::network();
    const HttpReply answer =
        checkedExchange(transport, request(*endpoint, link, route.timeoutSeconds), cancel, route.oversizedReason);
    if (answer.statusCode < 200 || answer.statusCode > 299)
        throw errorAnswer(route, answer);
    if (answer.body.size() > route.maxAnswerBytes)
        throw route.invalid();
    return answer.body;
}

WireObject WireObject::parse(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw WireError();
    return WireObject(document.object());
}

std::optional<QJsonValue> WireObject::present(const QString &key) const
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

std::optional<QString> WireObject::optionalString(const QString &key) const
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        throw WireError();
    return value->toString();
}

QString WireObject::string(const QString &key) const
{
    const auto value = optionalString(key);
    if (!value)
        throw WireError();
    return *value;
}

std::optional<std::int64_t> WireObject::optionalInteger(const QString &key) const
{
    const auto number = optionalNumber(key);
    if (!number)
        return std::nullopt;
    if (std::trunc(*number) != *number || std::abs(*number) >= 9.2e18)
        throw WireError();
    return std::int64_t(*number);
}

std::optional<double> WireObject::optionalNumber(const QString &key) const
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        throw WireError();
    return value->toDouble();
}

std::optional<WireObject> WireObject::optionalObject(const QString &key) const
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        throw WireError();
    return WireObject(value->toObject());
}

WireObject WireObject::object(const QString &key) const
{
    auto value = optionalObject(key);
    if (!value)
        throw WireError();
    return std::move(*value);
}

std::optional<QList<WireObject>> WireObject::optionalObjects(const QString &key) const
{
    const auto value = present(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        throw WireError();
    QList<WireObject> objects;
    for (const QJsonValue &element : value->toArray()) {
        if (!element.isObject())
            throw WireError();
        objects.append(WireObject(element.toObject()));
    }
    return objects;
}

QList<WireObject> WireObject::objects(const QString &key) const
{
    auto value = optionalObjects(key);
    if (!value)
        throw WireError();
    return std::move(*value);
}

} // namespace stashwick::ResolverService
