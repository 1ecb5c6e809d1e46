#include "core/LibrarySnapshot.h"

#include <QJsonArray>

namespace stashwick {

QJsonObject ItemCollection::toJson() const
{
    QJsonArray members;
    for (const QUuid &member : itemIDs)
        members.append(uuidText(member));
    JsonWriter writer;
    writer.set("id", id).set("name", name).set("itemIDs", members).set("createdAt", createdAt);
    return writer.object();
}

ItemCollection ItemCollection::fromJson(const JsonReader &reader)
{
    ItemCollection collection{reader.uuid("id"), reader.string("name"), {}, reader.time("createdAt")};
    for (const QJsonValue &member : reader.array("itemIDs"))
        collection.itemIDs.insert(JsonReader::uuidElement(member));
    return collection;
}

const ItemCollection *LibrarySnapshot::favorites() const
{
    if (!favoritesID)
        return nullptr;
    for (const ItemCollection &collection : collections) {
        if (collection.id == *favoritesID)
            return &collection;
    }
    return nullptr;
}

bool LibrarySnapshot::isFavorite(const QUuid &itemID) const
{
    const ItemCollection *collection = favorites();
    return collection && collection->itemIDs.contains(itemID);
}

QByteArray LibrarySnapshot::toJson() const
{
    QJsonArray itemArray;
    for (const SavedItem &item : items)
        itemArray.append(item.toJson());
    QJsonArray collectionArray;
    for (const ItemCollection &collection : collections)
        collectionArray.append(collection.toJson());
    JsonWriter writer;
    writer.set("version", version)
        .set("items", itemArray)
        .set("collections", collectionArray)
        .set("favoritesID", favoritesID);
    return writer.compact();
}

LibrarySnapshot LibrarySnapshot::fromJson(const JsonReader &reader)
{
    LibrarySnapshot snapshot;
    snapshot.version = reader.integer("version");
    const QJsonArray itemArray = reader.array("items");
    snapshot.items.reserve(itemArray.size());
    for (const QJsonValue &value : itemArray)
        snapshot.items.append(SavedItem::fromJson(JsonReader(value)));
    for (const QJsonValue &value : reader.array("collections"))
        snapshot.collections.append(ItemCollection::fromJson(JsonReader(value)));
    snapshot.favoritesID = reader.optionalUuid("favoritesID");
    return snapshot;
}

LibrarySnapshot LibrarySnapshot::fromFileContents(const QByteArray &bytes)
{
    try {
        const JsonReader reader = JsonReader::document(bytes);
        // A newer format may not decode as this one does: its version decides first.
        if (reader.integer("version") != kCurrentVersion)
            throw LibraryError(LibraryError::Case::UnsupportedVersion);
        return fromJson(reader);
    } catch (const LibraryError &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &) {
        throw LibraryError(LibraryError::Case::CorruptLibrary);
    }
}

} // namespace stashwick
