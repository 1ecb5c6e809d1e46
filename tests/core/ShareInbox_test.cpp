/*
 * Checks the folder in which shared links wait, and the setting that says whether the app opens
 * after sharing. Each test has its own temporary folder. Entries get there through enqueue, or as
 * JSON files written straight into "Inbox/" as another program would; then oldest and remove are
 * called and the folder is listed to see which files are left. Since oldest also deletes unusable
 * entries, the listings that show this come after it.
 */
#include "core/ShareInbox.h"
#include "tests/core/CorePrinters.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// The parse result is dereferenced unchecked, so the address must be one that WebUrl accepts.
SourceLink page(const char *address)
{
    return SourceLink::fromUrl(*WebUrl::parse(QString::fromUtf8(address)));
}

// Hidden files are listed too, so a leftover whose name starts with a dot would change the counts.
// A missing folder gives an empty list.
QStringList inboxFiles(const test::TempDir &dir)
{
    return QDir(ShareInbox::inboxFolder(dir.path())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The bytes of an entry file as another program might write it.
QByteArray entryBytes(const QUuid &id, const QString &address, const QString &identity, double createdAt)
{
    return JsonWriter()
        .set("id", id)
        .set("source", JsonWriter().set("url", address).set("identity", identity).object())
        .set("createdAt", createdAt)
        .compact();
}

QString entryName(const QUuid &id)
{
    return "Inbox/" + uuidText(id) + ".json";
}

// Writes a readable entry, created at `createdAt`, under the identifier `id`.
void writeEntry(test::TempDir &dir, const QUuid &id, double createdAt, const char *address = "https://example.com/a")
{
    const QString url = QString::fromUtf8(address);
    dir.write(entryName(id), entryBytes(id, url, "url:" + url, createdAt));
}

TEST(ShareInbox, HandsOutTheOldestEntryUntilItIsRemoved)
{
    test::TempDir dir;
    const ShareInbox::Entry first = ShareInbox::enqueue(page("https://example.com/1"), dir.path());
    // The others as another program wrote them, a minute before and after the first: their
    // names carry no time, and the one created first was written last.
    const QUuid second = QUuid::createUuid();
    writeEntry(dir, second, first.createdAt.secondsSinceReference + 60, "https://example.com/2");
    const QUuid oldest = QUuid::createUuid();
    writeEntry(dir, oldest, first.createdAt.secondsSinceReference - 60, "https://example.com/0");

    ASSERT_TRUE(ShareInbox::oldest(dir.path()).has_value());
    EXPECT_EQ(ShareInbox::oldest(dir.path())->id, oldest);
    EXPECT_EQ(ShareInbox::oldest(dir.path())->id, oldest) << "reading removes nothing";
    // The second argument names an entry to leave out. Of the two others, the first is a minute
    // older than the second.
    EXPECT_EQ(ShareInbox::oldest(dir.path(), oldest), first) << "the entry an attempt holds is passed over";
    EXPECT_EQ(inboxFiles(dir).size(), 3);

    // The file's name and its "id" carry the same identifier, so removal by id works.
    EXPECT_TRUE(inboxFiles(dir).contains(uuidText(first.id) + ".json"));
    ShareInbox::remove(oldest, dir.path());
    EXPECT_EQ(ShareInbox::oldest(dir.path()), first);
    ShareInbox::remove(first.id, dir.path());
    // Removing an identifier that has no file must neither fail nor touch the entry that is left.
    ShareInbox::remove(QUuid::createUuid(), dir.path());
    ASSERT_TRUE(ShareInbox::oldest(dir.path()).has_value());
    EXPECT_EQ(ShareInbox::oldest(dir.path())->id, second);
    // Leaving out the only entry gives nothing, though its file stays until the removal below.
    EXPECT_EQ(ShareInbox::oldest(dir.path(), second), std::nullopt);
    ShareInbox::remove(second, dir.path());
    EXPECT_EQ(ShareInbox::oldest(dir.path()), std::nullopt);
}

// An entry's name starts with its creation time, so that the names order the inbox.
TEST(ShareInbox, AnEntrysNameCarriesItsTime)
{
    test::TempDir dir;
    const ShareInbox::Entry entry = ShareInbox::enqueue(page("https://example.com/1"), dir.path());
    const QString name = uuidText(entry.id);
    // In the form xxxxxxxx-xxxx-7xxx-..., index 14 (8 + 1 + 4 + 1) is the version digit; version 7
    // is the time-ordered UUID.
    EXPECT_EQ(name[14], u'7');
    const qint64 unixMs = entry.createdAt.toDateTime().toMSecsSinceEpoch();
    // The first 48 bits hold the Unix time in milliseconds: 12 hexadecimal digits, of which 8
    // stand before the first dash and 4 after it. The expected text is padded with zeros to 12
    // digits and put in upper case, as uuidText writes it.
    EXPECT_EQ(name.left(8) + name.mid(9, 4), QStringLiteral("%1").arg(unixMs, 12, 16, QChar(u'0')).toUpper());
    EXPECT_LT(uuidText(ShareInbox::timeOrderedId(TimePoint{100})), uuidText(ShareInbox::timeOrderedId(TimePoint{101})));
    // The bits beyond the time differ, so two entries of the same moment get different file names.
    EXPECT_NE(ShareInbox::timeOrderedId(TimePoint{100}), ShareInbox::timeOrderedId(TimePoint{100}));
}

// Any program of the user can fill the folder: the oldest is found from the names, reading
// only the first entries in their order. Unusable ones met there are deleted; the rest wait.
TEST(ShareInbox, AFullInboxIsReadOnlyAsFarAsItsOldestEntry)
{
    test::TempDir dir;
    constexpr int kEntries = 200;
    QList<QUuid> ids;
    for (int i = 0; i < kEntries; ++i) {
        // One second apart, so the order of the names is the order of creation and ids[i] is the
        // i-th oldest.
        ids.append(ShareInbox::timeOrderedId(TimePoint{1000.0 + i}));
        writeEntry(dir, ids.last(), 1000.0 + i);
    }
    // The three first in time cannot be read; so can none from the hundredth on.
    for (const int broken : {0, 1, 2})
        dir.write(entryName(ids[broken]), "{\"id\":");
    // These serve as markers: an unusable entry is deleted once it is read, so one that is still
    // there was not read.
    for (int i = 100; i < kEntries; ++i)
        dir.write(entryName(ids[i]), "not an entry");

    const auto oldest = ShareInbox::oldest(dir.path());
    ASSERT_TRUE(oldest.has_value());
    EXPECT_EQ(oldest->id, ids[3]);
    const QStringList files = inboxFiles(dir);
    EXPECT_FALSE(files.contains(uuidText(ids[0]) + ".json")) << "an unusable entry met on the way is deleted";
    EXPECT_FALSE(files.contains(uuidText(ids[2]) + ".json"));
    EXPECT_TRUE(files.contains(uuidText(ids[150]) + ".json")) << "entries after the oldest are not read";
    // Only entries 0, 1 and 2 are gone, which leaves 197. The hundred broken ones at the end are
    // still among them.
    EXPECT_EQ(files.size(), kEntries - 3);
}

TEST(ShareInbox, WithoutAnInboxFolderThereIsNothingAndNothingIsCreated)
{
    test::TempDir dir;
    EXPECT_EQ(ShareInbox::oldest(dir.path()), std::nullopt);
    // Removal must not create the folder either.
    ShareInbox::remove(QUuid::createUuid(), dir.path());
    EXPECT_FALSE(QFileInfo::exists(ShareInbox::inboxFolder(dir.path())));
}

TEST(ShareInbox, ParsesEachEntrysLinkAgain)
{
    test::TempDir dir;
    const QUuid id = QUuid::createUuid();
    // Another program's identity is not trusted: the link is parsed again.
    dir.write(entryName(id), entryBytes(id, "HTTP://Example.COM/a?utm_source=x#top", "video:1", 5));
    const auto entry = ShareInbox::oldest(dir.path());
    ASSERT_TRUE(entry.has_value());
    // The stored identity "video:1" has no effect, and the scheme, the host's case, the utm_source
    // parameter and the fragment make no difference to the link.
    EXPECT_EQ(entry->source, page("https://example.com/a"));
    EXPECT_EQ(entry->createdAt, TimePoint{5});
}

// The name is more than a label: writeCase compares it with its own strings to choose the change.
// A name that matches none of them would write a good entry, so both places must be changed
// together.
struct FileCase {
    const char *name;
    bool kept; // left alone in the folder (never returned)
};

void PrintTo(const FileCase &c, std::ostream *out)
{
    *out << c.name;
}

// Each case makes one change to an otherwise good entry, so that a single reason decides whether
// its file is kept. Files without the exact ".json" ending belong to others and stay; a ".json"
// file that is no usable entry is deleted.
class ShareInboxFiles : public testing::TestWithParam<FileCase> {
protected:
    // Writes the case's file beside one good entry and returns the file's name.
    QString writeCase()
    {
        // The entry's time is 1, long before that of the entry the test enqueues. If the changed
        // file were accepted, it would be handed out first and the test would notice.
        const QUuid id = QUuid::createUuid();
        const QString good = entryBytes(id, "https://example.com/a", "url:https://example.com/a", 1);
        const QString name = QString::fromUtf8(GetParam().name);
        QString fileName = uuidText(id) + ".json";
        // The replacements below look for compact text such as "createdAt":1, without spaces.
        // Should JsonWriter's format change, they would match nothing and leave the entry good.
        // The padding for "too large" goes in right after the opening brace, so the JSON stays
        // valid and only its size is wrong.
        QByteArray bytes = good.toUtf8();
        if (name == "other extension")
            fileName = "notes.txt";
        else if (name == "upper-case extension")
            fileName = uuidText(id) + ".JSON";
        else if (name == "invalid JSON")
            bytes = "{\"id\":";
        else if (name == "no createdAt")
            bytes.replace("createdAt", "created");
        else if (name == "createdAt not a number")
            bytes.replace("\"createdAt\":1", "\"createdAt\":\"1\"");
        else if (name == "too large")
            bytes.insert(1, "\"pad\":\"" + QByteArray(ShareInbox::kMaxEntryBytes, ' ') + "\",");
        else if (name == "name differs from id")
            fileName = uuidText(QUuid::createUuid()) + ".json";
        else if (name == "name not an identifier")
            fileName = "notes.json";
        else if (name == "identifier in lower case")
            fileName = uuidText(id).toLower() + ".json";
        else if (name == "local network link")
            bytes.replace("https://example.com/a", "https://192.168.1.1/a");
        else if (name == "local file link")
            bytes.replace("https://example.com/a", "stashwick://local/" + uuidText(id).toUtf8());
        dir.write("Inbox/" + fileName, bytes);
        return fileName;
    }

    // Shared by writeCase and the test body, so that the case's file lands beside the enqueued
    // entry.
    test::TempDir dir;
};

TEST_P(ShareInboxFiles, KeepsForeignFilesAndDeletesUnusableEntries)
{
    const ShareInbox::Entry good = ShareInbox::enqueue(page("https://example.com/good"), dir.path());
    const QString fileName = writeCase();
    // This call must come before the listings, for it is what deletes the unusable file.
    EXPECT_EQ(ShareInbox::oldest(dir.path()), good);
    EXPECT_EQ(inboxFiles(dir).contains(fileName), GetParam().kept);
    // Two files are the good entry and the foreign one; one is the good entry alone.
    EXPECT_EQ(inboxFiles(dir).size(), GetParam().kept ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareInboxFiles,
                         testing::Values(FileCase{"other extension", true}, FileCase{"upper-case extension", true},
                                         FileCase{"invalid JSON", false}, FileCase{"no createdAt", false},
                                         FileCase{"createdAt not a number", false}, FileCase{"too large", false},
                                         FileCase{"name differs from id", false},
                                         FileCase{"name not an identifier", false},
                                         FileCase{"identifier in lower case", false},
                                         FileCase{"local network link", false}, FileCase{"local file link", false}));

TEST(ShareInbox, AFailedWriteReportsAndLeavesNoFile)
{
    test::TempDir dir;
    // A plain file under the folder's name makes creating the folder fail whatever rights the user
    // has.
    dir.write("Inbox", "a file where the folder should be");
    EXPECT_THROW(ShareInbox::enqueue(page("https://example.com/a"), dir.path()), std::system_error);
    EXPECT_EQ(dir.read("Inbox"), "a file where the folder should be");
}

TEST(ShareInbox, RootIsTheStashwickFolderOfTheDataFolder)
{
    test::TempDir dir;
    EXPECT_EQ(ShareInbox::root(QString()), std::nullopt);
    EXPECT_EQ(ShareInbox::defaults(QString()), nullptr);
    // The "share" folder does not exist yet; root creates the path, as the isDir check shows.
    const auto root = ShareInbox::root(dir.filePath("share"));
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(*root, dir.filePath("share/Stashwick"));
    EXPECT_TRUE(QFileInfo(*root).isDir());
    EXPECT_EQ(ShareInbox::defaults(dir.filePath("share"))->fileName(), dir.filePath("share/Stashwick/Stashwick.conf"));
}

struct SettingCase {
    const char *name;
    QByteArray file; // the settings file's contents; empty for no settings at all
    bool opens;
};

void PrintTo(const SettingCase &c, std::ostream *out)
{
    *out << c.name;
}

class OpensAppAfterSharing : public testing::TestWithParam<SettingCase> {};

TEST_P(OpensAppAfterSharing, ReadsTheStoredBoolean)
{
    test::TempDir dir;
    // Empty contents stand for a null settings pointer, not for an empty file.
    if (GetParam().file.isEmpty()) {
        EXPECT_EQ(ShareInbox::opensAppAfterSharing(nullptr), GetParam().opens);
        return;
    }
    dir.write("Stashwick/Stashwick.conf", GetParam().file);
    // The pointer returned by defaults is a temporary that lives to the end of the statement, so
    // the raw pointer from get() stays valid during the call.
    EXPECT_EQ(ShareInbox::opensAppAfterSharing(ShareInbox::defaults(dir.path()).get()), GetParam().opens);
}

// Only a stored false keeps the app closed. A missing key or a value that is no Boolean, such as
// "maybe", counts as true.
INSTANTIATE_TEST_SUITE_P(Cases, OpensAppAfterSharing,
                         testing::Values(SettingCase{"no settings", "", true},
                                         SettingCase{"no key", "[General]\nother=false\n", true},
                                         SettingCase{"false", "[General]\nshare.autoOpen=false\n", false},
                                         SettingCase{"true", "[General]\nshare.autoOpen=true\n", true},
                                         SettingCase{"not a Boolean", "[General]\nshare.autoOpen=maybe\n", true}));

TEST(OpensAppAfterSharing, AValueWrittenThroughSettingsReadsBack)
{
    test::TempDir dir;
    // The temporary settings object is destroyed at the end of this statement, which writes its
    // changes out before the next line opens the file again.
    ShareInbox::defaults(dir.path())->setValue(ShareInbox::kOpenAfterSharingKey, false);
    EXPECT_FALSE(ShareInbox::opensAppAfterSharing(ShareInbox::defaults(dir.path()).get()));
}

} // namespace
