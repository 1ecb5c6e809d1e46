// The one strict reader of JSON objects, for library files and service answers alike: a
// member of the wrong JSON type is an error naming it, and a missing member or null reads as
// absent. It sits beside WebUrl, the only other thing it needs, so core/ can use it too.
#pragma once

#include "web/WebUrl.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace stashwick {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, kept as the double it is
// stored as so that reading and writing never shifts it.
struct TimePoint {
    double secondsSinceReference = 0;

    static TimePoint now();
    static TimePoint fromDateTime(const QDateTime &dateTime);
    QDateTime toDateTime() const;
    friend auto operator<=>(const TimePoint &, const TimePoint &) = default;
};

// Doubles hold every integer up to 2^53 exactly; past that a count is not trustworthy.
// Library files keep their counts as doubles: read within it they are whole numbers, and
// written within it, integers.
inline constexpr double kLargestExactInteger = 9007199254740992.0;

class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Strict typed reads from one JSON object; every failure is a JsonDecodeError naming the key.
class JsonReader {
public:
    // How large a whole number the reader takes. Library files keep their counts as doubles
    // and trust them only as far as a double is exact; the resolver service's answers carry
    // signed 64-bit integers. Objects read from a reader keep its range.
    enum class WholeNumbers { ExactInDouble, SignedSixtyFourBit };

    explicit JsonReader(const QJsonValue &value, WholeNumbers wholeNumbers = WholeNumbers::ExactInDouble);
    static JsonReader document(const QByteArray &bytes, WholeNumbers wholeNumbers = WholeNumbers::ExactInDouble);

    bool has(const QString &key) const; // present and not null

    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    std::int64_t integer(const QString &key) const;
    std::optional<std::int64_t> optionalInteger(const QString &key) const;
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    bool boolean(const QString &key) const;
    QUuid uuid(const QString &key) const;
    std::optional<QUuid> optionalUuid(const QString &key) const;
    TimePoint time(const QString &key) const;
    WebUrl url(const QString &key) const;
    QJsonArray array(const QString &key) const;
    JsonReader object(const QString &key) const;
    std::optional<JsonReader> optionalObject(const QString &key) const;
    // A list whose every element is an object.
    QList<JsonReader> objects(const QString &key) const;
    std::optional<QList<JsonReader>> optionalObjects(const QString &key) const;

    const QJsonObject &raw() const { return m_object; }

    // Element readers for arrays.
    static QString stringElement(const QJsonValue &value);
    static QUuid uuidElement(const QJsonValue &value);

private:
    QJsonValue required(const QString &key) const;
    bool isInRange(double wholeNumber) const;

    QJsonObject m_object;
    WholeNumbers m_wholeNumbers;
};

} // namespace stashwick
