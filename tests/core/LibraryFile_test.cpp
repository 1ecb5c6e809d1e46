/*
 * Holds the library file to two references. What LibraryFile writes must equal, byte for byte, the
 * whole snapshot encoded by QJsonDocument, and readLibraryFile must give the snapshot or the error
 * that readLibraryFileWithQt gives. Write tests take a LibraryFile, fill in what change() returns,
 * commit it and compare the memory, the file on disk and contents(). Read tests edit the text of a
 * valid file and run both readers on it. The last tests make the write comparisons through
 * LibraryStore, with writes that fail as well.
 */
#include "core/AtomicFile.h"
#include "core/JsonText.h"
#include "core/LibraryFile.h"
#include "core/LibraryFileReader.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <variant>

using namespace stashwick;

namespace {

// The whole file as QJsonDocument encodes it: what every write made before items kept their text.
QByteArray qtEncoding(const LibrarySnapshot &snapshot)
{
    // Members come out in key order, whatever the order they are set in: collections, favoritesID,
    // items, version. Tests further down rely on this when they find the end of the item list by
    // the version that follows it.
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
    // A QJsonDocument holds an array or an object, not a bare string, so the text goes through a
    // list of one: ["a"] is five bytes, and the three from index 1 are the string with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray ownStringText(const QString &text)
{
    // appendJsonString adds to what the buffer already holds, so it starts empty here for the
    // result to be the string alone.
    QByteArray out;
    appendJsonString(out, text);
    return out;
}

TEST(JsonText, WritesEveryUtf16UnitAsQJsonDocumentDoes)
{
    // The counter is wider than a UTF-16 unit because a char16_t would wrap from 0xffff to 0 and
    // the loop would not end. The 'a' after each unit leaves every surrogate, 0xd800 to 0xdfff,
    // without a partner, so all of them are tried alone.
    for (char32_t unit = 0; unit <= 0xffff; ++unit) {
        const QString text = QString(QChar(char16_t(unit))) + u'a';
        if (unit != 0xfeff) { // which keeps its mark, as the next test shows
            ASSERT_EQ(ownStringText(text), qtStringText(text)) << "unit " << unsigned(unit);
        }
    }
    // These are what the loop cannot form: a valid pair, a surrogate at the very end, two high
    // ones of which only the second has a partner, and a low one before a high one. The long text
    // makes a plain run stop at a two-byte letter and at a quote and start again. The null string
    // at the end must still be written as a pair of quotes.
    for (const QString &text :
         {QString::fromUtf8("\xF0\x9F\x91\xA8 pair"), QStringLiteral("\xd83d"),
          QString(QChar(0xd83d)) + QChar(0xd83d) + QChar(0xdc68), QString(QChar(0xdc68)) + QChar(0xd83d),
          QStringLiteral("\"quoted\" \\ back\n\t\x01"),
          QString::fromUtf8("a long plain run, then \xC3\xA9\x7f and \"quotes\" between more plain runs"), QString()})
        EXPECT_EQ(ownStringText(text), qtStringText(text));
}

TEST(JsonText, TextStartingWithAByteOrderMarkKeepsItThroughAWriteAndARead)
{
    // QJsonDocument writes the mark as it is, and reading such text back drops it.
    const QString marked = QString(QChar(0xfeff)) + QStringLiteral("caption") + QChar(0xfeff);
    // Only the mark at the start is escaped; the one at the end goes out as its three UTF-8 bytes.
    EXPECT_EQ(ownStringText(marked), "\"\\ufeffcaption\xEF\xBB\xBF\"");
    LibrarySnapshot library;
    library.items = {test::makeItem("url:marked")};
    library.items[0].caption = marked;
    // A text that is nothing but the mark would read back as empty if the mark were dropped.
    library.items[0].creator = QString(QChar(0xfeff));
    library.collections = {ItemCollection{QUuid::createUuid(), marked, {library.items[0].id}, TimePoint{2}}};
    EXPECT_EQ(LibrarySnapshot::fromFileContents(library.toJson()), library);

    // So do the members a newer version stored, kept as they were read, wherever they are.
    const QString mark(QChar(0xfeff));
    // The mark leads keys, values and list entries at several depths. In "quoted" it follows a
    // quote that belongs to the text, so it does not start the string although the byte before it
    // is a quote.
    const QJsonObject newer{{mark + "key", QJsonArray{mark, QJsonObject{{mark, mark + "deep\""}}}},
                            {"quoted", "\"" + mark},
                            {"plain", marked}};
    // The file, an item, an item's source and a collection each keep their unknown members apart,
    // so each of the four places is filled and has to come back.
    library.newerMembers = newer;
    library.items[0].newerMembers = newer;
    library.items[0].newerSourceMembers = newer;
    library.collections[0].newerMembers = newer;
    EXPECT_EQ(LibrarySnapshot::fromFileContents(library.toJson()), library);

    // A file another writer made with the mark escaped reads, writes and reads back the same.
    const QByteArray escaped = R"({"version":1,"items":[],"collections":[{"id":"5B2F1C1E-7D0A-4C53-9E2B-)"
                               R"(0F4A8C3D6E71","name":"\ufeffMine","itemIDs":[],"createdAt":0}]})";
    const LibrarySnapshot read = LibrarySnapshot::fromFileContents(escaped);
    ASSERT_EQ(read.collections.size(), 1);
    EXPECT_EQ(read.collections[0].name, QChar(0xfeff) + QStringLiteral("Mine"));
    EXPECT_EQ(LibrarySnapshot::fromFileContents(read.toJson()), read);
}

TEST(JsonText, NewerMembersReadBackAsTheSameHoweverTheFileWroteTheirText)
{
    // Three spellings of similar members: escapes where none is needed, the mark and a key
    // escaped, and the mark as raw bytes. The last literal is cut after \xBF because a hex escape
    // takes in every hex digit that follows, and the A and b of "Ab" would become part of it.
    for (const QByteArray members : {R"({"name":"\u0041b\u00e9","list":["\u0041",{"k":"x\u0001"}]})",
                                     R"({"name":"\ufeffAb","list":[{"\u006b":"x"}]})",
                                     "{\"name\":\"\xEF\xBB\xBF"
                                     "Ab\",\"list\":[{\"k\":\"\xEF\xBB\xBF"
                                     "x\"}]}"}) {
        SCOPED_TRACE(members.constData());
        const QByteArray file = R"({"version":1,"items":[],"collections":[],"shelf":)" + members + "}";
        const LibrarySnapshot read = LibrarySnapshot::fromFileContents(file);
        ASSERT_TRUE(read.newerMembers.contains("shelf"));
        // The first snapshot comes from the file's spelling and the second from what toJson wrote,
        // so the two are equal only if the spelling does not count.
        EXPECT_EQ(LibrarySnapshot::fromFileContents(read.toJson()), read);
        EXPECT_EQ(readLibraryFile(file), read);
    }
}

