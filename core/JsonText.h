// Compact JSON text written straight from values, byte for byte as QJsonDocument writes
// it, so that an item encoded alone splices into the library file exactly where a whole
// re-encode would put it, at a fraction of the cost of building QJsonObjects.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>

namespace stashwick {

// Appends the quoted, escaped form of the text.
void appendJsonString(QByteArray &out, QStringView text);
// A double that is a whole number no larger than 2^53 is written as an integer, as
// QJsonValue stores it; any other finite double in its shortest exact form.
void appendJsonNumber(QByteArray &out, double value);
void appendJsonInteger(QByteArray &out, std::int64_t value);

// Appends any JSON value as QJsonDocument writes it.
void appendJsonValue(QByteArray &out, const QJsonValue &value);

// Members of an object kept as the compact text of their values, as appendJsonValue writes
// them, in ascending key order (the order QJsonObject keeps) without repeats. What a newer
// version stored beside the members this one knows is kept so: it is written back as it is,
// and taking it from a file costs time in proportion to its size, however many keys it has.
class JsonMemberTexts {
public:
    struct Member {
        QString key;
        QByteArray text;
        friend bool operator==(const Member &, const Member &) = default;
    };

    JsonMemberTexts() = default;
    // The object's members as text.
    JsonMemberTexts(const QJsonObject &object); // NOLINT(google-explicit-constructor): the same members
    // From members in any order; of repeated keys the last counts, as when QJsonObject reads them.
    static JsonMemberTexts fromMembers(QList<Member> members);
    // The object's members but the `known` ones.
    static JsonMemberTexts otherThan(const QJsonObject &object, std::span<const QLatin1StringView> known);

    bool isEmpty() const { return !m_data; }
    const QList<Member> &members() const;
    bool contains(const QString &key) const;
    // The members as an object, each value read back from its text.
    QJsonObject toObject() const;

    friend bool operator==(const JsonMemberTexts &a, const JsonMemberTexts &b) { return a.members() == b.members(); }

private:
    struct Data : QSharedData {
        QList<Member> members;
    };
    // None when there are no members, so that the many records without any cost a pointer.
    QExplicitlySharedDataPointer<const Data> m_data;
};

// Writes one object whose members the caller gives in ascending key order (the order
// QJsonObject keeps); absent optionals are left out. The members of `others`, which the
// caller does not give, go in among them in that order.
class JsonObjectText {
public:
    explicit JsonObjectText(QByteArray &out, const JsonMemberTexts *others = nullptr);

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
    const JsonMemberTexts *m_others;
    QList<JsonMemberTexts::Member>::const_iterator m_nextOther;
};

} // namespace stashwick
