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

#include <functional>

using namespace stashwick;

namespace {

const QJsonObject kTopLevelMembers{{"shelves", QJsonArray{QJsonObject{{"name", "Later"}, {"order", 2}}}},
                                   {"zoom", 1.5}};
const QJsonObject kItemMembers{
    {"album", QJsonObject{{"title", "Trip"}, {"cover", QJsonValue::Null}}}, {"aRating", 4}, {"watched", true}};
const QJsonObject kSourceMembers{{"embed", "https://example.com/e/1"}, {"aa", QJsonArray{1, 2}}};
const QJsonObject kCollectionMembers{{"colour", "teal"}, {"pinned", false}};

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
        if (object.value(member.key()) != member.value())
            return testing::AssertionFailure() << "lost \"" << member.key().toStdString() << "\" in "
                                               << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    }
    return testing::AssertionSuccess();
}

const SavedItem kEdited = test::makeItem("url:edited");
const SavedItem kKept = test::makeItem("url:kept");
const SavedItem kDeleted = test::makeItem("url:deleted");
const ItemCollection kTheirCollection{QUuid::createUuid(), "Theirs", {kKept.id}, TimePoint{5}};
const ItemCollection kOtherCollection{QUuid::createUuid(), "Other", {}, TimePoint{6}};

QByteArray newerFile(QJsonDocument::JsonFormat format)
{
    QJsonArray items;
    for (const SavedItem &item : {kEdited, kKept, kDeleted}) {
        QJsonObject object = withMembers(item.toJson(), kItemMembers);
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

struct Edit {
    const char *name;
    std::function<void(LibraryStore &)> run;
};

void PrintTo(const Edit &edit, std::ostream *os)
{
    *os << edit.name;
}

const Edit kEdits[] = {
    {"add a collection", [](LibraryStore &store) { store.createCollection("New", {kKept.id}); }},
    {"rename a collection", [](LibraryStore &store) { store.renameCollection(kTheirCollection.id, "Renamed"); }},
    {"delete a collection", [](LibraryStore &store) { store.deleteCollection(kOtherCollection.id); }},
    {"add to a collection", [](LibraryStore &store) { store.setMembership({kEdited.id}, kTheirCollection.id, true); }},
    {"retitle an item", [](LibraryStore &store) { store.setCustomTitle(QString("Mine now"), kEdited.id); }},
    {"delete an item", [](LibraryStore &store) { store.deleteItems({kDeleted.id}); }},
    {"save an item",
     [](LibraryStore &store) {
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
    QDir().mkpath(root);
    {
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
        if (item["source"]["identity"] == "url:new")
            continue;
        ++itemsFromThem;
        EXPECT_TRUE(holds(item.toObject(), kItemMembers));
        EXPECT_TRUE(holds(item["source"].toObject(), kSourceMembers));
    }
    EXPECT_EQ(itemsFromThem, edit.name == std::string("delete an item") ? 2 : 3);
    int collectionsFromThem = 0;
    for (const QJsonValue collection : written.value("collections").toArray()) {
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
                             return test::caseName(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == QJsonDocument::Compact ? "Compact" : "Indented");
                         });

TEST(NewerMembers, ReadTheSameByBothReadersAndWrittenAsTheReferenceEncoderWrites)
{
    const QByteArray file = newerFile(QJsonDocument::Compact);
    const LibrarySnapshot read = LibrarySnapshot::fromFileContents(file);
    EXPECT_EQ(read, readLibraryFileWithQt(file));
    EXPECT_EQ(read.newerMembers, kTopLevelMembers);
    ASSERT_EQ(read.items.size(), 3);
    EXPECT_EQ(read.items[1].newerMembers, kItemMembers);
    EXPECT_EQ(read.items[1].newerSourceMembers, kSourceMembers);
    ASSERT_EQ(read.collections.size(), 2);
    EXPECT_EQ(read.collections[0].newerMembers, kCollectionMembers);
    // Keys sort around the known ones ("aRating" before "audioName", "zoom" after "version").
    EXPECT_EQ(read.toJson(), file);
}

} // namespace
