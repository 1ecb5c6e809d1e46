/*
 * Checks a typed key-value store kept in a JSON file, chiefly by writing through one store and
 * reading through a second one opened on the same path, so that a value held only in memory cannot
 * pass. Where the first store sits in an inner block, its destruction has to finish the write
 * before the second store reads. Other tests start from damaged, special or unwritable paths, or
 * watch the change signal. Getters return optionals, so a stored false or 0 stays distinct from no
 * value.
 */
#include "platform/PreferencesStore.h"

#include "platform/FileSystem.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

using namespace stashwick;

namespace {

// GoogleTest builds a new fixture for each test, so no test sees the preferences of another.
class PreferencesStoreTest : public testing::Test {
protected:
    // The file lies one folder down, and most tests never create that folder: the first write has
    // to.
    QString path() const { return m_dir.filePath(QStringLiteral("prefs/preferences.json")); }
    test::TempDir m_dir;
};

TEST_F(PreferencesStoreTest, EveryTypeSurvivesARestart)
{
    // The length is given because the literal starts with a zero byte, at which a length found by
    // strlen would stop. The 13 bytes are three escapes, a space, the eight letters and the
    // literal's own terminating zero, so zeros at both ends must survive.
    const QByteArray bytes("\x00\x01\xff bookmark", 13);
    {
        PreferencesStore store(path());
        store.setBoolean(QStringLiteral("player.autoReplay"), false);
        // The largest 64-bit integer, 9223372036854775807, has no exact double. It comes back
        // intact only if it never passes through a JSON number read as a double; the store's files
        // hold integers as text.
        store.setInteger(QStringLiteral("clipboard.handledChange"), std::numeric_limits<std::int64_t>::max());
        store.setInteger(QStringLiteral("save.quality"), -1);
        // The fraction .125 is an eighth, exact in binary, so the comparison after reopening can
        // be for equality.
        store.setNumber(QStringLiteral("terms.acceptedAt"), 1733912345.125);
        store.setString(QStringLiteral("library.sort"), QStringLiteral("creator ü"));
        store.setData(QStringLiteral("saveFolder.bookmark"), bytes);
    }
    const PreferencesStore reopened(path());
    EXPECT_EQ(reopened.boolean(QStringLiteral("player.autoReplay")), false);
    EXPECT_EQ(reopened.integer(QStringLiteral("clipboard.handledChange")), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(reopened.integer(QStringLiteral("save.quality")), -1);
    EXPECT_EQ(reopened.number(QStringLiteral("terms.acceptedAt")), 1733912345.125);
    EXPECT_EQ(reopened.string(QStringLiteral("library.sort")), QStringLiteral("creator ü"));
    EXPECT_EQ(reopened.data(QStringLiteral("saveFolder.bookmark")), bytes);
}

// Rules such as "an absent or non-Boolean player.autoReplay counts as true" need the store
// to tell the types apart, also after a restart.
TEST_F(PreferencesStoreTest, GettersGiveOnlyValuesOfTheirType)
{
    {
        PreferencesStore store(path());
        store.setInteger(QStringLiteral("int"), 1);
        store.setBoolean(QStringLiteral("bool"), true);
        store.setString(QStringLiteral("text"), QStringLiteral("true"));
        store.setNumber(QStringLiteral("double"), 2.0);
    }
    const PreferencesStore store(path());
    EXPECT_EQ(store.boolean(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(store.boolean(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.integer(QStringLiteral("bool")), std::nullopt);
    EXPECT_EQ(store.integer(QStringLiteral("double")), std::nullopt);
    EXPECT_EQ(store.number(QStringLiteral("bool")), std::nullopt);
    // The one crossing allowed: an integer also reads as a number, 1 as 1.0. The reverse is
    // refused above, where even the whole number 2.0 gives no integer.
    EXPECT_EQ(store.number(QStringLiteral("int")), 1.0);
    EXPECT_EQ(store.string(QStringLiteral("int")), std::nullopt);
    EXPECT_EQ(store.data(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(store.boolean(QStringLiteral("absent")), std::nullopt);
    EXPECT_FALSE(store.contains(QStringLiteral("absent")));
    EXPECT_TRUE(store.contains(QStringLiteral("text")));
}

// Both keys are changed twice before the reopening, so an older entry left in the file would show
// as a Boolean under "key" or as a surviving "gone".
TEST_F(PreferencesStoreTest, ASetReplacesTheTypeAndRemoveForgetsTheKey)
{
    {
        PreferencesStore store(path());
        store.setBoolean(QStringLiteral("key"), true);
        store.setString(QStringLiteral("key"), QStringLiteral("now text"));
        store.setBoolean(QStringLiteral("gone"), true);
        store.remove(QStringLiteral("gone"));
    }
    const PreferencesStore store(path());
    EXPECT_EQ(store.boolean(QStringLiteral("key")), std::nullopt);
    EXPECT_EQ(store.string(QStringLiteral("key")), QStringLiteral("now text"));
    EXPECT_FALSE(store.contains(QStringLiteral("gone")));
}

TEST_F(PreferencesStoreTest, ChangedIsEmittedOnlyForRealChanges)
{
    PreferencesStore store(path());
    QStringList changes;
    // With no context object the lambda runs directly at the emission, so the list is complete
    // without an event loop.
    QObject::connect(&store, &PreferencesStore::changed, [&](const QString &key) { changes << key; });
    store.setInteger(QStringLiteral("a"), 1);
    store.setInteger(QStringLiteral("a"), 1);
    store.setNumber(QStringLiteral("a"), 1.0); // another type is another value
    store.remove(QStringLiteral("absent"));
    store.remove(QStringLiteral("a"));
    // The three entries come from the first set, the change of type and the last remove. The
    // repeated set and the remove of an absent key add none.
    EXPECT_EQ(changes, QStringList({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")}));
}

TEST_F(PreferencesStoreTest, NumbersThatAreNotFiniteAreRefused)
{
    PreferencesStore store(path());
    // JSON has no form for NaN or infinity. The refusal must come before the value is stored, as
    // the check for the key below shows.
    EXPECT_THROW(store.setNumber(QStringLiteral("x"), std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_THROW(store.setNumber(QStringLiteral("x"), std::numeric_limits<double>::infinity()), std::invalid_argument);
    EXPECT_FALSE(store.contains(QStringLiteral("x")));
}

// One unreadable or partly readable file, and which of the keys "good" and "bad" must still be
// there after loading it.
struct DamagedFile {
    // Also becomes part of the test's name, so it must be unique and hold only characters
    // GoogleTest accepts there.
    const char *name;
    QByteArray contents;
    // Compared as a list, so the order matters: "good" before "bad", as the test asks for them.
    QStringList keptKeys;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamagedFile. It makes reports show the case's name.
void PrintTo(const DamagedFile &file, std::ostream *out)
{
    *out << file.name;
}

class DamagedPreferencesFile : public testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedPreferencesFile, ReadsWhatItCanAndWritesAWholeFileOnTheNextChange)
{
    const test::TempDir dir;
    const QString path = dir.write(QStringLiteral("preferences.json"), GetParam().contents);
    {
        PreferencesStore store(path);
        QStringList kept;
        for (const QString &key : {QStringLiteral("good"), QStringLiteral("bad")})
            if (store.contains(key))
                kept << key;
        EXPECT_EQ(kept, GetParam().keptKeys);
        // This change makes the store replace the damaged file. The reopened store must then find
        // the new key, and "good" exactly where it was kept before.
        store.setBoolean(QStringLiteral("new"), true);
    }
    const PreferencesStore reopened(path);
    EXPECT_EQ(reopened.boolean(QStringLiteral("new")), true);
    EXPECT_EQ(reopened.contains(QStringLiteral("good")), GetParam().keptKeys.contains(QStringLiteral("good")));
}

// Damage to the whole file, such as cut-off JSON, an array as root or another format number, loses
// all values, even the well-formed "good" under format 2. Damage within one entry loses that entry
// only. Parsing has to be strict for this: "12x" must not pass as 12, nor "*" as empty data, which
// Qt's lenient Base64 decoding would make of it.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPreferencesFile,
    testing::Values(DamagedFile{"NotJson", "{\"format\":1,\"values\":{\"good\":", {}}, DamagedFile{"Empty", "", {}},
                    DamagedFile{"ArrayRoot", "[1,2]", {}},
                    DamagedFile{"OtherFormat", R"({"format":2,"values":{"good":{"bool":true}}})", {}},
                    DamagedFile{"WrongJsonTypeForTheStoredType",
                                R"({"format":1,"values":{"good":{"bool":true},"bad":{"bool":"yes"}}})",
                                {QStringLiteral("good")}},
                    DamagedFile{"IntegerTextNotANumber",
                                R"({"format":1,"values":{"good":{"integer":"12"},"bad":{"integer":"12x"}}})",
                                {QStringLiteral("good")}},
                    DamagedFile{"BadBase64",
                                R"({"format":1,"values":{"good":{"data":"AAE="},"bad":{"data":"*"}}})",
                                {QStringLiteral("good")}},
                    DamagedFile{"UnknownType",
                                R"({"format":1,"values":{"good":{"string":""},"bad":{"date":"x"}}})",
                                {QStringLiteral("good")}},
                    DamagedFile{"TwoTypesInOneEntry",
                                R"({"format":1,"values":{"good":{"bool":false},"bad":{"bool":true,"string":"x"}}})",
                                {QStringLiteral("good")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The preferences are read before any window is shown: whatever lies at the path, the
// store comes up empty at once rather than block or fill memory.
TEST_F(PreferencesStoreTest, AnythingButARegularFileWithinTheCapGivesNoValues)
{
    for (const test::SpecialFile &special : test::kSpecialFiles) {
        // Each round uses the same path, so what the round before left there has to go first.
        removeQuietly(path());
        QDir().mkpath(QFileInfo(path()).absolutePath());
        special.make(path());
        EXPECT_FALSE(PreferencesStore(path()).contains(QStringLiteral("format"))) << special.name;
    }
}

TEST_F(PreferencesStoreTest, AFailedWriteKeepsTheValueInMemory)
{
    // A plain file where the store's folder should be: no write can succeed.
    const QString blocked =
        m_dir.write(QStringLiteral("blocker"), "not a folder") + QStringLiteral("/preferences.json");
    PreferencesStore store(blocked);
    EXPECT_NO_THROW(store.setBoolean(QStringLiteral("unwritten"), true));
    EXPECT_EQ(store.boolean(QStringLiteral("unwritten")), true);
    // Has to return although the write cannot succeed.
    store.flush();
    EXPECT_FALSE(QFile::exists(blocked));
}

// The file is written off the changing thread; once flushed it holds every change, the
// last of quick successive ones included.
TEST_F(PreferencesStoreTest, AFlushedStoreHasWrittenItsLatestValues)
{
    PreferencesStore store(path());
    for (int i = 0; i < 20; ++i)
        store.setInteger(QStringLiteral("library.sort.count"), i);
    store.remove(QStringLiteral("absent"));
    store.setString(QStringLiteral("library.sort"), QStringLiteral("creator"));
    store.flush();
    // The first store is still alive here, so the values can have reached the file only through
    // flush(), not through its destructor.
    const PreferencesStore reader(path());
    EXPECT_EQ(reader.integer(QStringLiteral("library.sort.count")), 19);
    EXPECT_EQ(reader.string(QStringLiteral("library.sort")), QStringLiteral("creator"));
}

// Four threads set ten keys each, k0.0 to k3.9. No two threads share a key, so all 40 values are
// known whatever the interleaving, and a missing one means that one change overwrote another.
TEST_F(PreferencesStoreTest, ConcurrentWritersLoseNoKey)
{
    {
        PreferencesStore store(path());
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&store, t] {
                for (int i = 0; i < 10; ++i)
                    store.setInteger(QStringLiteral("k%1.%2").arg(t).arg(i), i);
            });
        // The threads hold a reference to the store, so they must end before the block destroys
        // it.
        for (auto &writer : writers)
            writer.join();
    }
    const PreferencesStore reopened(path());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(reopened.integer(QStringLiteral("k%1.%2").arg(t).arg(i)), i);
}

} // namespace