TEST(JsonText, WritesNumbersAsQJsonDocumentDoes)
{
    // This is 2 to the power of 53. Whole numbers up to it all fit a double; above it doubles lie
    // 2 apart, so exact + 2 is the very next one, and both sides of the limit are tried.
    const double exact = 9007199254740992.0;
    // Among these are both zeros, the smallest double above zero (5e-324), both ends of the range
    // and 1.0 / 3, which has no short decimal form.
    for (const double value :
         {0.0,    -0.0,       1.0,  -1.0,   0.1,     12.5,    1e15,     1e16,    exact,        exact + 2,
          -exact, -exact - 2, 1e21, 5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 1.0 / 3, 780000000.25, 123456789012345680.0}) {
        QByteArray own;
        appendJsonNumber(own, value);
        const QByteArray qt = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        EXPECT_EQ(own, qt.mid(1, qt.size() - 2)) << value;
    }
    // The smallest 64-bit integer has no positive counterpart: a writer that dropped the sign
    // first and then made the digits would overflow on it.
    for (const std::int64_t value : {std::int64_t(0), std::int64_t(-7), std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()}) {
        QByteArray own;
        appendJsonInteger(own, value);
        EXPECT_EQ(own, QByteArray::number(qint64(value)));
    }
}

// Three items and two collections with values that an encoder can easily get wrong. Item 0 is a
// photo set, item 1 a sound without creator or caption, and item 2 is as makeItem gives it. Tests
// address the items by these positions, and the reader cases build on the last one, so the order
// matters. Each call gives the collections new identifiers, so a test has to keep one result to
// compare with.
LibrarySnapshot variedSnapshot()
{
    LibrarySnapshot snapshot;
    SavedItem photos = test::makeItem("video:123", MediaKind::Photos);
    photos.audioName = "sound \"one\".m4a";
    photos.likes = 5;
    // Zero is a count that is there, unlike an absent one, and has to be written.
    photos.comments = 0;
    // This is 2 to the power of 53, the end of the range in which a double holds every whole
    // number.
    photos.views = 9007199254740992;
    // Holds U+2028, a line separator that JSON allows unescaped, and an emoji that takes two
    // UTF-16 units.
    photos.customTitle = QString::fromUtf8("Mine \xE2\x80\xA8 \xF0\x9F\x98\x80");
    photos.caption = QStringLiteral("tab\there\r\nand \x1f control");
    photos.duration = 0.1;
    SavedItem bare = test::makeItem("url:https://example.com/b", MediaKind::Audio);
    bare.creator.reset();
    bare.caption.reset();
    bare.duration = -0.0;
    // No calendar date is this far back, but the number is finite, so it has to come through a
    // write and a read unchanged.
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

    // A number that JSON cannot hold stops the direct encoder too, instead of ending up in the
    // text as nan.
    SavedItem broken = snapshot.items.first();
    broken.duration = std::nan("");
    EXPECT_THROW(broken.toJsonText(), JsonEncodeError);
}

TEST(LibraryFile, AFileItWroteReadsBackByteForByte)
{
    const LibrarySnapshot original = variedSnapshot();
    const QByteArray written = qtEncoding(original);
    // Read from bytes alone, without a path or a descriptor, so contents() has nothing but this
    // text to work from.
    const LibraryFile file = LibraryFile::read(written);
    EXPECT_EQ(file.snapshot(), original);
    EXPECT_EQ(file.contents(), written);
}

TEST(LibraryFile, AChangeWritesWhatAWholeReEncodeWould)
{
    // A file in another form than ours: spaced out, with a key we do not know and a
    // number written as a fraction. A change rewrites it all in our form, the key kept.
    const LibrarySnapshot original = variedSnapshot();
    QJsonObject top = QJsonDocument::fromJson(qtEncoding(original)).object();
    QJsonArray items = top.value("items").toArray();
    QJsonObject first = items.at(0).toObject();
    first.insert("somethingNewer", QJsonArray{1, 2});
    items.replace(0, first);
    top.insert("items", items);
    QByteArray indented = QJsonDocument(top).toJson(QJsonDocument::Indented);
    // QJsonDocument writes whole numbers without a fraction, so the fraction is put in by hand. It
    // lands in every item of that width, and each must still read as 1080.
    indented.replace("\"width\": 1080", "\"width\": 1080.0");
    LibraryFile file = LibraryFile::read(indented);
    LibrarySnapshot read = original;
    read.items[0].newerMembers = QJsonObject{{"somethingNewer", QJsonArray{1, 2}}};
    ASSERT_EQ(file.snapshot(), read);
    // Nothing has been committed yet, and contents() already gives our form rather than the
    // indented text that was read.
    EXPECT_EQ(file.contents(), qtEncoding(read));

    LibrarySnapshot next = read;
    // The expected list is worked out on its own. Prepending moves the three items to 1, 2 and 3,
    // so removeAt(3) takes the old item 2, and next.items[2] is the old item 1 with its new title.
    next.items[1].customTitle = "Retitled";
    next.items.prepend(test::makeItem("url:four"));
    next.items.removeAt(3);
    next.collections.removeLast();
    // change() starts from the current collections and favourites, so a commit keeps them unless
    // they are edited here; the items are given as differences only.
    LibraryChange change = file.change();
    change.added = {next.items[0]};
    // Positions in a change count in the list as it was before, with no shift for added or removed
    // items: 1 is the retitled item although it ends up at 2, and 2 is the item that goes.
    change.replaced.emplace(1, next.items[2]);
    change.removed = {2};
    change.collections.removeLast();
    test::TempDir dir;
    file.commit(change, dir.filePath("library.json"));
    EXPECT_EQ(file.snapshot(), next);
    EXPECT_EQ(dir.read("library.json"), qtEncoding(next));
    EXPECT_EQ(file.contents(), qtEncoding(next));
}

// Reads the library file at `path` as the store does: from the open file, which commits
// may copy the texts of unchanged items from.
LibraryFile readFromFile(const QString &path)
{
    FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    // The stamp is taken before the read. Taken afterwards, it would already include a rewrite
    // that happened during the read, and the text would pass for that of the newer file.
    const std::optional<FileStamp> before = FileStamp::of(file);
    QByteArray contents = readFileCapped(file, path, qint64(1) << 30);
    // Text and descriptor are both handed over. An open descriptor goes on reading the old file
    // even after another one is renamed over the path, which a later commit needs in order to copy
    // from it.
    return LibraryFile::read(std::move(contents), std::move(file), before);
}

