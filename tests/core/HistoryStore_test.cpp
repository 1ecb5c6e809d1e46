/*
 * Records, deletes and clears entries in a HistoryStore and checks both the list in memory,
 * through snapshot, and the history.json behind it. Many tests open a second store on the same
 * folder, which sees only what reached the disk. Links are made with chosen identities, because
 * these decide which entries merge; a new record goes to the front of the list. The fixture gives
 * each test its own folder and a clock that counts up, while the tests outside it feed in
 * handwritten JSON or record from several threads.
 */
#include "core/HistoryStore.h"
#include "tests/core/CorePrinters.h"
#include "tests/support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>

using namespace stashwick;
using Outcome = HistoryEntry::Outcome;

namespace {

// Reads the link from JSON because that lets a test choose the identity freely, whatever the
// address is. Two addresses can so share one identity.
SourceLink linkWithIdentity(const QString &address, const QString &identity)
{
    return SourceLink::fromJson(JsonReader(JsonWriter().set("url", address).set("identity", identity).object()));
}

// The identity is the address behind "url:", so equal numbers give links that merge and different
// numbers give links that don't.
SourceLink pageLink(int n)
{
    const QString address = QStringLiteral("https://example.com/post/%1").arg(n);
    return linkWithIdentity(address, QStringLiteral("url:") + address);
}

// A store in a fresh folder with a clock that ticks one second per entry.
class HistoryStoreTest : public testing::Test {
protected:
    HistoryStore open() const
    {
        // The counter sits behind a shared_ptr, so copies of the clock go on counting together.
        // The first entry of each opened store is dated 1000, the next 1001.
        return HistoryStore(dir.path(), [tick = std::make_shared<double>(1000)] { return TimePoint{(*tick)++}; });
    }
    QString file() const { return dir.filePath("history.json"); }

    test::TempDir dir;
};

TEST_F(HistoryStoreTest, ALaterAttemptAtTheSamePostReplacesTheEarlierOne)
{
    HistoryStore store = open();
    store.record(pageLink(1), pageLink(1), Outcome::failed, std::nullopt, std::nullopt, QStringLiteral("offline"));
    store.record(pageLink(2), pageLink(2), Outcome::saved, QUuid::createUuid(), QStringLiteral("other"), std::nullopt);
    const QUuid item = QUuid::createUuid();
    store.record(pageLink(1), pageLink(1), Outcome::saved, item, QStringLiteral("title"), std::nullopt);

    const QList<HistoryEntry> entries = store.snapshot();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].outcome, Outcome::saved);
    EXPECT_EQ(entries[0].itemID, item);
    // The message belongs to one attempt: "offline" from the failed one must not stay on the entry
    // once the post is saved.
    EXPECT_EQ(entries[0].message, std::nullopt);
    EXPECT_EQ(entries[0].identities, QSet<QString>{pageLink(1).identity()});
    EXPECT_EQ(entries[1].source, pageLink(2));
    // The merged entry carries the date of the latest attempt, not that of the first.
    EXPECT_GT(entries[0].date, entries[1].date);
}

