// One entry of the save history: the post a save attempt concerned, how it ended, and the
// source-link identities of every earlier attempt at the same post that it took over.
#pragma once

#include "core/JsonCoding.h"
#include "core/SourceLink.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace stashwick {

struct HistoryEntry {
    enum class Outcome { saved, failed, notSaved };

    QUuid id;
    SourceLink source;
    QSet<QString> identities;
    Outcome outcome;
    std::optional<QUuid> itemID;
    std::optional<QString> title;
    std::optional<QString> message;
    TimePoint date;

    // Whether this entry stands for any of the given identities.
    bool sharesIdentity(const QSet<QString> &keys) const { return identities.intersects(keys); }

    QJsonObject toJson() const;
    // Throws JsonDecodeError (or the source link's reading error) when a required key is
    // missing or a value has the wrong form.
    static HistoryEntry fromJson(const JsonReader &json);

    friend bool operator==(const HistoryEntry &, const HistoryEntry &) = default;
};

QString outcomeText(HistoryEntry::Outcome outcome);
// Throws JsonDecodeError for text that names no outcome.
HistoryEntry::Outcome outcomeFromText(const QString &text);

// The history file's form: a JSON array of entries, in list order.
QByteArray encodeHistory(const QList<HistoryEntry> &entries);
// Throws JsonDecodeError when the bytes are not an array of well-formed entries.
QList<HistoryEntry> decodeHistory(const QByteArray &bytes);

} // namespace stashwick
