// The whole library as one value (the top level of "library.json") and the user's named
// collections of items.
#pragma once

#include "core/JsonCoding.h"
#include "core/LibraryError.h"
#include "core/SavedItem.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

namespace stashwick {

struct ItemCollection {
    QUuid id;
    QString name;
    QSet<QUuid> itemIDs;
    TimePoint createdAt;
    // What a newer version stored with the collection, kept as it was read.
    JsonMemberTexts newerMembers = {};

    QJsonObject toJson() const;
    static ItemCollection fromJson(const JsonReader &reader);

    friend bool operator==(const ItemCollection &, const ItemCollection &) = default;
};

struct LibrarySnapshot {
    static constexpr std::int64_t kCurrentVersion = 1;

    std::int64_t version = kCurrentVersion;
    QList<SavedItem> items;            // newest first
    QList<ItemCollection> collections; // in the order they were made
    std::optional<QUuid> favoritesID;
    // What a newer version stored at the top of the file, kept as it was read.
    JsonMemberTexts newerMembers;

    // The collection named by favoritesID, when it still exists.
    const ItemCollection *favorites() const;
    bool isFavorite(const QUuid &itemID) const;

    // Compact JSON of the library file; throws JsonEncodeError for a value it cannot hold.
    QByteArray toJson() const;
    // The same around the items' texts as they are already encoded, one per item in order.
    QByteArray toJson(const QList<QByteArray> &itemTexts) const;
    // The file's text before and after its items' texts, which go between, separated by
    // commas, for a library with these members.
    struct FileFrame {
        QByteArray head;
        QByteArray tail;
    };
    static FileFrame fileFrame(const QList<ItemCollection> &collections, const std::optional<QUuid> &favoritesID,
                               std::int64_t version, const JsonMemberTexts &newerMembers);
    // Reads the library file's object; throws JsonDecodeError when any rule is broken.
    static LibrarySnapshot fromJson(const JsonReader &reader);
    // Reads a whole library file; throws LibraryError UnsupportedVersion for another
    // version and CorruptLibrary for anything that breaks a reading rule.
    static LibrarySnapshot fromFileContents(const QByteArray &bytes);

    friend bool operator==(const LibrarySnapshot &, const LibrarySnapshot &) = default;
};

} // namespace stashwick
