/*
 * Fills a QJsonObject member by member with typed values in their shared JSON forms. The
 * identifier, time and URL overloads hand over to the string and number ones, so a time point
 * passes the same finiteness check as a plain number.
 */
#include "core/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace stashwick {

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

JsonWriter &JsonWriter::set(const QString &key, const QString &value)
{
    m_object.insert(key, value);
    return *this;
}

JsonWriter &JsonWriter::set(const QString &key, std::int64_t value)
{
    // The cast picks QJsonValue's qint64 constructor: where std::int64_t is long, the uncast value
    // would be ambiguous between the numeric constructors.
    m_object.insert(key, static_cast<qint64>(value));
    return *this;
}

JsonWriter &JsonWriter::set(const QString &key, double value)
{
    // Qt's JSON writer would put null in place of an infinity or NaN.
    if (!std::isfinite(value))
        throw JsonEncodeError(QStringLiteral("\"%1\" is not a finite number").arg(key));
    m_object.insert(key, value);
    return *this;
}

JsonWriter &JsonWriter::set(const QString &key, bool value)
{
    m_object.insert(key, value);
    return *this;
}

JsonWriter &JsonWriter::set(const QString &key, const QUuid &value)
{
    return set(key, uuidText(value));
}

JsonWriter &JsonWriter::set(const QString &key, const TimePoint &value)
{
    return set(key, value.secondsSinceReference);
}

JsonWriter &JsonWriter::set(const QString &key, const WebUrl &value)
{
    return set(key, value.toString());
}

JsonWriter &JsonWriter::set(const QString &key, const QJsonArray &value)
{
    m_object.insert(key, value);
    return *this;
}

JsonWriter &JsonWriter::set(const QString &key, const QJsonObject &value)
{
    m_object.insert(key, value);
    return *this;
}

QByteArray JsonWriter::compact() const
{
    return QJsonDocument(m_object).toJson(QJsonDocument::Compact);
}

} // namespace stashwick