// Our own form but for one item, which is spaced out.
QByteArray oursButForOneItem(const LibrarySnapshot &snapshot, qsizetype odd)
{
    // One space after the opening brace leaves the item's meaning alone but makes its text differ
    // from ours, so a commit cannot copy it and has to encode the item again.
    const QByteArray item = snapshot.items[odd].toJsonText();
    return qtEncoding(snapshot).replace(item, QByteArray(item).insert(1, " "));
}

// How the library came to be what a change is made to.
struct FileState {
    const char *name;
    // Returns a LibraryFile that holds the given library. The states that have a file write it at
    // the path first, over whatever an earlier round left there.
    std::function<LibraryFile(const LibrarySnapshot &, const QString &path)> make;
};

// The first state has to stay first: it makes no file, and the test of files changed by another
// program skips it by its position.
const FileState kFileStates[] = {
    {"read from text alone",
     [](const LibrarySnapshot &library, const QString &) { return LibraryFile::read(qtEncoding(library)); }},
    {"read from a file spaced out",
     [](const LibrarySnapshot &library, const QString &path) {
         // Without an argument toJson indents, so no item's text in this file is in our form.
         writeFileAtomically(path, QJsonDocument::fromJson(qtEncoding(library)).toJson());
         return readFromFile(path);
     }},
    {"read from a file in our form but for one item",
     [](const LibrarySnapshot &library, const QString &path) {
         writeFileAtomically(path, oursButForOneItem(library, 1));
         return readFromFile(path);
     }},
    {"after a commit",
     [](const LibrarySnapshot &library, const QString &path) {
         writeFileAtomically(path, oursButForOneItem(library, 1));
         LibraryFile file = readFromFile(path);
         // An empty change still writes: it puts the whole file into our form and leaves a
         // LibraryFile that knows the file it wrote itself rather than the one it read.
         file.commit(file.change(), path);
         return file;
     }},
};

// A change of some shape to a library of five items, and the items it leaves of them.
struct ChangeCase {
    const char *name;
    // The added item is new to the library. The retitled one is item 1 with a custom title, so it
    // has that item's identifier wherever a case puts it.
    std::function<void(LibraryChange &, const SavedItem &added, const SavedItem &retitled)> make;
    // Works out the expected items with plain list operations instead of a LibraryChange, so that
    // a mistake in applying the change cannot hide in both.
    std::function<QList<SavedItem>(const QList<SavedItem> &before, const SavedItem &added, const SavedItem &retitled)>
        itemsAfter;
};

// GoogleTest finds this function by the type of its argument when it prints a parameter; without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChangeShapes : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeShapes, WriteAndKeepWhatAWholeReEncodeWould)
{
    LibrarySnapshot before = variedSnapshot();
    // Two more items make five, so that cases can reach index 4 and touch neighbours in the
    // middle.
    before.items.append(test::makeItem("url:four", MediaKind::Audio));
    before.items.append(test::makeItem("url:five"));
    test::TempDir dir;
    const QString path = dir.filePath("library.json");
    const SavedItem added = test::makeItem("url:added");
    SavedItem retitled = before.items[1];
    retitled.customTitle = "Retitled";
    LibrarySnapshot expected = before;
    // The same for every state below: how the library was loaded must not show in what a change
    // leaves.
    expected.items = GetParam().itemsAfter(before.items, added, retitled);

    for (const FileState &state : kFileStates) {
        LibraryFile file = state.make(before, path);
        LibraryChange change = file.change();
        GetParam().make(change, added, retitled);
        // Collections and favourites are taken from the change itself. One case appends a
        // collection with a new random identifier in each round, which could not be known before
        // the change is made.
        expected.collections = change.collections;
        expected.favoritesID = change.favoritesID;

        file.commit(change, path);
        // The snapshot in memory, the bytes on disk and the text that contents() gives are
        // compared one by one, since each could be wrong while the others are right.
        EXPECT_EQ(file.snapshot(), expected) << state.name;
        EXPECT_EQ(dir.read("library.json"), qtEncoding(expected)) << state.name;
        EXPECT_EQ(file.contents(), qtEncoding(expected)) << state.name;
    }
}

// GoogleTest takes only letters, digits and underscores in the name of a case, so the names
// written here, with spaces and commas, go through test::caseName. They have to stay distinct
// afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeShapes,
    testing::Values(
        ChangeCase{"collections alone",
                   [](LibraryChange &change, const SavedItem &, const SavedItem &) {
                       // The collection removed is the one that favoritesID names, so the
                       // identifier is dropped with it and the file loses that member.
                       change.collections.removeFirst();
                       change.favoritesID.reset();
                   },
                   [](const QList<SavedItem> &before, const SavedItem &, const SavedItem &) { return before; }},
        ChangeCase{"two added",
                   [](LibraryChange &change, const SavedItem &added, const SavedItem &retitled) {
                       // Added items go to the front in the order given. The retitled one has the
                       // identifier of item 1, which stays, so the list then holds that identifier
                       // twice: a change goes by position, not by identifier.
                       change.added = {added, retitled};
                   },
                   [](QList<SavedItem> before, const SavedItem &added, const SavedItem &retitled) {
                       // Prepending reverses the order, so the second item goes in first: added
                       // ends up at 0 and retitled at 1.
                       before.prepend(retitled);
                       before.prepend(added);
                       return before;
                   }},
        ChangeCase{"first, last and two adjacent removed",
                   [](LibraryChange &change, const SavedItem &, const SavedItem &) {
                       // Only item 1 stays, with removed items on both sides, so a comma left over
                       // from either side would spoil the list.
                       change.removed = {0, 2, 3, 4};
                   },
                   [](const QList<SavedItem> &before, const SavedItem &, const SavedItem &) {
                       return QList<SavedItem>{before[1]};
                   }},
        ChangeCase{"all removed",
                   [](LibraryChange &change, const SavedItem &, const SavedItem &) {
                       // The list has to come out as [] with no comma left from any of the five.
                       change.removed = {0, 1, 2, 3, 4};
                   },
                   [](const QList<SavedItem> &, const SavedItem &, const SavedItem &) { return QList<SavedItem>(); }},
        ChangeCase{"first and last replaced",
                   [](LibraryChange &change, const SavedItem &added, const SavedItem &retitled) {
                       // The first and last items have a comma on one side only. The item put at 4
                       // is not a version of the one before it: a replacement is whatever item the
                       // change gives for that position.
                       change.replaced.emplace(0, retitled);
                       change.replaced.emplace(4, added);
                   },
                   [](QList<SavedItem> before, const SavedItem &added, const SavedItem &retitled) {
                       before[0] = retitled;
                       before[4] = added;
                       return before;
                   }},
        ChangeCase{"every kind at once, next to each other",
                   [](LibraryChange &change, const SavedItem &added, const SavedItem &retitled) {
                       // Of the positions 0 to 4, 0 and 2 go and 1 is replaced between them. The
                       // result is added, retitled, then the old 3 and 4, so new text meets kept
                       // text after the second item.
                       change.added = {added};
                       change.replaced.emplace(1, retitled);
                       change.removed = {0, 2};
                       change.collections.append(ItemCollection{QUuid::createUuid(), "New", {added.id}, TimePoint{7}});
                   },
                   [](const QList<SavedItem> &before, const SavedItem &added, const SavedItem &retitled) {
                       return QList<SavedItem>{added, retitled, before[3], before[4]};
                   }}),
    [](const auto &info) { return test::caseName(info.param.name); });

