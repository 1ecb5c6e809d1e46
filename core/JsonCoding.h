// The JSON forms every library file and record shares: time points as seconds since
// 2001-01-01 00:00:00 UTC, identifiers as upper-case UUID text, absent optionals left out
// (a missing key or null reads as absent), unknown keys ignored, compact output.
#pragma once

#include "web/JsonReader.h"
#include "web/WebUrl.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace stashwick {

// Canonical upper-case UUID text without braces.
QString uuidText(const QUuid &id);

class JsonEncodeError : public std::runtime_error {
public:
    explicit JsonEncodeError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Writes one JSON object; optionals that are absent are left out and a number that is
// not finite is refused, since it would make the file unreadable.
class JsonWriter {
public:
    // Starts from `members`; the members set afterwards replace any of the same key.
    explicit JsonWriter(QJsonObject members = {}) : m_object(std::move(members)) {}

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
