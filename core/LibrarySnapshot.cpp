#include "core/LibrarySnapshot.h"

#include "core/JsonText.h"
#include "core/LibraryFileReader.h"

#include <QJsonArray>

#include <array>
#include <utility>

namespace stashwick {
namespace {

constexpr std::array kCollectionKeys = {QLatin1StringView("id"), QLatin1StringView("name"),
                                        QLatin1StringView("itemIDs"), QLatin1StringView("createdAt")};
constexpr std::array kLibraryKeys = {QLatin1StringView("version"), QLatin1StringView("items"),
                                     QLatin1StringView("collections"), QLatin1StringView("favoritesID")};

} // namespace

QJsonObject ItemCollection::toJson() const
{
    QJsonArray members;
    for (const QUuid &member : itemIDs)
        members.append(uuidText(member));
    JsonWriter writer(newerMembers);
    writer.set("id", id).set("name", name).set("itemIDs", members).set("createdAt", createdAt);
    return writer.object();
}

void ItemCollection::appendJsonText(QByteArray &out) const
{
    JsonObjectText object(out, &newerMembers);
    object.number("createdAt", createdAt.secondsSinceReference).string("id", uuidText(id));
    QByteArray &members = object.raw("itemIDs");
    members += '[';
    bool first = true;
    for (const QUuid &member : itemIDs) {
        if (!std::exchange(first, false))
            members += ',';
        appendJsonString(members, uuidText(member));
    }
    members += ']';
    object.string("name", name).close();
}

ItemCollection ItemCollection::fromJson(const JsonReader &reader)
{
    ItemCollection collection{reader.uuid("id"), reader.string("name"), {}, reader.time("createdAt")};
    for (const QJsonValue &member : reader.array("itemIDs"))
        collection.itemIDs.insert(JsonReader::uuidElement(member));
    collection.newerMembers = membersOtherThan(reader.raw(), kCollectionKeys);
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
    QList<QByteArray> encoded;
    encoded.reserve(items.size());
    for (const SavedItem &item : items)
        encoded.append(item.toJsonText());
    return toJson(encoded);
}

QByteArray LibrarySnapshot::toJson(const QList<QByteArray> &itemTexts) const
{
    Q_ASSERT(itemTexts.size() == items.size());
    const FileFrame frame = fileFrame(collections, favoritesID, version, newerMembers);
    qsizetype size = frame.head.size() + frame.tail.size();
    for (const QByteArray &text : itemTexts)
        size += text.size() + 1;
    QByteArray out;
    out.reserve(size);
    out += frame.head;
    for (qsizetype i = 0; i < itemTexts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += itemTexts[i];
    }
    out += frame.tail;
    return out;
}

// The keys in QJsonObject's order.
LibrarySnapshot::FileFrame LibrarySnapshot::fileFrame(const QList<ItemCollection> &collections,
                                                      const std::optional<QUuid> &favoritesID, std::int64_t version,
                                                      const QJsonObject &newerMembers)
{
    QByteArray text;
    JsonObjectText object(text, &newerMembers);
    QByteArray &list = object.raw("collections");
    list += '[';
    for (qsizetype i = 0; i < collections.size(); ++i) {
        if (i > 0)
            list += ',';
        collections[i].appendJsonText(list);
    }
    list += ']';
    if (favoritesID)
        object.string("favoritesID", uuidText(*favoritesID));
    object.raw("items") += '[';
    const qsizetype itemsAt = text.size();
    text += ']';
    object.integer("version", version).close();
    return FileFrame{text.first(itemsAt), text.sliced(itemsAt)};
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
    snapshot.newerMembers = membersOtherThan(reader.raw(), kLibraryKeys);
    return snapshot;
}

LibrarySnapshot LibrarySnapshot::fromFileContents(const QByteArray &bytes)
{
    return readLibraryFile(bytes);
}

} // namespace stashwick
