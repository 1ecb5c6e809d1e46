// Compact JSON text written straight from values, byte for byte as QJsonDocument writes
// it, so that an item encoded alone splices into the library file exactly where a whole
// re-encode would put it, at a fraction of the cost of building QJsonObjects.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringView>
#include <cstdint>
#include <optional>

namespace stashwick {

// Appends the quoted, escaped form of the text.
void appendJsonString(QByteArray &out, QStringView text);
// A double that is a whole number no larger than 2^53 is written as an integer, as
// QJsonValue stores it; any other finite double in its shortest exact form.
void appendJsonNumber(QByteArray &out, double value);
void appendJsonInteger(QByteArray &out, std::int64_t value);

// Appends any JSON value as QJsonDocument writes it.
void appendJsonValue(QByteArray &out, const QJsonValue &value);

// Writes one object whose members the caller gives in ascending key order (the order
// QJsonObject keeps); absent optionals are left out. The members of `others`, which the
// caller does not give, go in among them in that order.
class JsonObjectText {
public:
    explicit JsonObjectText(QByteArray &out, const QJsonObject *others = nullptr);

    JsonObjectText &string(const char *key, QStringView value);
    JsonObjectText &optionalString(const char *key, const std::optional<QString> &value);
    JsonObjectText &number(const char *key, double value);
    JsonObjectText &integer(const char *key, std::int64_t value);
    JsonObjectText &optionalInteger(const char *key, const std::optional<std::int64_t> &value);
    // Opens the member and leaves the value to the caller.
    QByteArray &raw(const char *key);
    void close();

private:
    void openMember(QStringView key);
    // Writes the other members whose keys come before `key`, or all that are left.
    void writeOthersBefore(const char *key);

    QByteArray &m_out;
    const char *m_lastKey = nullptr;
    bool m_empty = true;
    const QJsonObject *m_others;
    QJsonObject::const_iterator m_nextOther;
};

} // namespace stashwick
