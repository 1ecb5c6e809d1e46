// The JSON forms every library file and record shares: time points as seconds since
// 2001-01-01 00:00:00 UTC, identifiers as upper-case UUID text, absent optionals left out
// (a missing key or null reads as absent), unknown keys ignored, compact output.
#pragma once

#include "links/WebUrl.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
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

// Canonical upper-case UUID text without braces.
QString uuidText(const QUuid &id);

class JsonDecodeError : public std::runtime_error {
public:
    explicit JsonDecodeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class JsonEncodeError : public std::runtime_error {
public:
    explicit JsonEncodeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Strict typed reads from one JSON object; every failure is a JsonDecodeError naming the key.
class JsonReader {
public:
    explicit JsonReader(const QJsonValue &value);
    static JsonReader document(const QByteArray &bytes);

    bool has(const QString &key) const; // present and not null

    QString string(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    std::int64_t integer(const QString &key) const;
    std::optional<std::int64_t> optionalInteger(const QString &key) const;
    double number(const QString &key) const;
    std::optional<double> optionalNumber(const QString &key) const;
    bool boolean(const QString &key) const;
    std::optional<bool> optionalBoolean(const QString &key) const;
    QUuid uuid(const QString &key) const;
    std::optional<QUuid> optionalUuid(const QString &key) const;
    TimePoint time(const QString &key) const;
    std::optional<TimePoint> optionalTime(const QString &key) const;
    WebUrl url(const QString &key) const;
    std::optional<WebUrl> optionalUrl(const QString &key) const;
    QJsonArray array(const QString &key) const;
    std::optional<QJsonArray> optionalArray(const QString &key) const;
    JsonReader object(const QString &key) const;
    std::optional<JsonReader> optionalObject(const QString &key) const;

    const QJsonObject &raw() const { return m_object; }

    // Element readers for arrays.
    static QString stringElement(const QJsonValue &value);
    static QUuid uuidElement(const QJsonValue &value);

private:
    QJsonValue required(const QString &key) const;
    QJsonObject m_object;
};

// Writes one JSON object; optionals that are absent are left out and a number that is
// not finite is refused, since it would make the file unreadable.
class JsonWriter {
public:
    JsonWriter &set(const QString &key, const QString &value);
    JsonWriter &set(const QString &key, const char *value) { return set(key, QString::fromUtf8(value)); }
    JsonWriter &set(const QString &key, std::int64_t value);
    JsonWriter &set(const QString &key, int value) { return set(key, std::int64_t(value)); }
    JsonWriter &set(const QString &key, double value);
    JsonWriter &set(const QString &key, bool value);
    JsonWriter &set(const QString &key, const QUuid &value);
    JsonWriter &set(const QString &key, const TimePoint &value);
    JsonWriter &set(const QString &key, const WebUrl &value);
    JsonWriter &set(const QString &key, const QJsonArray &value);
    JsonWriter &set(const QString &key, const QJsonObject &value);

    template <typename T> JsonWriter &set(const QString &key, const std::optional<T> &value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    const QJsonObject &object() const { return m_object; }
    QByteArray compact() const;

private:
    QJsonObject m_object;
};

} // namespace stashwick