struct ReaderCase {
    const char *name;
    // The exact bytes to read, made when the program registers its tests, so these files should
    // stay small.
    QByteArray file;
};

void PrintTo(const ReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// The outcome of reading: the snapshot, or which error.
std::variant<LibrarySnapshot, LibraryError::Case> outcome(const std::function<LibrarySnapshot()> &read)
{
    // Only a LibraryError counts as an answer on which the two readers may agree. Any other
    // exception passes through and fails the test.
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
    // No case states its outcome; the reference decides it. The result is a variant, so a snapshot
    // from one reader and an error from the other differ, and so do two errors of different kinds.
    const auto expected = outcome([&] { return readLibraryFileWithQt(file); });
    const auto actual = outcome([&] { return readLibraryFile(file); });
    EXPECT_EQ(actual, expected);
}

QByteArray withItem(const QByteArray &itemText, const QByteArray &version = "1")
{
    // Puts the text between the brackets of the item list unchecked, so a case can pass several
    // items, a broken one or something that is no item. The version is text as well, which allows
    // 1.0 or a quoted "1".
    return R"({"collections":[],"items":[)" + itemText + R"(],"version":)" + version + "}";
}

QByteArray itemText()
{
    // The last varied item is a video with nothing but the values of makeItem. The cases find
    // their place in it by pieces such as "width":1080 and "photoNames":[], so they depend on
    // those values.
    return variedSnapshot().items.last().toJsonText();
}

QByteArray itemWith(const QByteArray &from, const QByteArray &to)
{
    // Every match is replaced, and without a match the text stays as it was. A case whose pattern
    // no longer occurs would then quietly read a plain item, so check the patterns when makeItem
    // changes.
    QByteArray text = itemText();
    return text.replace(from, to);
}

// The item's identifier written as `form` makes it (its 36 characters in place).
QByteArray itemWithId(const std::function<QByteArray(QByteArray)> &form)
{
    QByteArray text = itemText();
    // The 6 skips the characters of "id":" up to the identifier, whose 36 characters are 32 hex
    // digits and 4 hyphens. The form may return a text of another length, as the one in braces
    // does.
    const qsizetype start = text.indexOf("\"id\":\"") + 6;
    return text.replace(start, 36, form(text.mid(start, 36)));
}

QByteArray deeplyNested(int depth)
{
    // The lists sit inside the item, which sits in the item list of the top-level object, so they
    // start three levels down: 61 of them make 64 levels in all, and 62 make 65.
    return withItem(
        itemWith("\"width\":1080", "\"deep\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + ",\"width\":1080"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastReader,
    testing::Values(
        ReaderCase{"our own form", qtEncoding(variedSnapshot())},
        ReaderCase{"indented", QJsonDocument::fromJson(qtEncoding(variedSnapshot())).toJson()},
        ReaderCase{"repeated item key, last counts",
                   withItem(itemWith("\"width\":1080", "\"width\":7,\"width\":1080"))},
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
        ReaderCase{"repeated text, last null",
                   withItem(itemWith("\"creator\":\"@maker\"", "\"creator\":\"@maker\",\"creator\":null"))},
        ReaderCase{"repeated text, first null",
                   withItem(itemWith("\"creator\":\"@maker\"", "\"creator\":null,\"creator\":\"b\""))},
        ReaderCase{"required member repeated, last null",
                   withItem(itemWith("\"width\":1080", "\"width\":1080,\"width\":null"))},
        ReaderCase{"repeated source address",
                   withItem(itemWith("\"url\":", "\"url\":\"https://other.example/x\",\"url\":"))},
        ReaderCase{"source address with escapes",
                   withItem(itemWith("https://example.com/", "https:\\/\\/EXAMPLE.com\\/\\u00e9/"))},
        ReaderCase{"source address not an address", withItem(itemWith("https://example.com/", "::"))},
        ReaderCase{"source not an object", withItem(itemWith("\"source\":", "\"source\":[],\"y\":"))},
        ReaderCase{"kind with an escape", withItem(itemWith("\"kind\":\"video\"", "\"kind\":\"vid\\u0065o\""))},
        ReaderCase{"kind unknown", withItem(itemWith("\"kind\":\"video\"", "\"kind\":\"Video\""))},
        ReaderCase{"kind not text", withItem(itemWith("\"kind\":\"video\"", "\"kind\":1"))},
        ReaderCase{"identifier in lower case", withItem(itemWithId([](QByteArray id) { return id.toLower(); }))},
        ReaderCase{"identifier in braces", withItem(itemWithId([](QByteArray id) { return "{" + id + "}"; }))},
        ReaderCase{"identifier with an escape",
                   withItem(itemWithId([](QByteArray id) { return "\\u0030" + id.mid(1); }))},
        ReaderCase{"identifier with a non-ASCII letter",
                   withItem(itemWithId([](QByteArray id) { return "\xC3\xA9" + id.mid(1); }))},
        ReaderCase{"identifier not text", withItem(itemWith("\"id\":\"", "\"id\":7,\"x\":\""))},
        ReaderCase{
            "unknown members of every kind",
            withItem(itemWith("\"kind\"",
                              "\"x\":{\"a\":[1e300,-12345678901234567890,true,{\"b\":null}],\"kind\":3},\"kind\""))},
        ReaderCase{"big counts",
                   withItem(itemWith("\"width\":1080",
                                     "\"likes\":9007199254740992,\"views\":-9007199254740992,\"width\":1080"))},
        ReaderCase{"count beyond exact doubles",
                   withItem(itemWith("\"width\":1080", "\"likes\":9007199254740994,\"width\":1080"))},
        ReaderCase{"count as a fraction", withItem(itemWith("\"width\":1080", "\"comments\":2.5,\"width\":1080"))},
        ReaderCase{"photo names with a path",
                   withItem(itemWith("\"photoNames\":[]", "\"photoNames\":[\"a.jpg\",\"../b.jpg\"]"))},
        ReaderCase{"photo names not text", withItem(itemWith("\"photoNames\":[]", "\"photoNames\":[\"a.jpg\",2]"))},
        ReaderCase{"lone surrogate escape", withItem(itemWith("\"kind\"", "\"x\":\"\\ud800\",\"kind\""))},
        ReaderCase{"invalid UTF-8", withItem(itemWith("\"kind\"", "\"x\":\"\xff\",\"kind\""))},
        ReaderCase{"byte order mark", "\xEF\xBB\xBF" + withItem(itemText())},
        ReaderCase{"text starting with a byte order mark",
                   withItem(itemWith("\"kind\"", "\"creator\":\"\xEF\xBB\xBFx\",\"caption\":\"\xEF\xBB\xBF"
                                                 "a\\nb\",\"kind\""))},
        ReaderCase{"key starting with a byte order mark", withItem(itemWith("\"kind\"", "\"\xEF\xBB\xBFkind\""))},
        ReaderCase{"identifier starting with a byte order mark",
                   withItem(itemWith("\"id\":\"", "\"id\":\"\xEF\xBB\xBF"))},
        ReaderCase{"nesting the reference takes", deeplyNested(200)},
        ReaderCase{"nesting at the fast reader's limit", deeplyNested(61)},
        ReaderCase{"nesting past the fast reader's limit", deeplyNested(62)},
        ReaderCase{"items after the version",
                   R"({"version":1,"items":[)" + itemText() + "," + itemText() + R"(],"collections":[]})"},
        ReaderCase{"items key escaped", R"({"collections":[],"it\u0065ms":[)" + itemText() + R"(],"version":1})"},
        ReaderCase{"items repeated, last counts",
                   R"({"items":[{}],"collections":[],"items":[)" + itemText() + R"(],"version":1})"},
        ReaderCase{"items repeated, the last escaped",
                   R"({"items":[)" + itemText() + R"(],"collections":[],"it\u0065ms":[],"version":1})"},
        ReaderCase{"items not a list", R"({"collections":[],"items":{},"version":1})"},
        ReaderCase{"no items", R"({"collections":[],"items":[],"version":1})"},
        ReaderCase{"item list with a trailing comma", withItem(itemText() + ",")},
        ReaderCase{"items without a comma between", withItem(itemText() + " " + itemText())},
        ReaderCase{"items with spaces between", withItem(itemText() + " \n,\t" + itemText() + "\n")},
        ReaderCase{"brackets crossed in an item", withItem(itemWith("\"photoNames\":[]", "\"photoNames\":[}"))},
        ReaderCase{"item not closed", R"({"collections":[],"items":[)" + itemText().chopped(1) + R"(],"version":1})"},
        ReaderCase{"list not closed", R"({"collections":[],"items":[)" + itemText() + R"(,"version":1})"},
        ReaderCase{"top level not closed", R"({"collections":[],"items":[)" + itemText() + "]"},
        ReaderCase{"unknown top-level members", R"({"a":{"b":[1e300,{"c":null}]},"collections":[],"items":[)" +
                                                    itemText() + R"(],"s":"x","t":true,"version":1})"},
        ReaderCase{"top-level key starting with a byte order mark",
                   "{\"collections\":[],\"\xEF\xBB\xBFitems\":[],\"items\":[" + itemText() + "],\"version\":1}"},
        ReaderCase{"top-level text too small to hold",
                   R"({"collections":[],"items":[)" + itemText() + R"(],"version":1,"z":1e-400})"},
        ReaderCase{"nesting the reference refuses", deeplyNested(1100)},
        ReaderCase{"newer version with a broken item", withItem("{}", "2")},
        ReaderCase{"newer version, malformed", withItem("{,}", "2")},
        ReaderCase{"version as a fraction", withItem(itemText(), "1.0")},
        ReaderCase{"version as text", withItem(itemText(), "\"1\"")}, ReaderCase{"item not an object", withItem("3")},
        ReaderCase{"items null", R"({"collections":[],"items":null,"version":1})"},
        ReaderCase{"no collections", R"({"items":[],"version":1})"},
        ReaderCase{"favourites null", R"({"collections":[],"favoritesID":null,"items":[],"version":1})"},
        ReaderCase{
            "favourites in braces",
            R"({"collections":[],"favoritesID":"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}","items":[],"version":1})"},
        ReaderCase{"top level a list", "[]"}, ReaderCase{"empty file", ""},
        ReaderCase{"trailing text", withItem(itemText()) + "x"},
        ReaderCase{"trailing space", withItem(itemText()) + " \n"}),
    [](const auto &info) { return test::caseName(info.param.name); });

// An item that only the reference reads as it should is read by it alone, and the other
// items as ever: the file is still read item by item, so that the first commit after
// opening copies the texts of the items it keeps rather than encoding every one.
TEST(LibraryFile, AnItemLeftToTheReferenceLeavesTheFileReadItemByItem)
{
    // Each pair is a piece of the item's text and what takes its place: a caption led by the mark,
    // a zero written as a fraction, a tiny number in an unknown member, and a key led by the mark.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"\"caption\":\"", "\"caption\":\"\xEF\xBB\xBF"},
        {"\"width\":1080", "\"width\":0.0"},
        {"\"kind\"", "\"x\":[5e-324],\"kind\""},
        {"\"kind\"", "\"\xEF\xBB\xBFkind\":1,\"kind\""},
    };
    for (const auto &[from, to] : cases) {
        // The odd item stands between two plain ones, so the reader has to turn to the reference
        // and then go on with the next item.
        const QByteArray file = withItem(itemText() + ',' + itemWith(from, to) + ',' + itemText());
        QList<ItemTextSpan> spans;
        EXPECT_EQ(readLibraryFile(file, &spans), readLibraryFileWithQt(file)) << to.constData();
        // One span for each item, the middle one included, shows that the file was not handed over
        // as a whole.
        EXPECT_EQ(spans.size(), 3) << to.constData();
    }
}

TEST(LibraryFile, ARepeatedTopLevelKeyCountsLast)
{
    // A reader that went by the first version, 3, would refuse the file as newer than it knows;
    // the last one, 1, lets it be read. Neither call is wrapped in outcome, so an error from
    // either fails the test.
    const QByteArray file = R"({"version":3,"collections":[],"items":[],"version":1})";
    EXPECT_EQ(readLibraryFile(file), readLibraryFileWithQt(file));
}

// The texts an open library keeps hold no more room than they fill: a library in a script
// beyond ASCII would otherwise take two or three times the memory its text needs, for as
// long as it is open.
TEST(LibraryFile, TextsKeptAfterReadingHoldNoRoomTheyDoNotFill)
{
    // The new caption goes in before "kind" and so after any caption the item already has, which
    // makes it the one that counts. Each Japanese letter takes three bytes in UTF-8 but one UTF-16
    // unit, so room reserved by the byte count would be three times what such text fills.
    const QByteArray file = withItem(itemWith(
        "\"kind\"", "\"caption\":\"短い動画の説明文です ✨ Ελληνικά\",\"x\":{\"名前\":[\"ä\",1,2,3,4,5,6]},\"kind\""));
    const SavedItem item = readLibraryFile(file).items.first();
    ASSERT_TRUE(item.caption);
    EXPECT_EQ(item.caption->capacity(), item.caption->size());
    // Only "x" is unknown to the reader, so it is the one member kept as text.
    ASSERT_EQ(item.newerMembers.members().size(), 1);
    const QByteArray &newer = item.newerMembers.members().first().text;
    EXPECT_EQ(newer.capacity(), newer.size()) << newer.constData();
}

// A library large enough that its items are built in several chunks, with creators and
// hosts repeating from item to item as they do in a real one.
const LibrarySnapshot &largeLibrary()
{
    // Built at the first call and kept for the rest of the process, so a run that does not need it
    // never pays for it.
    static const LibrarySnapshot library = [] {
        LibrarySnapshot snapshot;
        snapshot.items.reserve(30000);
        for (int i = 0; i < 30000; ++i) {
            // Every fifth item, starting with item 0, is a sound and the others are videos. The 50
            // creators come round 600 times each, and likes equals the index, so an item out of
            // place shows.
            SavedItem item = test::makeItem("video:" + QString::number(i), i % 5 ? MediaKind::Video : MediaKind::Audio);
            item.creator = "@maker" + QString::number(i % 50);
            item.likes = i;
            snapshot.items.append(item);
        }
        return snapshot;
    }();
    return library;
}

const QByteArray &largeText()
{
    // Encoded once and handed out by reference. Callers that edit it take a QByteArray copy first,
    // which shares the bytes until the first change.
    static const QByteArray text = largeLibrary().toJson();
    return text;
}

// The large library's file with the members of the items at `indexes` rewritten.
QByteArray largeWithItems(std::initializer_list<qsizetype> indexes, const QByteArray &from, const QByteArray &to)
{
    QByteArray file = largeText();
    for (const qsizetype index : indexes) {
        // The whole text of the item is looked up and replaced, so the same member in other items
        // stays as it is. The item must still be as largeLibrary has it: once edited, its text is
        // no longer found.
        const QByteArray item = largeLibrary().items[index].toJsonText();
        file.replace(item, QByteArray(item).replace(from, to));
    }
    return file;
}

// Megabytes of text for each chunk of items: its builder hands back the text it has read
// while it goes on reading, and must never hand back text still to be read.
QByteArray largeWithLongTexts()
{
    // Adds 700 bytes to each caption and an unknown member with 300 more, about 30 MB over the
    // 30,000 items.
    return QByteArray(largeText())
        .replace("\"caption\":\"", "\"caption\":\"" + QByteArray(700, 'c'))
        .replace("\"kind\":", "\"note\":\"" + QByteArray(300, 'n') + "\",\"kind\":");
}

// Each case makes its file only when it runs: the test program starts once per test (and as
// the crash test's writer), and must not build a large library every time it does.
struct LargeReaderCase {
    const char *name;
    // A plain function pointer; the lambdas in the cases convert to it because they capture
    // nothing.
    QByteArray (*file)();
    std::optional<LibraryError::Case> error; // none: it reads
};

void PrintTo(const LargeReaderCase &c, std::ostream *os)
{
    *os << c.name;
}

// The program quits while a large library is still being read: the read stops with the
// cancellation rather than finishing, in either way of reading.
TEST(LibraryFile, AReadStopsOnceCancelled)
{
    // Cancelled before the read begins, so the result does not depend on how fast the machine
    // reads.
    CancellationToken cancelled;
    cancelled.cancel();
    // An escaped key leaves the file to the whole parse.
    for (const QByteArray &file : {largeText(), QByteArray(largeText()).replace("\"items\":", "\"it\\u0065ms\":")}) {
        EXPECT_THROW(readLibraryFile(file, nullptr, cancelled), CancelledError);
    }
    test::TempDir dir;
    QDir().mkpath(dir.filePath("Stashwick"));
    writeFileAtomically(dir.filePath("Stashwick/library.json"), largeText());
    // The store takes the same token in its constructor. The cancellation has to come out as it
    // is, not as a damaged library, and the file must be left alone, as the next line checks.
    EXPECT_THROW(LibraryStore(dir.filePath("Stashwick"), test::fixedClock(1), cancelled), CancelledError);
    EXPECT_EQ(dir.read("Stashwick/library.json"), largeText());
}

class LargeFastReader : public testing::TestWithParam<LargeReaderCase> {};

TEST_P(LargeFastReader, ReadsInFileOrderAndFailsAsTheReferenceReaderDoes)
{
    const QByteArray file = GetParam().file();
    const std::optional<LibraryError::Case> error = GetParam().error;
    const auto expected = outcome([&] { return readLibraryFileWithQt(file); });
    // Handed over in a buffer of its own, as the store does, the text may go as it is read.
    const auto actual = outcome([&] { return readLibraryFile(QByteArray(file.constData(), file.size())); });
    EXPECT_EQ(actual, expected);
    if (error) {
        // Two readers that failed alike for the wrong reason would still agree, so the case also
        // names the error it expects.
        EXPECT_EQ(actual, decltype(actual)(*error));
    } else {
        // The reference reads item by item in file order; the same snapshot shows the order kept.
        EXPECT_TRUE(std::holds_alternative<LibrarySnapshot>(actual));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LargeFastReader,
    testing::Values(LargeReaderCase{"as written", [] { return largeText(); }, std::nullopt},
                    LargeReaderCase{"items moved",
                                    [] {
                                        // Takes item 1 out together with its comma and puts it
                                        // behind the last item, just before the bracket that
                                        // closes the list. The likes then run 0, 2, 3 and so on to
                                        // 29999, then 1, and the result has to keep that order.
                                        return QByteArray(largeText())
                                            .replace(largeLibrary().items[1].toJsonText() + ",", "")
                                            .replace("],\"version\"",
                                                     "," + largeLibrary().items[1].toJsonText() + "],\"version\"");
                                    },
                                    std::nullopt},
                    LargeReaderCase{"broken last item",
                                    [] { return largeWithItems({29999}, "\"width\":1080", "\"width\":\"1080\""); },
                                    LibraryError::Case::CorruptLibrary},
                    LargeReaderCase{"broken first and last items",
                                    [] {
                                        // An unknown kind at both ends of the list, so that more
                                        // than one chunk of items fails in the same read.
                                        return largeWithItems({0, 29999}, "\"kind\":\"", "\"kind\":\"x");
                                    },
                                    LibraryError::Case::CorruptLibrary},
                    LargeReaderCase{
                        "text the reference reads differently in the last chunk",
                        [] { return largeWithItems({29998}, "\"caption\":\"", "\"caption\":\"\xEF\xBB\xBF"); },
                        std::nullopt},
                    LargeReaderCase{"that text after a broken item",
                                    [] {
                                        // Item 3 is broken, and item 29998 holds text that needs
                                        // the reference. Turning to the reference for the later
                                        // item must not lose the error of the earlier one.
                                        return largeWithItems({3}, "\"width\":1080", "\"width\":[]")
                                            .replace(largeLibrary().items[29998].toJsonText(),
                                                     QByteArray(largeLibrary().items[29998].toJsonText())
                                                         .replace("\"caption\":\"", "\"caption\":\"\xEF\xBB\xBF"));
                                    },
                                    LibraryError::Case::CorruptLibrary},
                    LargeReaderCase{"newer version with a broken last item",
                                    [] {
                                        // The version stands after the items in the text, so the
                                        // broken item comes first. The file must still be reported
                                        // as a newer version and not as damaged.
                                        return largeWithItems({29999}, "\"width\":1080", "\"width\":\"1080\"")
                                            .replace(",\"version\":1}", ",\"version\":2}");
                                    },
                                    LibraryError::Case::UnsupportedVersion},
                    LargeReaderCase{"long texts", largeWithLongTexts, std::nullopt}),
    [](const auto &info) { return test::caseName(info.param.name); });

TEST(LibraryFile, AnEditReEncodesItsItemAndLeavesEveryOtherByteAsItWas)
{
    const LibrarySnapshot &original = largeLibrary();
    test::TempDir dir;
    const QString path = dir.filePath("library.json");
    // Large enough that the first commit encodes the items read on several threads.
    LibraryFile file = LibraryFile::read(largeText());
    LibraryChange change = file.change();
    QByteArray expected = largeText();
    // The first, a middle and the last item, so that unchanged items lie between the edits and
    // both ends of the list are written anew.
    for (const qsizetype index : {0, 14999, 29999}) {
        SavedItem edited = original.items[index];
        edited.customTitle = "Edited " + QString::number(index);
        // The expected text is made by replacing the three items in the old bytes, not by encoding
        // the library again, so a change to any other byte would show.
        expected.replace(original.items[index].toJsonText(), edited.toJsonText());
        change.replaced.emplace(index, edited);
    }
    file.commit(change, path);
    EXPECT_EQ(dir.read("library.json"), expected);

    // A later change keeps the texts the first one made.
    LibraryChange removal = file.change();
    // The edits before it moved nothing, so position 1 is still original.items[1], which was not
    // edited and whose old text can be searched for below.
    removal.removed = {1};
    file.commit(removal, path);
    expected.replace(original.items[1].toJsonText() + ",", "");
    EXPECT_EQ(dir.read("library.json"), expected);
    EXPECT_EQ(file.contents(), expected);
}

// Another program's ways of changing the library file under a reader.
struct OtherWriter {
    const char *name;
    // Leaves the contents at the path in the manner the name tells, while a LibraryFile that read
    // the earlier file is still in use.
    std::function<void(const QString &path, const QByteArray &contents)> change;
};

const OtherWriter kOtherWriters[] = {
    {"rewrites it in place",
     [](const QString &path, const QByteArray &contents) {
         // Truncating keeps the same file, so a descriptor opened earlier now reads the new bytes.
         // A rename puts a different file at the path, and the old descriptor goes on reading the
         // old one. A commit has to notice both.
         QFile rewritten(path);
         ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly | QIODevice::Truncate));
         rewritten.write(contents);
     }},
    {"renames a new file over it",
     [](const QString &path, const QByteArray &contents) { writeFileAtomically(path, contents); }},
};

