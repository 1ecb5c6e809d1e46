// A library file written by a newer version holds members this one does not know, at the top
// level, in items and their source links, and in collections. Edits made here must write each of them back as it was.
#include "core/LibraryFileReader.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace stashwick;

namespace {

// Checks that JSON members unknown to this version survive being read, edited and written back.
// One group of tests builds a whole file with `newerFile`, lets `LibraryStore` edit it twice, and
// looks for the members again in the JSON on disk. The other splices raw text into a small file
// with `fileWithMember`, to reach nesting depths, repeated keys and number spellings that a
// `QJsonObject` would refuse or normalise. Results are compared with `readLibraryFileWithQt`, so
// the two readers must agree. The items and collections the files are built from are shared
// constants.
const QJsonObject kTopLevelMembers{{"shelves", QJsonArray{QJsonObject{{"name", "Later"}, {"order", 2}}}},
                                   {"zoom", 1.5}};
const QJsonObject kItemMembers{
    {"album", QJsonObject{{"title", "Trip"}, {"cover", QJsonValue::Null}}}, {"aRating", 4}, {"watched", true}};
const QJsonObject kSourceMembers{{"embed", "https://example.com/e/1"}, {"aa", QJsonArray{1, 2}}};
const QJsonObject kCollectionMembers{{"colour", "teal"}, {"pinned", false}};

// Takes `object` by value, so the record passed in stays as it was. A key that is already there
// would be overwritten, so the member sets must not reuse a name this version writes.
QJsonObject withMembers(QJsonObject object, const QJsonObject &members)
{
    for (auto member = members.constBegin(); member != members.constEnd(); ++member)
        object.insert(member.key(), member.value());
    return object;
}

// Whether every member of `members` is in `object` with its value.
testing::AssertionResult holds(const QJsonObject &object, const QJsonObject &members)
{
    for (auto member = members.constBegin(); member != members.constEnd(); ++member) {
        // A missing key gives an undefined value, which equals no stored one, not even null. A
        // lost member and a changed one therefore both fail here.
        if (object.value(member.key()) != member.value())
            return testing::AssertionFailure() << "lost \"" << member.key().toStdString() << "\" in "
                                               << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }
    return testing::AssertionSuccess();
}

// These are set up in the order written, and the collection below reads `kKept.id`, so the items
// must stay above it.
const SavedItem kEdited = test::makeItem("url:edited");
const SavedItem kKept = test::makeItem("url:kept");
const SavedItem kDeleted = test::makeItem("url:deleted");
// Holds only `kKept`, which leaves `kEdited` free to be added by an edit and `kDeleted` free to go
// without touching a collection.
const ItemCollection kTheirCollection{QUuid::createUuid(), "Theirs", {kKept.id}, TimePoint{5}};
const ItemCollection kOtherCollection{QUuid::createUuid(), "Other", {}, TimePoint{6}};

QByteArray newerFile(QJsonDocument::JsonFormat format)
{
    QJsonArray items;
    for (const SavedItem &item : {kEdited, kKept, kDeleted}) {
        QJsonObject object = withMembers(item.toJson(), kItemMembers);
        // `toObject()` gives a copy, so the extended source has to be put back into the item.
        object.insert("source", withMembers(object.value("source").toObject(), kSourceMembers));
        items.append(object);
    }
    QJsonArray collections;
    for (const ItemCollection &collection : {kTheirCollection, kOtherCollection})
        collections.append(withMembers(collection.toJson(), kCollectionMembers));
    const QJsonObject top =
        withMembers(QJsonObject{{"version", 1}, {"items", items}, {"collections", collections}}, kTopLevelMembers);
    return QJsonDocument(top).toJson(format);
}

// One change made through the store's own methods. The name also picks the expected counts in the
// test, so renaming "delete an item" or "delete a collection" here must be followed there.
struct Edit {
    const char *name;
    std::function<void(LibraryStore &)> run;
};

void PrintTo(const Edit &edit, std::ostream *os)
{
    *os << edit.name;
}

// Between them the edits add, change and remove both items and collections, so records that are
// rewritten and records that are merely carried along are both checked.
const Edit kEdits[] = {
    {"add a collection", [](LibraryStore &store) { store.createCollection("New", {kKept.id}); }},
    {"rename a collection", [](LibraryStore &store) { store.renameCollection(kTheirCollection.id, "Renamed"); }},
    {"delete a collection", [](LibraryStore &store) { store.deleteCollection(kOtherCollection.id); }},
    {"add to a collection", [](LibraryStore &store) { store.setMembership({kEdited.id}, kTheirCollection.id, true); }},
    {"retitle an item", [](LibraryStore &store) { store.setCustomTitle(QString("Mine now"), kEdited.id); }},
    {"delete an item", [](LibraryStore &store) { store.deleteItems({kDeleted.id}); }},
    {"save an item",
     [](LibraryStore &store) {
         // The media is staged in the same store before the save that takes it.
         const SavedItem item = test::makeItem("url:new");
         store.save(item, test::stageMedia(store, item), std::nullopt, std::nullopt);
     }},
};

class NewerMembers : public testing::TestWithParam<std::tuple<Edit, QJsonDocument::JsonFormat>> {};

TEST_P(NewerMembers, SurviveEveryEditAndASecondOne)
{
    const auto &[edit, format] = GetParam();
    test::TempDir dir;
    const QString root = dir.filePath("Stashwick");
    // Opening a file for writing does not make its parent folder, so the folder must exist first.
    QDir().mkpath(root);
    {
        // The inner scope closes the file, and so flushes it, before the store opens the library.
        QFile file(root + "/library.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(newerFile(format));
    }
    LibraryStore store(root, test::fixedClock(9));
    edit.run(store);
    // The first edit after opening may write every item anew; a second copies them.
    store.createCollection("Second edit", {});

    const QJsonObject written = QJsonDocument::fromJson(test::readAll(root + "/library.json")).object();
    EXPECT_TRUE(holds(written, kTopLevelMembers));
    EXPECT_EQ(written.value("version"), 1);
    int itemsFromThem = 0;
    for (const QJsonValue item : written.value("items").toArray()) {
        // This item was made here and never had newer members, so it is neither checked nor
        // counted.
        if (item["source"]["identity"] == "url:new")
            continue;
        ++itemsFromThem;
        EXPECT_TRUE(holds(item.toObject(), kItemMembers));
        EXPECT_TRUE(holds(item["source"].toObject(), kSourceMembers));
    }
    // The count keeps the loop from passing on an empty list. Three items came from the file and
    // only the deletion takes one away. The comparison with a `std::string` compares text rather
    // than pointers.
    EXPECT_EQ(itemsFromThem, edit.name == std::string("delete an item") ? 2 : 3);
    int collectionsFromThem = 0;
    for (const QJsonValue collection : written.value("collections").toArray()) {
        // Matched by id, since one of the edits changes the title. "New" and "Second edit" have
        // other ids and are passed over.
        const QUuid id(collection["id"].toString());
        if (id != kTheirCollection.id && id != kOtherCollection.id)
            continue;
        ++collectionsFromThem;
        EXPECT_TRUE(holds(collection.toObject(), kCollectionMembers));
    }
    EXPECT_EQ(collectionsFromThem, edit.name == std::string("delete a collection") ? 1 : 2);
    // What this version reads of the file is what it holds.
    EXPECT_EQ(LibrarySnapshot::fromFileContents(test::readAll(root + "/library.json")), store.snapshot());
}

INSTANTIATE_TEST_SUITE_P(Cases, NewerMembers,
                         testing::Combine(testing::ValuesIn(kEdits),
                                          testing::Values(QJsonDocument::Compact, QJsonDocument::Indented)),
                         [](const auto &info) {
                             // Each edit runs once per format, so the format must be part of the
                             // name to keep test names unique.
                             return test::caseName(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == QJsonDocument::Compact ? "Compact" : "Indented");
                         });

TEST(NewerMembers, ReadTheSameByBothReadersAndWrittenAsTheReferenceEncoderWrites)
{
    // Compact, because the last check compares bytes with what `toJson` writes.
    const QByteArray file = newerFile(QJsonDocument::Compact);
    const LibrarySnapshot read = LibrarySnapshot::fromFileContents(file);
    EXPECT_EQ(read, readLibraryFileWithQt(file));
    EXPECT_EQ(read.newerMembers.toObject(), kTopLevelMembers);
    ASSERT_EQ(read.items.size(), 3);
    EXPECT_EQ(read.items[1].newerMembers.toObject(), kItemMembers);
    EXPECT_EQ(read.items[1].newerSourceMembers.toObject(), kSourceMembers);
    ASSERT_EQ(read.collections.size(), 2);
    EXPECT_EQ(read.collections[0].newerMembers.toObject(), kCollectionMembers);
    // Keys sort around the known ones ("aRating" before "audioName", "zoom" after "version").
    EXPECT_EQ(read.toJson(), file);
}

} // namespace

namespace {

// A library file of two items and a collection, with one member of a newer version given
// as text at `place`: "top", "item", "source" or "collection".
QByteArray fileWithMember(const char *place, const QByteArray &key, const QByteArray &value)
{
    // The value goes in as raw text, so its depth, key order and number spelling reach the readers
    // unchanged.
    const QByteArray member = '"' + key + "\":" + value;
    const auto with = [&](QByteArray object, const char *here) {
        // Position 1 is just behind the opening brace: `{"version":1}` becomes
        // `{"zoom":2,"version":1}`. The added comma needs a member after it, so an empty object
        // would become invalid JSON.
        if (std::strcmp(place, here) == 0)
            object.insert(1, member + ',');
        return object;
    };
    QByteArray first = kEdited.toJsonText();
    // The source lies inside the item's text, so it is found by its key. This relies on compact
    // text with no space after the colon; otherwise nothing would be inserted.
    if (std::strcmp(place, "source") == 0)
        first.replace("\"source\":{", "\"source\":{" + member + ',');
    // Only the first item gets the member; the second stays plain, to show that a neighbour is
    // unaffected.
    const QByteArray items = '[' + with(first, "item") + ',' + kKept.toJsonText() + ']';
    const QByteArray collection =
        with(QJsonDocument(kTheirCollection.toJson()).toJson(QJsonDocument::Compact), "collection");
    return with("{\"version\":1,\"items\":" + items + ",\"collections\":[" + collection + "]}", "top");
}

// A number inside `depth` arrays: `nested(2)` is `[[1]]`.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + "1" + QByteArray(depth, ']');
}

// The newer members that the place's record keeps.
const JsonMemberTexts &membersAt(const LibrarySnapshot &library, const char *place)
{
    // As a `std::string`, so that `==` compares the text. The reference returned points into
    // `library` and lasts no longer than it does.
    const std::string where = place;
    if (where == "top")
        return library.newerMembers;
    if (where == "item")
        return library.items[0].newerMembers;
    if (where == "source")
        return library.items[0].newerSourceMembers;
    return library.collections[0].newerMembers;
}

struct DepthCase {
    const char *place;
    // Counts the value's own brackets only. The objects and arrays around it add to the nesting a
    // reader meets: one level at the top, three in an item.
    int depth;
    bool kept;
};

void PrintTo(const DepthCase &c, std::ostream *os)
{
    *os << c.place << " " << c.depth;
}

class DeepNewerMembers : public testing::TestWithParam<DepthCase> {};

// A member nested deeper than any reader takes is dropped from its record, and only it: the
// user's items, their other members and the rest of the file read as ever.
TEST_P(DeepNewerMembers, AreKeptOrDroppedWithTheirRecordKept)
{
    const DepthCase &c = GetParam();
    QByteArray file = fileWithMember(c.place, "deep", nested(c.depth));
    // Placed before the first "version", which is the top-level one. In the "top" cases this puts
    // "zoom" right after the deep member, so the reader must find its way past what it drops.
    file.insert(file.indexOf("\"version\""), "\"zoom\":2,");
    LibrarySnapshot read;
    ASSERT_NO_THROW(read = LibrarySnapshot::fromFileContents(file));
    EXPECT_EQ(read, readLibraryFileWithQt(file));
    ASSERT_EQ(read.items.size(), 2);
    EXPECT_EQ(read.items[1], kKept);
    EXPECT_EQ(read.items[0].id, kEdited.id);
    EXPECT_EQ(read.items[0].source.parts().url, kEdited.source.parts().url);
    ASSERT_EQ(read.collections.size(), 1);
    EXPECT_EQ(read.collections[0].itemIDs, kTheirCollection.itemIDs);
    EXPECT_TRUE(read.newerMembers.contains("zoom"));
    EXPECT_EQ(membersAt(read, c.place).contains("deep"), c.kept);
    if (c.kept) {
        // In the "top" case "zoom" is kept as well, but "deep" comes before it both in the file
        // and in key order, so it is the first.
        EXPECT_EQ(membersAt(read, c.place).members().first().text, nested(c.depth));
    }
    // What was kept must still be readable once written: a member accepted on reading must not
    // make the next reading fail or drop it.
    EXPECT_EQ(LibrarySnapshot::fromFileContents(read.toJson()), read);
}

// The depths lie on both sides of the 1024 levels that Qt's JSON parser takes: 900 at the top is
// kept, 1030 is dropped. The depth of 100000 would exhaust the stack of a reader that recursed
// without a limit.
INSTANTIATE_TEST_SUITE_P(Cases, DeepNewerMembers,
                         testing::Values(DepthCase{"item", 500, true}, DepthCase{"item", 1100, false},
                                         DepthCase{"item", 100000, false}, DepthCase{"source", 2000, false},
                                         DepthCase{"collection", 5000, false}, DepthCase{"top", 1030, false},
                                         DepthCase{"top", 900, true}));

TEST(DeepNewerMembers, TwoInOneRecordGoBothAndAKnownMemberTooDeepLeavesTheFileUnreadable)
{
    QByteArray file = fileWithMember("item", "a", nested(2000));
    // Puts a second deep member in front of the first, so the item starts with "b" and then "a".
    // Dropping one must not stop the reader from dropping the next.
    file.replace("\"a\":", "\"b\":" + nested(3000) + ",\"a\":");
    const LibrarySnapshot read = LibrarySnapshot::fromFileContents(file);
    ASSERT_EQ(read.items.size(), 2);
    EXPECT_TRUE(read.items[0].newerMembers.isEmpty());
    EXPECT_EQ(read.items[0].id, kEdited.id);

    // A member this version knows, in a shape it does not take, is no newer version's.
    QByteArray known = kEdited.toJsonText();
    // Needs the item to be written with an empty `photoNames`. If nothing matched, the file would
    // stay readable and the check below would fail.
    known.replace("\"photoNames\":[]", "\"photoNames\":" + nested(2000));
    const QByteArray unreadable = "{\"version\":1,\"items\":[" + known + "],\"collections\":[]}";
    EXPECT_THROW(LibrarySnapshot::fromFileContents(unreadable), LibraryError);
}

// One member with very many keys: read in one pass and sorted once, and written back as
// QJsonDocument writes what it reads, whichever reader read it.
TEST(NewerMembers, AMemberOfManyKeysReadsAsTheReferenceReadsIt)
{
    QByteArray value = "{";
    constexpr int kKeys = 20000;
    // 7919 shares no factor with 20000, so each key from k0 to k19999 comes up exactly once but
    // out of order: k0, k7919, k15838, k3757. The largest product, about 158 million, fits an int.
    for (int i = 0; i < kKeys; ++i)
        value += (i ? ",\"k" : "\"k") + QByteArray::number((i * 7919) % kKeys) + "\":" + QByteArray::number(i);
    // "k5" is already among the keys above, so this repeats it with another value; the expected
    // text below settles which of the two stays.
    value += ",\"k5\":\"last of a repeated key\"}";
    const QByteArray file = fileWithMember("item", "many", value);
    const LibrarySnapshot read = LibrarySnapshot::fromFileContents(file);
    EXPECT_EQ(read, readLibraryFileWithQt(file));
    const QByteArray expected = QJsonDocument(QJsonDocument::fromJson(value).object()).toJson(QJsonDocument::Compact);
    ASSERT_EQ(read.items[0].newerMembers.members().size(), 1);
    EXPECT_EQ(read.items[0].newerMembers.members().first().text, expected);
}

// The two readers keep each value's text as QJsonDocument writes what it reads, down to how
// a number is spelled: "1e18" is the whole number it reads as.
TEST(NewerMembers, ReadTheSameByBothReadersToTheByte)
{
    // Mixes whole numbers written with exponents or fractions, and 9223372036854775808, one more
    // than a signed 64-bit integer holds. "z" stands before "a" so that sorting shows too. The raw
    // literal leaves the backslashes for the JSON reader to decode.
    const QByteArray value = R"({"z":[1e18,-1e18,9223372036854775808,1.0,2.5e1,1e-5,0.1,9.3e18,1E300,-3.0,)"
                             R"("\u00e9\n",true,null,{"b":1,"a":[]}],"a":{}})";
    const QByteArray file = fileWithMember("item", "numbers", value);
    const LibrarySnapshot fast = LibrarySnapshot::fromFileContents(file);
    const LibrarySnapshot reference = readLibraryFileWithQt(file);
    EXPECT_EQ(fast.items[0].newerMembers.members().first().text,
              reference.items[0].newerMembers.members().first().text);
    // Compares the whole file as well, so a difference outside this one member would also show.
    EXPECT_EQ(fast.toJson(), reference.toJson());
    EXPECT_EQ(fast.items[0].newerMembers.members().first().text,
              QJsonDocument(QJsonDocument::fromJson(value).object()).toJson(QJsonDocument::Compact));
}

} // namespace
