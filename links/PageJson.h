// Typed reads of JSON that Qt's reader has read (service replies and small page records),
// where a value of the wrong type counts as absent rather than as an error. Large page data
// is read with PageData and PageValue instead.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace stashwick::PageJson {

// The document's top-level object; nothing when it is not JSON or not an object.
std::optional<QJsonObject> parseObject(const QByteArray &utf8);

std::optional<QJsonObject> object(const QJsonValue &value);
std::optional<QJsonObject> object(const QJsonObject &parent, const QString &key);
std::optional<QString> string(const QJsonValue &value);
std::optional<QString> string(const QJsonObject &parent, const QString &key);
// A JSON number with a whole value that fits in 64 bits.
std::optional<std::int64_t> integer(const QJsonValue &value);
std::optional<std::int64_t> integer(const QJsonObject &parent, const QString &key);
std::optional<double> number(const QJsonValue &value);
std::optional<double> number(const QJsonObject &parent, const QString &key);
std::optional<bool> boolean(const QJsonObject &parent, const QString &key);
// Arrays count only when every element has the type.
std::optional<QList<QJsonObject>> objects(const QJsonObject &parent, const QString &key);
std::optional<QStringList> strings(const QJsonObject &parent, const QString &key);

// The value at a dotted path such as "items.0.user": a piece of digits indexes an array,
// any other piece names a member. Undefined when any step is missing or of the wrong type.
QJsonValue at(const QJsonValue &root, QStringView path);

} // namespace stashwick::PageJson
