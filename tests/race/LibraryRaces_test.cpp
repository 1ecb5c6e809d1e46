// Another program writes the library folder while a store reads or writes it, inside the
// store's own read and write, at the moments where that does the most harm. The other
// program is a process of its own (writer/), told what to do by a watcher of the store's
// library file at exactly the moment under test, so that each window is hit on every run.
// Whatever happens: every edit the store confirmed is in the file, the other program's
// change is in it too or the edit was refused for what it is, the store never writes a file
// that does not read, no confirmed item's media is ever removed, and the store goes on
// without being opened again.
#include "core/FileCalls.h"
#include "core/LibraryFileMoments.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/race/OtherWriterProcess.h"

#include <gtest/gtest.h>

namespace stashwick {
namespace {

// What the watcher does at the one moment it waits for, once.
struct Armed {
    LibraryFileMoment moment;
    std::function<void()> act;
};
std::optional<Armed> g_armed;

void actAtTheArmedMoment(LibraryFileMoment moment)
{
    if (!g_armed || g_armed->moment != moment)
        return;
    const std::function<void()> act = std::move(g_armed->act);
    g_armed.reset();
    act();
}

// Waits on a condition another process brings about, with a generous guard.
bool waitFor(const std::function<bool()> &condition)
{
    for (int tick = 0; tick < 60000; ++tick) {
        if (condition())
            return true;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    return condition();
}

bool holdsItem(const LibrarySnapshot &library, const QUuid &id)
{
    return std::any_of(library.items.cbegin(), library.items.cend(),
                       [&](const SavedItem &item) { return item.id == id; });
}

bool holdsCollection(const LibrarySnapshot &library, const QUuid &id)
{
    return std::any_of(library.collections.cbegin(), library.collections.cend(),
                       [&](const ItemCollection &collection) { return collection.id == id; });
}

// A library with one item saved before the store under test opens it, and the other program.
class LibraryRace : public testing::Test {
protected:
    LibraryRace()
    {
        LibraryStore seeding(root(), test::fixedClock(1));
        seeding.save(seed, test::stageMedia(seeding, seed), QByteArray(64, 'j'), std::nullopt);
        watchLibraryFile(&actAtTheArmedMoment);
    }
    ~LibraryRace() override
    {
        watchLibraryFile(nullptr);
        g_armed.reset();
    }

    QString root() const { return m_dir.filePath("Stashwick"); }
    QString libraryPath() const { return root() + "/library.json"; }

    // The other program does `command` at `moment`; its answer is kept in `theirs`.
    void at(LibraryFileMoment moment, const QString &command)
    {
        g_armed = Armed{moment, [this, command] { theirs = other.run(command); }};
    }

    // The file as it is: it must read.
    LibrarySnapshot onDisk() const { return LibrarySnapshot::fromFileContents(test::readAll(libraryPath())); }

    // Saves an item with media and confirms it only when the save returned it.
    SavedItem save(LibraryStore &store, const QString &identity)
    {
        const SavedItem item = test::makeItem(identity);
        const SavedItem saved = store.save(item, test::stageMedia(store, item), QByteArray(64, 'j'), std::nullopt);
        if (saved.id == item.id)
            confirmedItems.append(item);
        return saved;
    }

    // Everything confirmed is in the file, which a new store reads and cleans up without
    // touching the media of any confirmed item.
    void expectConfirmedKept()
    {
        const LibrarySnapshot written = onDisk();
        for (const SavedItem &item : confirmedItems)
            EXPECT_TRUE(holdsItem(written, item.id)) << item.source.identity().toStdString();
        for (const QUuid &id : confirmedCollections)
            EXPECT_TRUE(holdsCollection(written, id)) << id.toString().toStdString();
        LibraryStore reopened(root(), test::fixedClock(3));
        reopened.cleanUp();
        for (const SavedItem &item : confirmedItems) {
            EXPECT_TRUE(QFile::exists(reopened.fileURL(item))) << item.source.identity().toStdString();
            EXPECT_TRUE(QFile::exists(reopened.posterURL(item)));
        }
    }

    // The store goes on: an edit of its own lands, and the memory agrees with the file.
    void expectTheStoreGoesOn(LibraryStore &store)
    {
        const ItemCollection later = store.createCollection("Later", {seed.id});
        confirmedCollections.append(later.id);
        EXPECT_TRUE(holdsCollection(onDisk(), later.id));
        EXPECT_EQ(store.snapshot(), onDisk());
    }

    test::TempDir m_dir;
    const SavedItem seed = test::makeItem("url:seed");
    QList<SavedItem> confirmedItems{seed};
    QList<QUuid> confirmedCollections;
    OtherWriter other{root()};
    QString theirs;
};

struct KeptRace {
    const char *name;
    LibraryFileMoment moment;
    QString command;
    // Whether the file after the race holds the other program's change.
    std::function<bool(const LibrarySnapshot &library, const QString &theirs)> holdsTheirChange;
};

void PrintTo(const KeptRace &race, std::ostream *os)
{
    *os << race.name;
}

bool holdsTheirItem(const LibrarySnapshot &library, const QString &theirs)
{
    return holdsItem(library, QUuid(theirs));
}

bool holdsTheirShift(const LibrarySnapshot &library, const QString &)
{
    return std::any_of(library.items.cbegin(), library.items.cend(), [](const SavedItem &item) {
        return item.caption && item.caption->contains(QLatin1String("secon line"));
    });
}

const KeptRace kKeptRaces[] = {
    {"an in-place rewrite between our rename and our look at the new file", LibraryFileMoment::Replaced,
     "rewrite-spaced", [](const LibrarySnapshot &, const QString &) { return true; }},
    {"an in-place rewrite with an item between our rename and our look at the new file", LibraryFileMoment::Replaced,
     "rewrite-with-item url:theirs", holdsTheirItem},
    {"an in-place rewrite of the same size between our read and our look at the file", LibraryFileMoment::Read,
     "rewrite-text second Second",
     [](const LibrarySnapshot &library, const QString &) {
         return std::any_of(library.items.cbegin(), library.items.cend(), [](const SavedItem &item) {
             return item.caption && item.caption->contains(QLatin1String("Second line"));
         });
     }},
    {"an in-place rewrite of the same size and times between our rename and our look at the new file",
     LibraryFileMoment::Replaced, "rewrite-shifted second second", holdsTheirShift},
    {"an atomic replace between our check and our rename", LibraryFileMoment::Checked, "replace-with-item url:theirs",
     holdsTheirItem},
    {"an in-place rewrite of the same size and times between our check and our rename", LibraryFileMoment::Checked,
     "rewrite-shifted second @maker", holdsTheirShift},
    {"an in-place rewrite between our check and our rename", LibraryFileMoment::Checked, "rewrite-with-item url:theirs",
     holdsTheirItem},
};

// A file system that cannot swap two names, as a network or FUSE mount.
int renameWithoutSwapping(const char *from, const char *to, unsigned flags)
{
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return systemFileCalls().rename(from, to, 0);
}

struct WithoutSwapping {
    WithoutSwapping() { useFileCalls({.flush = systemFileCalls().flush, .rename = renameWithoutSwapping}); }
    ~WithoutSwapping() { useFileCalls(systemFileCalls()); }
    WithoutSwapping(const WithoutSwapping &) = delete;
    WithoutSwapping &operator=(const WithoutSwapping &) = delete;
};

// Each race on a file system that swaps names, and on one that cannot (where what the path
// holds is linked to a second name before it is replaced).
class LibraryRaceKeepsBoth : public LibraryRace, public testing::WithParamInterface<std::tuple<KeptRace, bool>> {};

TEST_P(LibraryRaceKeepsBoth, EveryConfirmedEditAndTheirChangeAreInTheFile)
{
    const auto &[race, swapping] = GetParam();
    std::optional<WithoutSwapping> noSwaps;
    if (!swapping)
        noSwaps.emplace();
    at(race.moment, race.command);
    LibraryStore store(root(), test::fixedClock(2));
    const SavedItem mine = save(store, "url:mine");
    EXPECT_FALSE(g_armed) << "the window was not reached";
    EXPECT_TRUE(holdsItem(onDisk(), mine.id));
    confirmedCollections.append(store.createCollection("Mine", {mine.id, seed.id}).id);
    store.setCustomTitle(QString("Titled"), seed.id);

    const LibrarySnapshot written = onDisk();
    EXPECT_TRUE(race.holdsTheirChange(written, theirs)) << test::readAll(libraryPath()).toStdString();
    const auto titled = std::find_if(written.items.cbegin(), written.items.cend(),
                                     [&](const SavedItem &item) { return item.id == seed.id; });
    ASSERT_NE(titled, written.items.cend());
    EXPECT_EQ(titled->customTitle, QString("Titled"));
    expectTheStoreGoesOn(store);
    expectConfirmedKept();
}

INSTANTIATE_TEST_SUITE_P(Windows, LibraryRaceKeepsBoth,
                         testing::Combine(testing::ValuesIn(kKeptRaces), testing::Bool()), [](const auto &info) {
                             return test::caseName(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "" : "_WithoutSwapping");
                         });

// What the other program does to the file that the store cannot build on: the edit is
// refused for what happened, their file stays as they left it, and the library the store
// still holds can be written back, after which the store goes on.
struct RefusedRace {
    const char *name;
    std::optional<LibraryFileMoment> moment; // none: between two edits
    QString command;
    LibraryError::Case reason;
};

void PrintTo(const RefusedRace &race, std::ostream *os)
{
    *os << race.name;
}

const RefusedRace kRefusedRaces[] = {
    {"the file removed between our check and our rename", LibraryFileMoment::Checked, "delete",
     LibraryError::Case::FileRemoved},
    {"the file removed between two edits", std::nullopt, "delete", LibraryError::Case::FileRemoved},
    {"our new file truncated right after our rename", LibraryFileMoment::Replaced, "truncate",
     LibraryError::Case::CorruptLibrary},
    {"the file truncated between two edits", std::nullopt, "truncate", LibraryError::Case::CorruptLibrary},
};

class LibraryRaceRefuses : public LibraryRace, public testing::WithParamInterface<RefusedRace> {};

TEST_P(LibraryRaceRefuses, TheEditIsRefusedForWhatHappenedAndTheLibraryCanBeWrittenBack)
{
    LibraryStore store(root(), test::fixedClock(2));
    const LibrarySnapshot held = store.snapshot();
    if (GetParam().moment)
        at(*GetParam().moment, GetParam().command);
    else
        other.run(GetParam().command);

    const SavedItem refused = test::makeItem("url:refused");
    const QString staged = test::stageMedia(store, refused);
    EXPECT_EQ(test::refusal([&] { store.save(refused, staged, QByteArray(64, 'j'), std::nullopt); }),
              GetParam().reason);
    EXPECT_FALSE(g_armed) << "the window was not reached";
    EXPECT_TRUE(QFile::exists(staged)) << "the refused save's media is back where it was staged";
    const bool theyLeftAFile = QFile::exists(libraryPath());
    const QByteArray theirFile = test::readAll(libraryPath());
    // Every further edit is refused alike, and leaves their file alone.
    EXPECT_EQ(test::refusal([&] { store.setCustomTitle(QString("Mine"), seed.id); }), GetParam().reason);
    EXPECT_EQ(test::refusal([&] { store.createCollection("Mine", {}); }), GetParam().reason);
    EXPECT_EQ(QFile::exists(libraryPath()), theyLeftAFile);
    EXPECT_EQ(test::readAll(libraryPath()), theirFile);
    EXPECT_EQ(store.snapshot(), held);

    store.writeBack();
    EXPECT_EQ(onDisk(), held);
    expectTheStoreGoesOn(store);
    EXPECT_EQ(store.save(refused, staged, QByteArray(64, 'j'), std::nullopt), refused);
    confirmedItems.append(refused);
    expectConfirmedKept();
}

INSTANTIATE_TEST_SUITE_P(Windows, LibraryRaceRefuses, testing::ValuesIn(kRefusedRaces),
                         [](const auto &info) { return test::caseName(info.param.name); });

// Another copy of the program edits the same folder while this one is between its check and
// its rename: it waits its turn, then builds on what this one wrote.
TEST_F(LibraryRace, AnotherCopysEditWaitsForOursAndKeepsIt)
{
    LibraryStore store(root(), test::fixedClock(2));
    g_armed = Armed{LibraryFileMoment::Checked, [this] {
                        other.ask("store-collection Theirs");
                        ASSERT_TRUE(waitFor([&] { return test::waitsForTheLock(other.processId(), root()); }))
                            << "the other copy did not wait for its turn";
                    }};
    const SavedItem mine = save(store, "url:mine");
    const QUuid theirCollection(other.answer());

    const LibrarySnapshot written = onDisk();
    EXPECT_TRUE(holdsItem(written, mine.id));
    EXPECT_TRUE(holdsCollection(written, theirCollection));
    expectTheStoreGoesOn(store);
    EXPECT_TRUE(holdsCollection(store.snapshot(), theirCollection));
    expectConfirmedKept();
}

// A link that another copy saved after this store read the file is found when this one saves
// it too: one item for one link, and this save's media stays staged.
TEST_F(LibraryRace, ALinkAnotherCopySavedMeanwhileIsNotSavedTwice)
{
    LibraryStore store(root(), test::fixedClock(2));
    const QUuid theirItem(other.run("store-save url:same"));

    const SavedItem mine = test::makeItem("url:same");
    const QString staged = test::stageMedia(store, mine);
    const SavedItem saved = store.save(mine, staged, std::nullopt, std::nullopt);

    EXPECT_EQ(saved.id, theirItem);
    EXPECT_TRUE(QFile::exists(staged));
    EXPECT_FALSE(QFile::exists(store.fileURL(mine)));
    const LibrarySnapshot written = onDisk();
    EXPECT_EQ(std::count_if(written.items.cbegin(), written.items.cend(),
                            [](const SavedItem &item) { return item.source.identity() == "url:same"; }),
              1);
    EXPECT_EQ(store.snapshot(), written);
}

// Another copy saved an item after this store read the file: this store's clean-up finds the
// item in the file as it is now and keeps its media.
TEST_F(LibraryRace, OurCleanUpKeepsTheMediaAnotherCopySavedMeanwhile)
{
    LibraryStore store(root(), test::fixedClock(2));
    const QUuid theirItem(other.run("store-save url:theirs"));
    store.cleanUp();
    const LibrarySnapshot written = onDisk();
    const auto item = std::find_if(written.items.cbegin(), written.items.cend(),
                                   [&](const SavedItem &i) { return i.id == theirItem; });
    ASSERT_NE(item, written.items.cend());
    EXPECT_TRUE(QFile::exists(store.fileURL(*item)));
    EXPECT_TRUE(holdsItem(store.snapshot(), theirItem));
}

// Another program rewrites the file at each of these moments in turn.
void rewriteAtEach(OtherWriter &other, QList<LibraryFileMoment> moments)
{
    if (moments.isEmpty())
        return;
    const LibraryFileMoment moment = moments.takeFirst();
    g_armed = Armed{moment, [&other, moments] {
                        other.run("rewrite-spaced");
                        rewriteAtEach(other, moments);
                    }};
}

// Another program writes the file before the first two tries of a save take the path, and
// into the third one's new file right after it took it: the check refuses that too, yet the
// file names the item. Whatever the save answers, nothing in the library lacks its media.
TEST_F(LibraryRace, ASaveWhoseLastTryLandedDespiteItsCheckKeepsItsMedia)
{
    LibraryStore store(root(), test::fixedClock(2));
    rewriteAtEach(other, {LibraryFileMoment::Checked, LibraryFileMoment::Checked, LibraryFileMoment::Replaced});
    const SavedItem item = test::makeItem("url:landed");
    const QString staged = test::stageMedia(store, item);
    const std::optional<LibraryError::Case> refused =
        test::refusal([&] { EXPECT_EQ(store.save(item, staged, QByteArray(64, 'j'), std::nullopt), item); });
    EXPECT_FALSE(g_armed) << "the windows were not reached";

    const LibrarySnapshot written = onDisk();
    for (const SavedItem &named : written.items)
        EXPECT_TRUE(QFile::exists(store.fileURL(named))) << named.source.identity().toStdString();
    EXPECT_EQ(holdsItem(written, item.id), !refused);
    EXPECT_EQ(QFile::exists(staged), bool(refused));
    if (!refused)
        confirmedItems.append(item);
    expectTheStoreGoesOn(store);
    expectConfirmedKept();
}

// Another program rewrites the file shorter while an edit takes the texts it keeps from it:
// the copy runs out partway, and the edit is made again on their file instead of failing.
TEST_F(LibraryRace, ACopyCutShortByTheirRewriteIsMadeAgainOnTheirFile)
{
    at(LibraryFileMoment::Copying, "rewrite-empty");
    LibraryStore store(root(), test::fixedClock(2));
    const SavedItem mine = save(store, "url:mine");
    EXPECT_FALSE(g_armed) << "the window was not reached";
    EXPECT_EQ(onDisk().items, QList<SavedItem>{mine});
    EXPECT_EQ(store.snapshot(), onDisk());
}

// Where names cannot be swapped, the look at the path just before the rename is all that
// finds another program's replace made while the new file was written.
TEST_F(LibraryRace, WhereNamesCannotBeSwappedAReplaceWhileOurFileIsWrittenIsKept)
{
    const WithoutSwapping noSwaps;
    at(LibraryFileMoment::Copying, "replace-with-item url:theirs");
    LibraryStore store(root(), test::fixedClock(2));
    const SavedItem mine = save(store, "url:mine");
    EXPECT_FALSE(g_armed) << "the window was not reached";
    const LibrarySnapshot written = onDisk();
    EXPECT_TRUE(holdsItem(written, QUuid(theirs)));
    EXPECT_TRUE(holdsItem(written, mine.id));
    expectTheStoreGoesOn(store);
    expectConfirmedKept();
}

} // namespace
} // namespace stashwick
