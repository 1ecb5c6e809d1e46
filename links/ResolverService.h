// What the clients of the resolver service (the maker's outside HTTP service) share: its
// routes under a base address that is a setting with no default, the one request form all
// routes take, the bounded transport, and strict reads of its JSON answers.
#pragma once

#include "links/HttpRequest.h"
#include "links/HttpTransport.h"
#include "links/WebUrl.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <exception>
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
HttpTransport boundedTransport(std::int64_t maxBytes, double timeoutSeconds);

// The exchange of the strictly checked routes (audio, stories): a body over the cap becomes
// parseFailed(`oversizedReason`), every other transport failure network; a cancellation
// that arrived while the transport returned is honoured after it.
HttpReply checkedExchange(const HttpTransport &transport, const HttpRequest &request, const CancellationToken &cancel,
                          const QString &oversizedReason);

// The code of an error answer ({"error": {"code": ...}}), or nothing when the body has none.
std::optional<QString> errorCode(const QByteArray &body);

// An answer that does not have the form of the service's routes.
class WireError : public std::exception {
public:
    const char *what() const noexcept override { return "undecodable resolver-service answer"; }
};

// Strict reads of one JSON object of an answer: a member of the wrong JSON type throws
// WireError; absent and null read as absent for optional members and throw for required ones.
class WireObject {
public:
    // The body as a JSON object, or WireError.
    static WireObject parse(const QByteArray &body);
    explicit WireObject(QJsonObject object) : m_object(std::move(object)) {}

    std::optional<QString> optionalString(const QString &key) const;
    QString string(const QString &key) const;
    // A JSON number with a whole value that fits in 64 bits.
    std::optional<std::int64_t> optionalInteger(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    std::optional<WireObject> optionalObject(const QString &key) const;
    WireObject object(const QString &key) const;
    // An array whose every element is an object.
    std::optional<QList<WireObject>> optionalObjects(const QString &key) const;
    QList<WireObject> objects(const QString &key) const;

private:
    std::optional<QJsonValue> present(const QString &key) const;
    QJsonObject m_object;
};

} // namespace stashwick::ResolverService
