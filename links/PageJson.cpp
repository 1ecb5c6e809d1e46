/*
 * Checks the type of a Qt JSON value before converting it, so that a caller gets either a value of
 * the right type or nothing, never a converted default. The overloads taking a parent and a key
 * look the key up and pass the result on; a missing key gives an undefined value, which fails the
 * same type test as a wrong type.
 */
#include "links/PageJson.h"

#include <QJsonDocument>
#include <limits>

namespace stashwick::PageJson {

std::optional<QJsonObject> parseObject(const QByteArray &utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QJsonObject> object(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QJsonObject> object(const QJsonObject &parent, const QString &key)
{
    return object(parent.value(key));
}

std::optional<QString> string(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> string(const QJsonObject &parent, const QString &key)
{
    return string(parent.value(key));
}

// Qt calls a number a double whether it kept it as an integer or not, so the whole-value test is
// made separately: 2.5 gives the sentinel minimum first and then 0, and so counts as nothing.
std::optional<std::int64_t> integer(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers that Qt kept exactly come back through toInteger; the test against
    // both sentinels tells a real minimum from "not a whole number".
    const qint64 low = value.toInteger(std::numeric_limits<qint64>::min());
    if (low != std::numeric_limits<qint64>::min() || value.toInteger(0) == low)
        return low;
    return std::nullopt;
}

std::optional<std::int64_t> integer(const QJsonObject &parent, const QString &key)
{
    return integer(parent.value(key));
}

// Whole numbers pass too, but beyond 2^53 they may be rounded: 9007199254740993 comes back as
// 9007199254740992.
std::optional<double> number(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<double> number(const QJsonObject &parent, const QString &key)
{
    return number(parent.value(key));
}

std::optional<bool> boolean(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

// An empty array gives an empty list, which differs from nothing; a single element of another type
// discards what was gathered before it.
std::optional<QList<QJsonObject>> objects(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> result;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        result << element.toObject();
    }
    return result;
}

std::optional<QStringList> strings(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList result;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        result << element.toString();
    }
    return result;
}

// For "items.0.user" the value becomes the array, then its first element, then that element's
// member. A piece that reads as a number is tried only as an array index, so a member named "0"
// can't be reached, and a negative index gives undefined.
QJsonValue at(const QJsonValue &root, QStringView path)
{
    QJsonValue value = root;
    for (QStringView piece : path.split(u'.')) {
        bool isIndex = false;
        const qsizetype index = piece.toLongLong(&isIndex);
        if (isIndex && value.isArray() && index >= 0 && index < value.toArray().size())
            value = value.toArray().at(index);
        else if (!isIndex && value.isObject() && value.toObject().contains(piece))
            value = value.toObject().value(piece);
        else
            return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

} // namespace stashwick::PageJson