TEST(LibraryFile, ACommitWritesNothingOverAFileChangedSinceItWasReadOrWritten)
{
    const LibrarySnapshot before = variedSnapshot();
    // The same library in other bytes: the commit must refuse because the file was changed, even
    // though it would read back as an equal snapshot.
    const QByteArray spacedOut = QJsonDocument::fromJson(qtEncoding(before)).toJson();
    test::TempDir dir;
    const QString path = dir.filePath("library.json");
    for (const OtherWriter &other : kOtherWriters) {
        // Every state but the first, text read from nowhere, which knows no file to keep.
        for (const FileState &state : std::span(kFileStates).subspan(1)) {
            // Each round writes its own file again, so what the round before left at the path does
            // not matter.
            LibraryFile file = state.make(before, path);
            other.change(path, spacedOut);
            LibraryChange change = file.change();
            change.added = {test::makeItem("url:added")};
            EXPECT_THROW(file.commit(change, path), LibraryFileChanged) << other.name << ", " << state.name;
            EXPECT_EQ(dir.read("library.json"), spacedOut) << other.name << ", " << state.name;
            // The refused commit leaves the LibraryFile as it was too, without the added item.
            EXPECT_EQ(file.snapshot(), before);
        }
    }
    // None of the refused commits left a temporary file beside the library.
    EXPECT_EQ(test::entries(dir.path()), QStringList{"library.json"});

    // A library that had no file refuses to write over one that another program made since.
    QFile::remove(path);
    // Stands for a library that found no file at the path, so a file that is there at the commit
    // must have come from someone else.
    LibraryFile none = LibraryFile::none();
    writeFileAtomically(path, spacedOut);
    EXPECT_THROW(none.commit(none.change(), path), LibraryFileChanged);
    EXPECT_EQ(dir.read("library.json"), spacedOut);
}

