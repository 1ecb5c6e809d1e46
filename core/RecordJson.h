// The library file's records (LibraryRecords.h) read from and written to Qt's JSON objects,
// the reference every other reader and writer of the file agrees with, and written as
// compact text byte for byte as QJsonDocument would write those objects.
#pragma once

#include "core/JsonCoding.h"
#include "core/JsonText.h"
#include "core/LibraryRecords.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <type_traits>

namespace stashwick {
namespace records {

// Tells at compile time which members may be missing from a record's object; a member of any other
// type is read whether or not its key is there.
template <typename Value> constexpr bool kIsOptional = false;
template <typename Value> constexpr bool kIsOptional<std::optional<Value>> = true;

// The view borrows the characters of the field's key and copies nothing, so it must not outlive
// them.
template <typename Record, typename Value> QLatin1StringView keyView(const Field<Record, Value> &field)
{
    return QLatin1StringView(field.key.data(), qsizetype(field.key.size()));
}

// One overload per type a member may have.
void readValue(const JsonReader &reader, const QString &key, QString &value);
void readValue(const JsonReader &reader, const QString &key, double &value);
void readValue(const JsonReader &reader, const QString &key, std::int64_t &value);
void readValue(const JsonReader &reader, const QString &key, QUuid &value);
void readValue(const JsonReader &reader, const QString &key, TimePoint &value);
void readValue(const JsonReader &reader, const QString &key, WebUrl &value);
void readValue(const JsonReader &reader, const QString &key, MediaKind &value);
void readValue(const JsonReader &reader, const QString &key, QStringList &value);
void readValue(const JsonReader &reader, const QString &key, QSet<QUuid> &value);
template <typename Record> void readValue(const JsonReader &reader, const QString &key, QList<Record> &value);

// These overloads are for the types that need converting first. Being no templates, they win over
// the template below when the type matches exactly.
void writeValue(JsonWriter &writer, const QString &key, MediaKind value);
void writeValue(JsonWriter &writer, const QString &key, const QStringList &value);
void writeValue(JsonWriter &writer, const QString &key, const QSet<QUuid> &value);
template <typename Value> void writeValue(JsonWriter &writer, const QString &key, const Value &value)
{
    writer.set(key, value);
}

// Reads the fields of `Record`'s description into `record`; the members it does not know go
// to `newer`, when given.
template <typename Record> void readFields(const JsonReader &reader, Record &record, JsonMemberTexts *newer)
{
    forEachField<Record>([&](const auto &field, auto) {
        const QString key = keyView(field);
        auto &value = record.*field.member;
        using Value = std::remove_reference_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, SourceLink>) {
            // A link is read into its plain parts first, by this same function, so the rules of
            // its fields are checked before the link is built from them. What a newer version
            // stored inside the link goes to the member of the outer record that `field.newer`
            // points to.
            SourceLink::Parts parts;
            readFields(reader.object(key), parts, &(record.*field.newer));
            value = SourceLink::fromStored(std::move(parts));
        } else if constexpr (kIsOptional<Value>) {
            // A missing key leaves the optional as it came, which is empty in a blank record. The
            // rule is checked only for a value that is there.
            if (reader.has(key)) {
                readValue(reader, key, value.emplace());
                requireRule(field.rule, *value, keyView(field));
            }
        } else {
            readValue(reader, key, value);
            requireRule(field.rule, value, keyView(field));
        }
    });
    // Only keys outside the record's description are kept. A known key must not slip in, or a
    // field that is later emptied would come back from here with its old value on the next write.
    if (newer)
        *newer = JsonMemberTexts::otherThan(reader.raw(), kFieldKeyViews<Record>);
}

// Starts from a blank record instead of a public constructor, so nothing is cut or filled in on
// the way: a SavedItem keeps a stored caption longer than kMaxCaptionLength.
template <typename Record> Record readRecord(const JsonReader &reader)
{
    Record record = RecordAccess::blank<Record>();
    readFields(reader, record, &(record.*RecordSchema<Record>::newer));
    return record;
}

// Nothing is caught here, so one element that cannot be read makes the whole list fail rather than
// go missing from it.
template <typename Record> void readValue(const JsonReader &reader, const QString &key, QList<Record> &value)
{
    const QJsonArray array = reader.array(key);
    value.reserve(array.size());
    for (const QJsonValue &element : array)
        value.append(readRecord<Record>(JsonReader(element)));
}

// The record's object: `newer` with the fields of its description set over it.
template <typename Record> QJsonObject jsonObject(const Record &record, const JsonMemberTexts &newer)
{
    JsonWriter writer(newer.toObject());
    forEachField<Record>([&](const auto &field, auto) {
        const QString key = keyView(field);
        const auto &value = record.*field.member;
        using Value = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, SourceLink>) {
            writer.set(key, jsonObject(value.parts(), record.*field.newer));
        } else if constexpr (kIsOptional<Value>) {
            // An empty optional gets no key at all, not a null; readFields takes the missing key
            // as empty again.
            if (value)
                writeValue(writer, key, *value);
        } else {
            writeValue(writer, key, value);
        }
    });
    return writer.object();
}

