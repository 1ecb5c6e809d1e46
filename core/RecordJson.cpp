/*
 * Turns single record members into JSON and back: the readValue overloads take one from a JSON
 * object, the writeValue overloads set one in such an object, and RecordText's value overloads
 * append one to compact text. The templates in the header walk a record's fields and choose the
 * overload by the member's type. Both ways of writing must give the same result, so a change to
 * how a type is stored belongs in both of them and in its reader.
 */
#include "core/RecordJson.h"

#include <QJsonArray>

#include <utility>

namespace stashwick::records {

void readValue(const JsonReader &reader, const QString &key, QString &value)
{
    value = reader.string(key);
}

void readValue(const JsonReader &reader, const QString &key, double &value)
{
    value = reader.number(key);
}

void readValue(const JsonReader &reader, const QString &key, std::int64_t &value)
{
    value = reader.integer(key);
}

void readValue(const JsonReader &reader, const QString &key, QUuid &value)
{
    value = reader.uuid(key);
}

void readValue(const JsonReader &reader, const QString &key, TimePoint &value)
{
    value = reader.time(key);
}

void readValue(const JsonReader &reader, const QString &key, WebUrl &value)
{
    value = reader.url(key);
}

// The text must match a stored name exactly: "video" gives MediaKind::Video, while "Video" throws
// and leaves `value` as it was.
void readValue(const JsonReader &reader, const QString &key, MediaKind &value)
{
    const auto kind = mediaKindFromStoredText(reader.string(key));
    if (!kind)
        throw JsonDecodeError(QStringLiteral("\"%1\" is not a known media kind").arg(key));
    value = *kind;
}

// Elements are added to what `value` already holds, so it must come in empty for the result to
// equal the stored array.
void readValue(const JsonReader &reader, const QString &key, QStringList &value)
{
    for (const QJsonValue &element : reader.array(key))
        value.append(JsonReader::stringElement(element));
}

// An id that stands twice in the array enters the set once, and so is written back once.
void readValue(const JsonReader &reader, const QString &key, QSet<QUuid> &value)
{
    for (const QJsonValue &element : reader.array(key))
        value.insert(JsonReader::uuidElement(element));
}

void writeValue(JsonWriter &writer, const QString &key, MediaKind value)
{
    writer.set(key, storedText(value));
}

void writeValue(JsonWriter &writer, const QString &key, const QStringList &value)
{
    writer.set(key, QJsonArray::fromStringList(value));
}

void writeValue(JsonWriter &writer, const QString &key, const QSet<QUuid> &value)
{
    QJsonArray ids;
    for (const QUuid &id : value)
        ids.append(uuidText(id));
    writer.set(key, ids);
}

void RecordText::value(JsonObjectText &object, const char *key, const QString &value)
{
    object.string(key, value);
}

void RecordText::value(JsonObjectText &object, const char *key, double value)
{
    object.number(key, value);
}

void RecordText::value(JsonObjectText &object, const char *key, std::int64_t value)
{
    object.integer(key, value);
}

void RecordText::value(JsonObjectText &object, const char *key, const QUuid &value)
{
    object.string(key, uuidText(value));
}

void RecordText::value(JsonObjectText &object, const char *key, TimePoint value)
{
    object.number(key, value.secondsSinceReference);
}

void RecordText::value(JsonObjectText &object, const char *key, const WebUrl &value)
{
    object.string(key, value.toString());
}

void RecordText::value(JsonObjectText &object, const char *key, MediaKind value)
{
    object.string(key, storedText(value));
}

void RecordText::value(JsonObjectText &object, const char *key, const QStringList &value)
{
    QByteArray &list = object.raw(key);
    list += '[';
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i > 0)
            list += ',';
        appendJsonString(list, value[i]);
    }
    list += ']';
}

// The ids come in the set's own iteration order, which is not sorted and may differ between runs;
// writeValue iterates the same way, so both give one order for the same set.
void RecordText::value(JsonObjectText &object, const char *key, const QSet<QUuid> &value)
{
    QByteArray &list = object.raw(key);
    list += '[';
    bool first = true;
    for (const QUuid &id : value) {
        if (!std::exchange(first, false))
            list += ',';
        appendJsonString(list, uuidText(id));
    }
    list += ']';
}

void RecordText::value(JsonObjectText &object, const char *key, const QList<SavedItem> &)
{
    object.raw(key) += '[';
    // Taken between the brackets, so it is the index of the "]": with "[" at index 9 it is 10, and
    // items inserted there land inside the list. This relies on `raw` appending to m_out itself.
    m_itemsAt = m_out.size();
    m_out += ']';
}

} // namespace stashwick::records
