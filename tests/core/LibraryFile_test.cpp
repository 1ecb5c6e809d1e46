#include "core/AtomicFile.h"
#include "core/JsonText.h"
#include "core/LibraryFile.h"
#include "core/LibraryFileReader.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <variant>

using namespace stashwick;

namespace {

// The whole file as QJsonDocument encodes it: what every write made before items kept their text.
QByteArray qtEncoding(const LibrarySnapshot &snapshot)
{
    QJsonArray items;
    for (const SavedItem &item : snapshot.items)
        items.append(item.toJson());
    QJsonArray collections;
    for (const ItemCollection &collection : snapshot.collections)
        collections.append(collection.toJson());
    JsonWriter writer;
    writer.set("version", snapshot.version)
        .set("items", items)
        .set("collections", collections)
        .set("favoritesID", snapshot.favoritesID);
    return writer.compact();
}

QByteArray qtStringText(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray ownStringText(const QString &text)
{
    QByteArray out;
    appendJsonString(out, text);
    return out;
}

TEST(JsonText, WritesEveryUtf16UnitAsQJsonDocumentDoes)
{
    for (char32_t unit = 0; unit <= 0xffff; ++unit) {
        const QString text = QString(QChar(char16_t(unit))) + u'a';
        ASSERT_EQ(ownStringText(text), qtStringText(text)) << "unit " << unsigned(unit);
    }
    for (const QString &text : {QString::fromUtf8("\xF0\x9F\x91\xA8 pair"), QStringLiteral("\xd83d"),
                                QString(QChar(0xd83d)) + QChar(0xd83d) + QChar(0xdc68), QString(QChar(0xdc68)) + QChar(0xd83d),
                                QStringLiteral("\"quoted\" \\ back\n\t\x01"), QString()})
        EXPECT_EQ(ownStringText(text), qtStringText(text));
}

TEST(JsonText, WritesNumbersAsQJsonDocumentDoes)
{
    const double exact = 9007199254740992.0;
    for (const double value : {0.0, -0.0, 1.0, -1.0, 0.1, 12.5, 1e15, 1e16, exact, exact + 2, -exact, -exact - 2, 1e21,
                               5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 1.0 / 3, 780000000.25, 123456789012345680.0}) {
        QByteArray own;
        appendJsonNumber(own, value);
        const QByteArray qt = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        EXPECT_EQ(own, qt.mid(1, qt.size() - 2)) << value;
    }
    for (const std::int64_t value : {std::int64_t(0), std::int64_t(-7), std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()}) {
        QByteArray own;
        appendJsonInteger(own, value);
        EXPECT_EQ(own, QByteArray::number(qint64(value)));
    }
}

LibrarySnapshot variedSnapshot()
{
    LibrarySnapshot snapshot;
    SavedItem photos = test::makeItem("video:123", MediaKind::Photos);
    photos.audioName = "sound \"one\".m4a";
    photos.likes = 5;
    photos.comments = 0;
    photos.views = 9007199254740992;
    photos.customTitle = QString::fromUtf8("Mine \xE2\x80\xA8 \xF0\x9F\x98\x80");
    photos.caption = QStringLiteral("tab\there\r\nand \x1f control");
    photos.duration = 0.1;
    SavedItem bare = test::makeItem("url:https://example.com/b", MediaKind::Audio);
    bare.creator.reset();
    bare.caption.reset();
    bare.duration = -0.0;
    bare.createdAt = TimePoint{-1e300};
    snapshot.items = {photos, bare, test::makeItem("url:three")};
    snapshot.collections = {ItemCollection{QUuid::createUuid(), "Faves", {photos.id, bare.id}, TimePoint{1.5}},
                            ItemCollection{QUuid::createUuid(), "Empty", {}, TimePoint{-3}}};
    snapshot.favoritesID = snapshot.collections.first().id;
    return snapshot;
}

TEST(LibraryFile, EncodesItemsAndTheWholeFileAsQJsonDocumentDid)
{
    const LibrarySnapshot snapshot = variedSnapshot();
    for (const SavedItem &item : snapshot.items)
        EXPECT_EQ(item.toJsonText(), QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(snapshot.toJson(), qtEncoding(snapshot));
    EXPECT_EQ(LibrarySnapshot().toJson(), qtEncoding(LibrarySnapshot()));

    SavedItem broken = snapshot.items.first();
    broken.duration = std::nan("");
    EXPECT_THROW(broken.toJsonText(), JsonEncodeError);
}

TEST(LibraryFile, AFileItWroteReadsBackByteForByte)
{
    const LibrarySnapshot original = variedSnapshot();
    const QByteArray written = qtEncoding(original);
    const LibraryFile file = LibraryFile::read(written);
    EXPECT_EQ(file.snapshot(), original);
    EXPECT_EQ(file.contents(), written);
}

TEST(LibraryFile, AChangeWritesWhatAWholeReEncodeWould)
{
    // A file in another form than ours: spaced out, with a key we do not know and a
    // number written as a fraction. A change rewrites it all in our form.
    const LibrarySnapshot original = variedSnapshot();
    QJsonObject top = QJsonDocument::fromJson(qtEncoding(original)).object();
    QJsonArray items = top.value("items").toArray();
    QJsonObject first = items.at(0).toObject();
    first.insert("somethingNewer", QJsonArray{1, 2});
    items.replace(0, first);
    top.insert("items", items);
    QByteArray indented = QJsonDocument(top).toJson(QJsonDocument::Indented);
    indented.replace("\"width\": 1080", "\"width\": 1080.0");
    const LibraryFile file = LibraryFile::read(indented);
    ASSERT_EQ(file.snapshot(), original);
    EXPECT_EQ(file.contents(), qtEncoding(original));

    LibrarySnapshot next = original;
    next.items[1].customTitle = "Retitled";
    next.items.prepend(test::makeItem("url:four"));
    next.items.removeAt(3);
    next.collections.removeLast();
    const LibraryFile changed = file.changedTo(next);
    EXPECT_EQ(changed.snapshot(), next);
    EXPECT_EQ(changed.contents(), qtEncoding(next));
}

struct ReaderCase {
    const char *name;
    QByteArray file;
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// The outcome of reading: the snapshot, or which error.
std::variant<LibrarySnapshot, LibraryError::Case> outcome(const std::function<LibrarySnapshot()> &read)
{
    try {
        return read();
    } catch (const LibraryError &error) {
        return error.kind();
    }
}

class FastReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(FastReader, ReadsAsTheReferenceReaderDoes)
{
    const QByteArray file = GetParam().file;
    const auto expected = outcome([&] { return readLibraryFileWithQt(file); });
    const auto actual = outcome([&] { return readLibraryFile(file); });
    EXPECT_EQ(actual, expected);
}

QByteArray withItem(const QByteArray &itemText, const QByteArray &version = "1")
{
    return R"({"collections":[],"items":[)" + itemText + R"(],"version":)" + version + "}";
}

QByteArray itemText()
{
    return variedSnapshot().items.last().toJsonText();
}

QByteArray itemWith(const QByteArray &from, const QByteArray &to)
{
    QByteArray text = itemText();
    return text.replace(from, to);
}

QByteArray deeplyNested(int depth)
{
    return withItem(itemWith("\"width\":1080", "\"deep\":" + QByteArray(depth, '[') + QByteArray(depth, ']') +
                                                    ",\"width\":1080"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastReader,
    testing::Values(
        ReaderCase{"our own form", qtEncoding(variedSnapshot())},
        ReaderCase{"indented", QJsonDocument::fromJson(qtEncoding(variedSnapshot())).toJson()},
        ReaderCase{"repeated item key, last counts", withItem(itemWith("\"width\":1080", "\"width\":7,\"width\":1080"))},
        ReaderCase{"negative zero", withItem(itemWith("\"width\":1080", "\"width\":-0"))},
        ReaderCase{"zero as a fraction", withItem(itemWith("\"width\":1080", "\"width\":0.0"))},
        ReaderCase{"too small to hold", withItem(itemWith("\"width\":1080", "\"width\":1e-400"))},
        ReaderCase{"too small in an unknown key", withItem(itemWith("\"width\":1080", "\"x\":1e-400,\"width\":1080"))},
        ReaderCase{"too large to hold", withItem(itemWith("\"width\":1080", "\"width\":1e400"))},
        ReaderCase{"larger than 64 bits", withItem(itemWith("\"width\":1080", "\"width\":18446744073709551616"))},
        ReaderCase{"unsigned 64 bits", withItem(itemWith("\"width\":1080", "\"width\":18446744073709551615"))},
        ReaderCase{"beyond exact doubles", withItem(itemWith("\"width\":1080", "\"width\":9007199254740993"))},
        ReaderCase{"fraction with no digits", withItem(itemWith("\"width\":1080", "\"width\":1080."))},
        ReaderCase{"escaped key", withItem(itemWith("\"width\":1080", "\"wid\\u0074h\":1080"))},
        ReaderCase{"lone surrogate escape", withItem(itemWith("\"kind\"", "\"x\":\"\\ud800\",\"kind\""))},
        ReaderCase{"invalid UTF-8", withItem(itemWith("\"kind\"", "\"x\":\"\xff\",\"kind\""))},
        ReaderCase{"byte order mark", "\xEF\xBB\xBF" + withItem(itemText())},
        ReaderCase{"text starting with a byte order mark",
                   withItem(itemWith("\"kind\"", "\"creator\":\"\xEF\xBB\xBFx\",\"caption\":\"\xEF\xBB\xBF" "a\\nb\",\"kind\""))},
        ReaderCase{"key starting with a byte order mark", withItem(itemWith("\"kind\"", "\"\xEF\xBB\xBFkind\""))},
        ReaderCase{"identifier starting with a byte order mark", withItem(itemWith("\"id\":\"", "\"id\":\"\xEF\xBB\xBF"))},
        ReaderCase{"nesting the reference takes", deeplyNested(200)},
        ReaderCase{"nesting the reference refuses", deeplyNested(1100)},
        ReaderCase{"newer version with a broken item", withItem("{}", "2")},
        ReaderCase{"newer version, malformed", withItem("{,}", "2")},
        ReaderCase{"version as a fraction", withItem(itemText(), "1.0")},
        ReaderCase{"version as text", withItem(itemText(), "\"1\"")},
        ReaderCase{"item not an object", withItem("3")},
        ReaderCase{"items null", R"({"collections":[],"items":null,"version":1})"},
        ReaderCase{"no collections", R"({"items":[],"version":1})"},
        ReaderCase{"favourites null", R"({"collections":[],"favoritesID":null,"items":[],"version":1})"},
        ReaderCase{"favourites in braces",
                   R"({"collections":[],"favoritesID":"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}","items":[],"version":1})"},
        ReaderCase{"top level a list", "[]"},
        ReaderCase{"empty file", ""},
        ReaderCase{"trailing text", withItem(itemText()) + "x"},
        ReaderCase{"trailing space", withItem(itemText()) + " \n"}),
    [](const auto &info) { return test::caseName(info.param.name); });

TEST(LibraryFile, ARepeatedTopLevelKeyCountsLast)
{
    const QByteArray file = R"({"version":3,"collections":[],"items":[],"version":1})";
    EXPECT_EQ(readLibraryFile(file), readLibraryFileWithQt(file));
}

class LibraryStoreFile : public testing::Test {
protected:
    QString root() const { return m_dir.filePath("Stashwick"); }
    QString libraryFile() const { return root() + "/library.json"; }
    std::unique_ptr<LibraryStore> open() const { return std::make_unique<LibraryStore>(root(), test::fixedClock(42)); }

    test::TempDir m_dir;
};

TEST_F(LibraryStoreFile, ACommitAfterAnEditWritesWhatAWholeReEncodeWould)
{
    LibrarySnapshot original = variedSnapshot();
    open();
    writeFileAtomically(libraryFile(), QJsonDocument::fromJson(qtEncoding(original)).toJson());
    auto store = open();
    store->setCustomTitle(QStringLiteral("Another"), original.items[2].id);
    const SavedItem added = test::makeItem("url:added");
    store->save(added, test::stageMedia(*store, added), std::nullopt, std::nullopt);
    const LibrarySnapshot now = store->snapshot();
    EXPECT_EQ(now.items.first(), added);
    EXPECT_EQ(now.items[3].customTitle, "Another");
    EXPECT_EQ(test::readAll(libraryFile()), qtEncoding(now));
}

} // namespace