class LibraryStoreFile : public testing::Test {
protected:
    QString root() const { return m_dir.filePath("Stashwick"); }
    QString libraryFile() const { return root() + "/library.json"; }
    // Each call makes a new store that reads the file from disk. Tests open a second one beside
    // the first to compare what was written with what the first holds in memory.
    std::unique_ptr<LibraryStore> open() const { return std::make_unique<LibraryStore>(root(), test::fixedClock(42)); }

    // GoogleTest makes a new fixture object for every test, so each test has a directory of its
    // own.
    test::TempDir m_dir;
};

TEST_F(LibraryStoreFile, ACommitAfterAnEditWritesWhatAWholeReEncodeWould)
{
    LibrarySnapshot original = variedSnapshot();
    // Opened and dropped at once for the sake of the library's folder, which has to exist before
    // the file can be written into it.
    open();
    writeFileAtomically(libraryFile(), QJsonDocument::fromJson(qtEncoding(original)).toJson());
    auto store = open();
    store->setCustomTitle(QStringLiteral("Another"), original.items[2].id);
    const SavedItem added = test::makeItem("url:added");
    store->save(added, test::stageMedia(*store, added), std::nullopt, std::nullopt);
    const LibrarySnapshot now = store->snapshot();
    EXPECT_EQ(now.items.first(), added);
    // The saved item went to the front, so the one retitled at position 2 is now at 3.
    EXPECT_EQ(now.items[3].customTitle, "Another");
    // The file was indented when it was opened; after the two changes all of it is in our form.
    EXPECT_EQ(test::readAll(libraryFile()), qtEncoding(now));
}

