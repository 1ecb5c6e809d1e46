/*
 * Turns the library and its collections into JSON and back. Writing the whole library encodes each
 * item on its own, then joins the texts with commas between the head and tail that fileFrame()
 * cuts from a library without items.
 */
#include "core/LibrarySnapshot.h"

#include "core/LibraryFileReader.h"
#include "core/RecordJson.h"

namespace stashwick {

QJsonObject ItemCollection::toJson() const
{
    return records::jsonObject(*this, newerMembers);
}

ItemCollection ItemCollection::fromJson(const JsonReader &reader)
{
    return records::readRecord<ItemCollection>(reader);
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
    // Without a favorites collection, no item is a favorite.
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
    // Debug builds check the count; elsewhere the texts are written as given, since `items` is not
    // read again here.
    Q_ASSERT(itemTexts.size() == items.size());
    const FileFrame frame = fileFrame(collections, favoritesID, version, newerMembers);
    qsizetype size = frame.head.size() + frame.tail.size();
    // One byte more for a comma after each text, though the last has none: texts of 10 and 20
    // bytes reserve 32 beside the frame and use 31.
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

LibrarySnapshot::FileFrame LibrarySnapshot::fileFrame(const QList<ItemCollection> &collections,
                                                      const std::optional<QUuid> &favoritesID, std::int64_t version,
                                                      const JsonMemberTexts &newerMembers)
{
    LibrarySnapshot library;
    library.version = version;
    library.collections = collections;
    library.favoritesID = favoritesID;
    QByteArray text;
    records::RecordText writer(text);
    writer.write(library, newerMembers);
    // `items` was left empty, so the writer's itemsAt() is the one byte position where the item
    // texts belong. Both halves are cut there, and head followed directly by tail is the text of a
    // library with no items.
    return FileFrame{text.first(writer.itemsAt()), text.sliced(writer.itemsAt())};
}

LibrarySnapshot LibrarySnapshot::fromJson(const JsonReader &reader)
{
    return records::readRecord<LibrarySnapshot>(reader);
}

LibrarySnapshot LibrarySnapshot::fromFileContents(const QByteArray &bytes)
{
    return readLibraryFile(bytes);
}

} // namespace stashwick
