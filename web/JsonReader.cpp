/*
 * Reads typed fields out of a JSON object and throws JsonDecodeError on the first thing that
 * doesn't fit. document() parses bytes into a root reader, and object() and objects() make nested
 * readers that inherit its whole-number mode. The typed getters go through required(), while the
 * optional ones ask has() first. TimePoint, also here, converts between QDateTime and seconds
 * counted from the start of 2001 in UTC.
 */
#include "web/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <cmath>

namespace stashwick {
namespace {

const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Just below 2^63: every whole double under it fits in a signed 64-bit integer.
constexpr double kSignedSixtyFourBitBound = 9.2e18;

} // namespace

TimePoint TimePoint::now()
{
    return fromDateTime(QDateTime::currentDateTimeUtc());
}

TimePoint TimePoint::fromDateTime(const QDateTime &dateTime)
{
    // Milliseconds become fractional seconds: 2001-01-02 00:00 UTC gives 86400.0, and earlier
    // dates than the reference give negative values.
    return {static_cast<double>(kReferenceDate.msecsTo(dateTime)) / 1000.0};
}

QDateTime TimePoint::toDateTime() const
{
    // Rounds to the nearest millisecond, since a product that lands just under a whole one would
    // lose it if truncated.
    return kReferenceDate.addMSecs(static_cast<qint64>(std::llround(secondsSinceReference * 1000.0)));
}

JsonReader::JsonReader(const QJsonValue &value, WholeNumbers wholeNumbers) : m_wholeNumbers(wholeNumbers)
{
    // Nested objects and list elements come through here as well, so a wrong type at any depth
    // throws.
    if (!value.isObject())
        throw JsonDecodeError(QStringLiteral("expected a JSON object"));
    m_object = value.toObject();
}

JsonReader JsonReader::document(const QByteArray &bytes, WholeNumbers wholeNumbers)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("malformed JSON: ") + error.errorString());
    // Well-formed JSON can still have a list at the top, which this reader doesn't accept.
    if (!document.isObject())
        throw JsonDecodeError(QStringLiteral("expected a JSON object"));
    return JsonReader(QJsonValue(document.object()), wholeNumbers);
}

bool JsonReader::has(const QString &key) const
{
    // An explicit null counts as missing, so required() throws for it and the optional getters
    // return nothing.
    const auto it = m_object.constFind(key);
    return it != m_object.constEnd() && !it->isNull() && !it->isUndefined();
}

QJsonValue JsonReader::required(const QString &key) const
{
    if (!has(key))
        throw JsonDecodeError(QStringLiteral("missing \"%1\"").arg(key));
    return m_object.value(key);
}

QString JsonReader::string(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        throw JsonDecodeError(QStringLiteral("\"%1\" is not text").arg(key));
    return value.toString();
}

// Only absence or null gives an empty result; a value of the wrong type still throws, as it does
// in the other optional getters.
std::optional<QString> JsonReader::optionalString(const QString &key) const
{
    return has(key) ? std::optional(string(key)) : std::nullopt;
}

std::int64_t JsonReader::integer(const QString &key) const
{
    const double value = number(key);
    // 3.0 passes as 3 and 3.5 is refused. The range test must come before the cast, because
    // converting a double that doesn't fit the integer type is undefined behaviour.
    if (value != std::floor(value) || !isInRange(value))
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a whole number").arg(key));
    return static_cast<std::int64_t>(value);
}

bool JsonReader::isInRange(double wholeNumber) const
{
    // The limit is inclusive in this mode and exclusive in the other; both apply equally to
    // negative numbers.
    if (m_wholeNumbers == WholeNumbers::ExactInDouble)
        return std::fabs(wholeNumber) <= kLargestExactInteger;
    return std::fabs(wholeNumber) < kSignedSixtyFourBitBound;
}

std::optional<std::int64_t> JsonReader::optionalInteger(const QString &key) const
{
    return has(key) ? std::optional(integer(key)) : std::nullopt;
}

double JsonReader::number(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a number").arg(key));
    return value.toDouble();
}

std::optional<double> JsonReader::optionalNumber(const QString &key) const
{
    return has(key) ? std::optional(number(key)) : std::nullopt;
}

bool JsonReader::boolean(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        throw JsonDecodeError(QStringLiteral("\"%1\" is not true or false").arg(key));
    return value.toBool();
}

QUuid JsonReader::uuid(const QString &key) const
{
    // The element check does the work, so a malformed id is reported without its key, while a
    // missing one is named by required().
    return uuidElement(required(key));
}

std::optional<QUuid> JsonReader::optionalUuid(const QString &key) const
{
    return has(key) ? std::optional(uuid(key)) : std::nullopt;
}

TimePoint JsonReader::time(const QString &key) const
{
    // The number is taken as seconds from kReferenceDate, fractions included.
    return {number(key)};
}

WebUrl JsonReader::url(const QString &key) const
{
    const auto url = WebUrl::parse(string(key));
    if (!url)
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a valid address").arg(key));
    return *url;
}

QJsonArray JsonReader::array(const QString &key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a list").arg(key));
    return value.toArray();
}

JsonReader JsonReader::object(const QString &key) const
{
    return JsonReader(required(key), m_wholeNumbers);
}

std::optional<JsonReader> JsonReader::optionalObject(const QString &key) const
{
    return has(key) ? std::optional(object(key)) : std::nullopt;
}

// One element that isn't an object fails the whole list. An empty list gives an empty result,
// which optionalObjects() keeps distinct from an absent key.
QList<JsonReader> JsonReader::objects(const QString &key) const
{
    QList<JsonReader> objects;
    for (const QJsonValue &element : array(key))
        objects.append(JsonReader(element, m_wholeNumbers));
    return objects;
}

std::optional<QList<JsonReader>> JsonReader::optionalObjects(const QString &key) const
{
    return has(key) ? std::optional(objects(key)) : std::nullopt;
}

// Elements have no key of their own, so the message can't name one.
QString JsonReader::stringElement(const QJsonValue &value)
{
    if (!value.isString())
        throw JsonDecodeError(QStringLiteral("a list element is not text"));
    return value.toString();
}

QUuid JsonReader::uuidElement(const QJsonValue &value)
{
    // Text that doesn't parse also yields a null QUuid, so one test below catches both it and
    // values that aren't text.
    const QUuid id = value.isString() ? QUuid::fromString(value.toString()) : QUuid();
    // QUuid also takes braces; stored identifiers never have them.
    if (id.isNull() || value.toString().startsWith(u'{'))
        throw JsonDecodeError(QStringLiteral("not a UUID"));
    return id;
}

} // namespace stashwick
