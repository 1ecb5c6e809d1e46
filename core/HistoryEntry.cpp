/*
 * Turns the save history into JSON and back. Encoding writes each entry as an object in list
 * order; decoding parses the bytes, demands an array at the top and reads each element, so one bad
 * entry fails the whole history instead of being skipped. Both directions take outcome names from
 * one table.
 */
#include "core/HistoryEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace stashwick {
namespace {

struct OutcomeName {
    HistoryEntry::Outcome outcome;
    const char *text;
};

// These texts are stored in the file: once one is changed, entries already written with it no
// longer decode.
constexpr OutcomeName kOutcomeNames[] = {
    {HistoryEntry::Outcome::saved, "saved"},
    {HistoryEntry::Outcome::failed, "failed"},
    {HistoryEntry::Outcome::notSaved, "notSaved"},
};

} // namespace

QString outcomeText(HistoryEntry::Outcome outcome)
{
    for (const auto &name : kOutcomeNames)
        if (name.outcome == outcome)
            return QString::fromLatin1(name.text);
    throw JsonEncodeError(QStringLiteral("unknown history outcome"));
}

HistoryEntry::Outcome outcomeFromText(const QString &text)
{
    for (const auto &name : kOutcomeNames)
        if (text == QLatin1String(name.text))
            return name.outcome;
    throw JsonDecodeError(QStringLiteral("\"outcome\" names no known outcome"));
}

QJsonObject HistoryEntry::toJson() const
{
    // A QSet has no fixed order, so the same entry may list its identities differently from one
    // write to the next; reading gathers them into a set again.
    QJsonArray identityArray;
    for (const QString &identity : identities)
        identityArray.append(identity);
    return JsonWriter()
        .set("id", id)
        .set("source", source.toJson())
        .set("identities", identityArray)
        .set("outcome", outcomeText(outcome))
        .set("itemID", itemID)
        .set("title", title)
        .set("message", message)
        .set("date", date)
        .object();
}

HistoryEntry HistoryEntry::fromJson(const JsonReader &json)
{
    QSet<QString> identities;
    for (const QJsonValue &identity : json.array("identities"))
        identities.insert(JsonReader::stringElement(identity));
    // Values are matched to the struct's fields by position, so a field added or moved there needs
    // the same change here. They are read from left to right, and the first bad one decides the
    // error.
    return {json.uuid("id"),
            SourceLink::fromJson(json.object("source")),
            identities,
            outcomeFromText(json.string("outcome")),
            json.optionalUuid("itemID"),
            json.optionalString("title"),
            json.optionalString("message"),
            json.time("date")};
}

QByteArray encodeHistory(const QList<HistoryEntry> &entries)
{
    QJsonArray array;
    for (const HistoryEntry &entry : entries)
        array.append(entry.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<HistoryEntry> decodeHistory(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodeError(QStringLiteral("malformed JSON: ") + error.errorString());
    if (!document.isArray())
        throw JsonDecodeError(QStringLiteral("the history is not a JSON array"));
    QList<HistoryEntry> entries;
    for (const QJsonValue &value : document.array())
        entries.append(HistoryEntry::fromJson(JsonReader(value)));
    return entries;
}

} // namespace stashwick
