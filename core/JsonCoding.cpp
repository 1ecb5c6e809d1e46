#include "core/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace stashwick {

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

// The value built afresh from what it holds. QJsonObject and QJsonArray compare their texts as
// stored, and the parser stores the same text in one of two forms depending on how the file
// wrote it (with escapes or not): kept as parsed, members that read the same could compare
// unequal once written and read back.
QJsonValue rebuilt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return QJsonValue(value.toString());
    case QJsonValue::Array: {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(rebuilt(element));
        return array;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QJsonObject copy;
        for (auto member = object.constBegin(); member != object.constEnd(); ++member)
            copy.insert(QString(member.key()), rebuilt(member.value()));
        return copy;
    }
    default: return value;
    }
}

} // namespace

QJsonObject membersOtherThan(const QJsonObject &object, std::span<const QLatin1StringView> known)
{
    const auto isKnown = [&](const QString &key) { return std::find(known.begin(), known.end(), key) != known.end(); };
    QJsonObject others;
    for (auto member = object.constBegin(); member != object.constEnd(); ++member) {
        if (!isKnown(member.key()))
            others.insert(member.key(), rebuilt(member.value()));
    }
    return others;
}

JsonWriter &JsonWriter::set(const QString &key, const QString &value)
{
    m_object.insert(key, value);
    return *this;
}

JsonWriter &JsonWriter::set(const QString &key, std::int64_t value)
{
    m_object.insert(key, static_cast<qint64>(value));
    return *this;
}

JsonWriter &JsonWriter::set(const QString &key, double value)
{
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