// Writes records as compact text, in the order QJsonObject keeps their members.
class RecordText {
public:
    // Keeps a reference, so `out` must outlive this object. Text is added after whatever `out`
    // already holds.
    explicit RecordText(QByteArray &out) : m_out(out) {}

    // The record's object with the members of `newer` among its fields.
    template <typename Record> void write(const Record &record, const JsonMemberTexts &newer)
    {
        JsonObjectText object(m_out, &newer);
        // Text already appended cannot be sorted afterwards, so the fields have to come in the key
        // order of QJsonObject. With a field "b" and newer members "a" and "c", the object reads
        // a, b, c.
        forEachFieldByKey<Record>([&](const auto &field) {
            // The key goes on without its length, so its characters must end with a zero byte.
            const char *const key = field.key.data();
            const auto &value = record.*field.member;
            using Value = std::remove_cvref_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, SourceLink>) {
                RecordText(object.raw(key)).write(value.parts(), record.*field.newer);
            } else if constexpr (kIsOptional<Value>) {
                // `this->` is needed because the local `value` hides the methods of that name.
                if (value)
                    this->value(object, key, *value);
            } else {
                this->value(object, key, value);
            }
        });
        object.close();
    }

    // Where the items' texts go: a library's list of items is written empty, leaving its
    // items to the caller.
    qsizetype itemsAt() const { return m_itemsAt; }

private:
    void value(JsonObjectText &object, const char *key, const QString &value);
    void value(JsonObjectText &object, const char *key, double value);
    void value(JsonObjectText &object, const char *key, std::int64_t value);
    void value(JsonObjectText &object, const char *key, const QUuid &value);
    void value(JsonObjectText &object, const char *key, TimePoint value);
    void value(JsonObjectText &object, const char *key, const WebUrl &value);
    void value(JsonObjectText &object, const char *key, MediaKind value);
    void value(JsonObjectText &object, const char *key, const QStringList &value);
    void value(JsonObjectText &object, const char *key, const QSet<QUuid> &value);
    // Being no template, this overload wins over the one below for a list of SavedItem. Without it
    // the items would be written in place and itemsAt() would stay -1.
    void value(JsonObjectText &object, const char *key, const QList<SavedItem> &value);

    template <typename Record> void value(JsonObjectText &object, const char *key, const QList<Record> &records)
    {
        QByteArray &list = object.raw(key);
        list += '[';
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (i > 0)
                list += ',';
            // Each element gets a writer of its own on the same buffer, together with the newer
            // members it was read with. An items position noted by that writer does not reach this
            // one.
            RecordText(list).write(records[i], records[i].*RecordSchema<Record>::newer);
        }
        list += ']';
    }

    QByteArray &m_out;
    // Stays -1 until a list of items is written. An index, not a pointer, stays right when the
    // growing array moves its bytes; it counts from the start of m_out, including text that was
    // there before this writer.
    qsizetype m_itemsAt = -1;
};

} // namespace records
} // namespace stashwick