TEST_F(HistoryStoreTest, MergesUnderEitherIdentityButNotThroughMergedOnes)
{
    const SourceLink canonical = linkWithIdentity("https://video.example/@a/video/42", "video:42");
    const SourceLink shortLink = linkWithIdentity("https://vm.example/abc", "url:https://vm.example/abc");
    // Has another address than the canonical link but the same identity, so the two count as one
    // post.
    const SourceLink oldVideo = linkWithIdentity("https://video.example/v/42", "video:42");
    const SourceLink other = pageLink(9);

    HistoryStore store = open();
    // Related only through "url:...9", which the merged short-link entry contributes.
    store.record(other, other, Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    // The first link becomes the entry's source, and the identities of both are kept. The second
    // link matches the entry recorded just before, so this replaces it.
    store.record(shortLink, other, Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    store.record(oldVideo, oldVideo, Outcome::notSaved, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(store.snapshot().size(), 2); // the second record merged the first

    store.record(pageLink(5), pageLink(5), Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    // The list holds three entries here. "video:42" matches the old video's entry and the short
    // link's identity matches the failed one, so both give way to the new entry; with page 5 that
    // leaves two.
    store.record(canonical, shortLink, Outcome::saved, std::nullopt, std::nullopt, std::nullopt);

    const QList<HistoryEntry> entries = store.snapshot();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].source, canonical);
    // Neither link of the last call has the identity of page 9: it comes along from the short
    // link's entry that was merged.
    EXPECT_EQ(entries[0].identities, (QSet<QString>{"video:42", shortLink.identity(), other.identity()}));
    EXPECT_EQ(entries[1].source, pageLink(5));
}

TEST_F(HistoryStoreTest, TakesItemAndTitleFromTheNewestRelatedEntryThatHasThem)
{
    const QUuid olderItem = QUuid::createUuid();
    const QUuid newerItem = QUuid::createUuid();
    HistoryStore store = open();
    store.record(pageLink(1), pageLink(1), Outcome::saved, olderItem, QStringLiteral("older title"), std::nullopt);
    // Each call from here names the page of the call before and the next one, so a single entry is
    // carried along from page 1 to page 3. This one brings a new item but no title, so the item is
    // replaced and the older title stays.
    store.record(pageLink(1), pageLink(2), Outcome::saved, newerItem, std::nullopt, std::nullopt);
    store.record(pageLink(2), pageLink(3), Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    // An empty title counts as none: the entry keeps the title it inherited.
    store.record(pageLink(3), pageLink(3), Outcome::failed, std::nullopt, QString(), std::nullopt);

    const HistoryEntry entry = store.snapshot().at(0);
    EXPECT_EQ(store.snapshot().size(), 1);
    EXPECT_EQ(entry.itemID, newerItem);
    EXPECT_EQ(entry.title, QStringLiteral("older title"));

    const QUuid given = QUuid::createUuid();
    // What the call itself gives wins over what the earlier entries hold.
    store.record(pageLink(3), pageLink(3), Outcome::saved, given, QStringLiteral("given"), std::nullopt);
    EXPECT_EQ(store.snapshot().at(0).itemID, given);
    EXPECT_EQ(store.snapshot().at(0).title, QStringLiteral("given"));
}

TEST_F(HistoryStoreTest, CutsTitlesAtThreeHundredVisibleCharactersAndKeepsMessagesWhole)
{
    // "e" + combining acute accent is one character to the reader but two code units.
    const QString accented = QStringLiteral("e\u0301");
    const QString message(100000, u'm');
    HistoryStore store = open();
    store.record(pageLink(1), pageLink(1), Outcome::failed, std::nullopt, QString(301, u't'), message);
    // 301 accented letters are 602 code units, and 600 of them must stay. A cut at 300 code units
    // would leave only 150 letters.
    store.record(pageLink(2), pageLink(2), Outcome::failed, std::nullopt, accented.repeated(301), std::nullopt);
    store.record(pageLink(3), pageLink(3), Outcome::failed, std::nullopt, QString(300, u'x'), std::nullopt);

    // Read by a newly opened store, so the long message has been through the file too. The newest
    // entry comes first, which puts page 1 at index 2.
    const QList<HistoryEntry> entries = HistoryStore(dir.path(), TimePoint::now).snapshot();
    EXPECT_EQ(entries[2].title, QString(300, u't'));
    EXPECT_EQ(entries[2].message, message);
    EXPECT_EQ(entries[1].title, accented.repeated(300));
    EXPECT_EQ(entries[0].title, QString(300, u'x'));
}

TEST_F(HistoryStoreTest, KeepsAtMostFiveHundredEntriesDroppingTheOldest)
{
    QList<HistoryEntry> full;
    // Counts down because the stored list runs from newest to oldest: page 0 ends up last, with
    // the earliest date.
    for (int n = HistoryStore::kLimit - 1; n >= 0; --n)
        full.append({QUuid::createUuid(),
                     pageLink(n),
                     {pageLink(n).identity()},
                     Outcome::failed,
                     std::nullopt,
                     std::nullopt,
                     std::nullopt,
                     TimePoint{double(n)}});
    // Writes the full list in one go instead of recording every entry, then opens a store on it.
    dir.write("history.json", encodeHistory(full));
    HistoryStore store = open();
    // This page matches no entry, so the list would grow to one above the limit. Page 0 at the end
    // drops out and page 1 becomes the last.
    store.record(pageLink(HistoryStore::kLimit), pageLink(HistoryStore::kLimit), Outcome::failed, std::nullopt,
                 std::nullopt, std::nullopt);
    const QList<HistoryEntry> entries = store.snapshot();
    ASSERT_EQ(entries.size(), HistoryStore::kLimit);
    EXPECT_EQ(entries.front().source, pageLink(HistoryStore::kLimit));
    EXPECT_EQ(entries.back().source, pageLink(1));
}

TEST_F(HistoryStoreTest, DeleteAlwaysRewritesButRemovingUnknownItemsWritesNothing)
{
    const QUuid item = QUuid::createUuid();
    HistoryStore store = open();
    store.record(pageLink(1), pageLink(1), Outcome::saved, item, std::nullopt, std::nullopt);
    store.record(pageLink(2), pageLink(2), Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    store.record(pageLink(3), pageLink(3), Outcome::failed, std::nullopt, std::nullopt, std::nullopt);

    // With the file gone, its presence after a call tells whether that call wrote.
    QFile::remove(file());
    store.removeItems({QUuid::createUuid()});
    EXPECT_FALSE(QFileInfo::exists(file()));
    store.deleteEntries({QUuid::createUuid()});
    EXPECT_TRUE(QFileInfo::exists(file()));
    // The store answers from memory, so removing its file from outside has cost it no entries.
    EXPECT_EQ(store.snapshot().size(), 3);

    // The newest entry is page 3. It goes by its own id and page 1 by the id of its item, which
    // leaves page 2.
    store.deleteEntries({store.snapshot().at(0).id});
    store.removeItems({item});
    const QList<HistoryEntry> entries = HistoryStore(dir.path(), TimePoint::now).snapshot();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].source, pageLink(2));
}

TEST_F(HistoryStoreTest, ClearRemovesTheFileAndToleratesItsAbsence)
{
    HistoryStore store = open();
    // There is no file yet, and clearing must not throw because of that.
    store.clear();
    store.record(pageLink(1), pageLink(1), Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    store.clear();
    EXPECT_TRUE(store.snapshot().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file()));
    // Hidden files count here, so a temporary file left by the record would be noticed.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Writes killed before their rename leave temporary files; opening removes those, but not
// one so new that a write of another copy may still be filling it.
TEST_F(HistoryStoreTest, OpeningRemovesTheTemporaryFilesOfKilledWrites)
{
    // A temporary file is named with a dot, the name of the file it will replace, 32 hexadecimal
    // digits and ".tmp".
    const QString killed = dir.write(".history.json.0123456789abcdef0123456789abcdef.tmp", "[");
    const QString running = dir.write(".history.json.fedcba9876543210fedcba9876543210.tmp", "[");
    const QString other = dir.write(".library.json.0123456789abcdef0123456789abcdef.tmp", "{");
    for (const QString &path : {killed, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Sets two of the three files back by a day. The one for library.json must then survive
        // because of its name, and the untouched one because of its age.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    }
    // The store is dropped at once: opening alone does the cleaning, with no record needed.
    open();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(other));
}

TEST_F(HistoryStoreTest, FailedChangesLeaveTheListAsItWas)
{
    HistoryStore store = open();
    store.record(pageLink(1), pageLink(1), Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    const QList<HistoryEntry> before = store.snapshot();

    // A folder in place of the file makes both the replacing write and the removal fail.
    QFile::remove(file());
    dir.write("history.json/keep", "x");
    EXPECT_THROW(store.record(pageLink(2), pageLink(2), Outcome::saved, std::nullopt, std::nullopt, std::nullopt),
                 std::system_error);
    EXPECT_THROW(store.deleteEntries({before[0].id}), std::system_error);
    EXPECT_THROW(store.clear(), std::system_error);
    // A change may show in the list only once it is on disk. Otherwise the store would go on with
    // entries that the file lacks, or without ones that it still holds.
    EXPECT_EQ(store.snapshot(), before);
}

TEST_F(HistoryStoreTest, RoundTripsEntriesInStoredOrderWithAbsentOptionals)
{
    HistoryStore store = open();
    store.record(pageLink(1), pageLink(1), Outcome::notSaved, std::nullopt, std::nullopt, std::nullopt);
    store.record(pageLink(2), pageLink(2), Outcome::saved, QUuid::createUuid(), QStringLiteral("t"),
                 QStringLiteral("m"));
    const QByteArray bytes = dir.read("history.json");
    EXPECT_TRUE(bytes.startsWith("[{"));
    // Only page 2 has an item, a title and a message. One occurrence of each key shows that absent
    // values are left out and not written as null.
    EXPECT_EQ(bytes.count("\"itemID\""), 1);
    EXPECT_EQ(bytes.count("\"title\""), 1);
    EXPECT_EQ(bytes.count("\"message\""), 1);
    EXPECT_EQ(HistoryStore(dir.path(), TimePoint::now).snapshot(), store.snapshot());

    // The list is taken as stored: neither sorted by date nor cut.
    QList<HistoryEntry> reversed = store.snapshot();
    // Puts the oldest entry first, an order that recording never produces, so a store that sorted
    // on opening would be caught.
    std::reverse(reversed.begin(), reversed.end());
    dir.write("history.json", encodeHistory(reversed));
    EXPECT_EQ(HistoryStore(dir.path(), TimePoint::now).snapshot(), reversed);
}

TEST(HistoryEntryJson, ReadsNullOptionalsAsAbsentAndIgnoresUnknownKeys)
{
    // Null values have to be written by hand, because the store leaves absent ones out. "later"
    // stands for a key that the reader doesn't know, and the date has a fraction that must
    // survive.
    const QByteArray bytes = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
        "source":{"url":"https://example.com/a","identity":"url:https://example.com/a"},
        "identities":["url:https://example.com/a"],"outcome":"failed","itemID":null,"title":null,
        "message":null,"date":12.5,"later":true}])";
    const HistoryEntry entry = decodeHistory(bytes).at(0);
    EXPECT_EQ(entry.itemID, std::nullopt);
    EXPECT_EQ(entry.title, std::nullopt);
    EXPECT_EQ(entry.message, std::nullopt);
    EXPECT_EQ(entry.date, TimePoint{12.5});
    EXPECT_EQ(entry.outcome, Outcome::failed);
}

struct UnreadableCase {
    const char *name;
    QByteArray contents;
};

// Names the case in the test output, where GoogleTest would otherwise print the bytes of the
// struct.
void PrintTo(const UnreadableCase &c, std::ostream *out)
{
    *out << c.name;
}

class UnreadableHistory : public testing::TestWithParam<UnreadableCase> {};

// Contents that can't be read don't stop the store from opening, and they are not lost: the first
// write moves them to history.json.unreadable before the new list takes the path.
TEST_P(UnreadableHistory, OpensEmptyAndIsSetAsideAtTheFirstWrite)
{
    test::TempDir dir;
    dir.write("history.json", GetParam().contents);
    HistoryStore store(dir.path(), TimePoint::now);
    EXPECT_TRUE(store.snapshot().isEmpty());
    EXPECT_EQ(dir.read("history.json"), GetParam().contents); // opening writes nothing

    store.record(pageLink(1), pageLink(1), Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(HistoryStore(dir.path(), TimePoint::now).snapshot(), store.snapshot());
    EXPECT_EQ(dir.read("history.json.unreadable"), GetParam().contents);
}

const QByteArray kValidEntry = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF",
    "source":{"url":"https://example.com/a","identity":"url:https://example.com/a"},
    "identities":["url:https://example.com/a"],"outcome":"saved","date":1})";

// The last case sets an empty object beside a readable entry: one bad entry makes the whole list
// unreadable, so the good one doesn't show either.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableHistory,
    testing::Values(UnreadableCase{"invalid JSON", "[{\"id\":"}, UnreadableCase{"an object", "{\"entries\":[]}"},
                    UnreadableCase{"unknown outcome", QByteArray(kValidEntry).replace("saved", "archived")},
                    UnreadableCase{"missing date", QByteArray(kValidEntry).replace("\"date\"", "\"when\"")},
                    UnreadableCase{"identities not text", QByteArray(kValidEntry).replace("[\"url", "[1,\"url")},
                    UnreadableCase{"one bad entry", "[" + kValidEntry + ",{}]"}));

TEST(HistoryStoreConcurrency, RecordsFromSeveralThreadsAreAllKept)
{
    test::TempDir dir;
    HistoryStore store(dir.path(), TimePoint::now);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&store, t] {
            // Thread 0 records pages 0 to 19, thread 1 pages 100 to 119 and so on. No page comes
            // twice, so nothing merges and 4 times 20 entries must remain.
            for (int n = 0; n < 20; ++n)
                store.record(pageLink(t * 100 + n), pageLink(t * 100 + n), Outcome::failed, std::nullopt, std::nullopt,
                             std::nullopt);
        });
    // All threads must have ended before the list is counted, and before the store they refer to
    // is destroyed.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(store.snapshot().size(), 80);
    // The file must hold all 80 as well: a thread that wrote an older list over a newer one would
    // lose entries only here.
    EXPECT_EQ(HistoryStore(dir.path(), TimePoint::now).snapshot().size(), 80);
}

} // namespace