// One store operation on the varied library: what the application asks of the store.
struct StoreChangeCase {
    const char *name;
    // Gets the library as it was before any change, to take identifiers from. It must bear being
    // run twice on one store, when the items or the collection it deletes may already be gone.
    std::function<void(LibraryStore &, const LibrarySnapshot &original)> change;
    // False for a change that is kept outside library.json, which must then not be written at all.
    bool writesLibrary = true;
};

void PrintTo(const StoreChangeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes its parameter through WithParamInterface because LibraryStoreFile already derives from
// testing::Test; TestWithParam would bring that base in a second time.
class StoreChanges : public LibraryStoreFile, public testing::WithParamInterface<StoreChangeCase> {
protected:
    // The varied library in our form but for one item, so that the first change re-encodes
    // that item and copies the others it does not touch.
    void SetUp() override
    {
        // Makes the library's folder, as the write below does not.
        open();
        m_written = oursButForOneItem(m_original, 1);
        writeFileAtomically(libraryFile(), m_written);
    }

    const LibrarySnapshot m_original = variedSnapshot();
    // The bytes on disk before the change. Item 1 is spaced out in them, so any rewrite of the
    // file would show in a comparison.
    QByteArray m_written;
};

TEST_P(StoreChanges, WriteWhatAWholeReEncodeWouldAndReadBackEqual)
{
    auto store = open();
    // Twice, with the items' texts made by the first and kept by the second.
    for (int time = 0; time < 2; ++time) {
        GetParam().change(*store, m_original);
        const LibrarySnapshot now = store->snapshot();
        // A change that does not write the library has to leave even the odd spacing of item 1 in
        // place.
        EXPECT_EQ(test::readAll(libraryFile()), GetParam().writesLibrary ? qtEncoding(now) : m_written);
        // A new store has only the file to go by, so this shows that nothing in the first one's
        // memory is missing from it.
        EXPECT_EQ(open()->snapshot(), now);
    }
}

TEST_P(StoreChanges, AFailedWriteLeavesMemoryAndFileAsTheyWere)
{
    auto store = open();
    {
        // Media, posters and transcripts of a few bytes are written; the library file is not.
        const test::FailingWrites failing(256);
        // A transcript is small enough to be written under the limit, so this change succeeds. The
        // snapshot does not hold transcripts and stays the same, and there is no failure to
        // recover from.
        if (!GetParam().writesLibrary) {
            EXPECT_NO_THROW(GetParam().change(*store, m_original));
            EXPECT_EQ(store->snapshot(), m_original);
            return;
        }
        // The block ends right after this, and the failing writes with it, so that the retry below
        // can write again.
        EXPECT_THROW(GetParam().change(*store, m_original), std::system_error);
    }
    // The store must not keep a change in memory that never reached the disk, or a later commit
    // would write it unasked.
    EXPECT_EQ(store->snapshot(), m_original);
    EXPECT_EQ(test::readAll(libraryFile()), m_written);

    // The same change succeeds once the file can be written, as if the failure never was.
    GetParam().change(*store, m_original);
    const LibrarySnapshot now = store->snapshot();
    // An equal text after the retry also shows that the failed attempt did not leave the change
    // applied once already, such as an item saved twice.
    EXPECT_EQ(test::readAll(libraryFile()), qtEncoding(now));
    EXPECT_EQ(open()->snapshot(), now);
}

// The varied library: a photo set (first, favourite, titled), a sound (favourite) and a
// video; "Faves" holds the favourites and "Empty" nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreChanges,
    testing::Values(
        StoreChangeCase{"save",
                        [](LibraryStore &store, const LibrarySnapshot &) {
                            // Has no transcript, and its poster is only a few bytes, so under
                            // failing writes the library file is the one that does not fit.
                            const SavedItem item = test::makeItem("url:saved");
                            store.save(item, test::stageMedia(store, item), QByteArray("jpeg"), std::nullopt);
                        }},
        StoreChangeCase{"delete first and last",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            // The first item is also in "Faves", so this change concerns the
                            // collections as well as the list of items.
                            store.deleteItems({original.items[0].id, original.items[2].id});
                        }},
        StoreChangeCase{"custom title",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            store.setCustomTitle(QStringLiteral("Mine"), original.items[2].id);
                        }},
        StoreChangeCase{"custom title cleared",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            // Item 0 is the one that has a custom title, so there is something to
                            // clear.
                            store.setCustomTitle(std::nullopt, original.items[0].id);
                        }},
        StoreChangeCase{"transcript",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            store.setTranscript(Transcript{"en-US", {TranscriptCue{0, 1, "Hi"}}}, original.items[1].id);
                        },
                        false},
        StoreChangeCase{"collection created",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            // Makes a new collection at each call, so the second round leaves two
                            // named "Trips".
                            store.createCollection("Trips", {original.items[2].id});
                        }},
        StoreChangeCase{"collection renamed",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            store.renameCollection(original.collections[1].id, "Full");
                        }},
        StoreChangeCase{"favourites collection deleted",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            // This is the collection that favoritesID names; memory and file have
                            // to agree on what becomes of that identifier too.
                            store.deleteCollection(original.collections[0].id);
                        }},
        StoreChangeCase{
            "members added",
            [](LibraryStore &store, const LibrarySnapshot &original) {
                // Adds two members at once to the collection that was empty.
                store.setMembership({original.items[0].id, original.items[2].id}, original.collections[1].id, true);
            }},
        StoreChangeCase{"members removed",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            store.setMembership({original.items[0].id}, original.collections[0].id, false);
                        }},
        StoreChangeCase{"favourite",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            // Item 2 is the only one that is not yet a favourite.
                            store.setFavorite(original.items[2].id, true, "Favourites");
                        }},
        StoreChangeCase{"favourite no more",
                        [](LibraryStore &store, const LibrarySnapshot &original) {
                            // Item 1 is a favourite at the start, so the first round takes it out
                            // and the second finds it already gone.
                            store.setFavorite(original.items[1].id, false, "Favourites");
                        }}),
    [](const auto &info) { return test::caseName(info.param.name); });

} // namespace
