/*
 * Checks what edits to a LibraryStore do to its snapshot in memory, its library file and its media
 * folder, when they succeed, when they are refused and when a write fails. gtest builds a new
 * fixture for each test, so each starts with an empty store in its own temporary folder and with a
 * clock that stands still. Media is staged for an item first and then handed to save with that
 * same item; the checks read the result back through snapshot(), the store's file addresses and
 * the files themselves. Refusals are compared as values through libraryErrorOf, and edits that
 * should or should not touch the library file go through rewrites.
 */
#include "core/AtomicFile.h"
#include "core/CollectionName.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace stashwick;
using test::entries;
using test::exists;

namespace {

using Case = LibraryError::Case;

// Runs the action and turns a LibraryError into its kind. An action that returns normally gives
// nullopt, which equals no Case, so a missing refusal fails the comparison. Exceptions of other
// types pass through and fail the test by themselves.
template <typename Action> std::optional<Case> libraryErrorOf(Action action)
{
    try {
        action();
    } catch (const LibraryError &error) {
        return error.kind();
    }
    return std::nullopt;
}

class LibraryEditsTest : public testing::Test {
protected:
    // The clock's fixed value is what the createdAt checks on new collections compare with.
    LibraryEditsTest() : m_store(m_dir.filePath("Stashwick"), test::fixedClock(4242.5)) {}

    QString libraryFile() const { return m_store.root() + "/library.json"; }
    const Transcript kTranscript{"en-US", {TranscriptCue{0, 1.5, "Hello"}}};

    // Stages media for the item and saves it in one step, with a poster and a transcript. The
    // result is what save returns, which is the item already stored if the identity and kind were
    // saved before.
    SavedItem commit(SavedItem item)
    {
        return m_store.save(item, test::stageMedia(m_store, item), QByteArray("jpeg"), kTranscript);
    }
    SavedItem commit(const QString &identity, MediaKind kind = MediaKind::Video)
    {
        return commit(test::makeItem(identity, kind));
    }

    // Whether the library file is written while `action` runs.
    template <typename Action> bool rewrites(Action action)
    {
        // Compares stamps and not contents, so that writing an unchanged library still counts as a
        // write; the deletion test relies on this, where the snapshot stays equal but the file is
        // written again.
        const std::optional<FileStamp> before = FileStamp::at(libraryFile());
        action();
        return FileStamp::at(libraryFile()) != before;
    }

    // Must stay declared before m_store: members are built in this order, and the store's root is
    // a path inside this folder. It is also destroyed after the store.
    test::TempDir m_dir;
    LibraryStore m_store;
};

TEST_F(LibraryEditsTest, ACommitPlacesMediaPosterAndTranscriptAndPutsTheItemFirst)
{
    // Committed first, so that the order of the snapshot shows the newer item going to the front.
    const SavedItem older = commit("url:older");
    const SavedItem item = test::makeItem("url:new", MediaKind::Audio);
    const QString staged = test::stageMedia(m_store, item);
    EXPECT_EQ(m_store.save(item, staged, QByteArray("jpeg"), kTranscript), item);

    // The media is moved and not copied, so nothing stays behind in staging.
    EXPECT_FALSE(exists(staged));
    EXPECT_EQ(test::readAll(m_store.fileURL(item)).size(), item.byteCount);
    EXPECT_EQ(test::readAll(m_store.posterURL(item)), "jpeg");
    EXPECT_EQ(m_store.transcript(item), kTranscript);
    EXPECT_EQ(m_store.snapshot().items, (QList<SavedItem>{item, older}));
    // Parses the file from disk, since snapshot() alone would not show that the commit was
    // written.
    EXPECT_EQ(LibrarySnapshot::fromJson(JsonReader::document(test::readAll(libraryFile()))).items.first(), item);
}

TEST_F(LibraryEditsTest, APhotoSetFolderMovesWholeAndPosterAndTranscriptAreOptional)
{
    SavedItem photos = test::makeItem("url:set", MediaKind::Photos);
    // Set before staging, so that the sound is part of the staged folder that save moves.
    photos.audioName = "sound.m4a";
    const QString staged = test::stageMedia(m_store, photos);
    m_store.save(photos, staged, std::nullopt, std::nullopt);
    EXPECT_EQ(entries(m_store.fileURL(photos)), (QStringList{"001.jpg", "002.mp4", "sound.m4a"}));
    // With no poster and no transcript given, the photo set's folder is the sole entry in the
    // media folder.
    EXPECT_EQ(entries(m_store.mediaDirectory()), QStringList{photos.fileName()});
}

TEST_F(LibraryEditsTest, AnIdentitySavedInTheSameKindReturnsTheStoredItemAndMovesNothing)
{
    const SavedItem stored = commit("video:99");
    const SavedItem again = test::makeItem("video:99");
    const QString staged = test::stageMedia(m_store, again);
    // Identity and kind together decide whether an item is already there. The new item has an id
    // of its own, yet the stored one comes back, the library file is not written and the staged
    // media is left to the caller.
    EXPECT_FALSE(rewrites([&] { EXPECT_EQ(m_store.save(again, staged, QByteArray("p"), kTranscript), stored); }));
    EXPECT_TRUE(exists(staged));
    EXPECT_FALSE(exists(m_store.fileURL(again)));

    // The same identity in another kind is a separate item, so this one is added in front.
    const SavedItem sound = commit("video:99", MediaKind::Audio);
    EXPECT_EQ(m_store.snapshot().items, (QList<SavedItem>{sound, stored}));
}

// One way to make an otherwise good photo set unacceptable: edit spoils the item's description,
// and staged set to false passes an address where nothing lies.
struct InvalidMediaCase {
    const char *name;
    std::function<void(SavedItem &)> edit;
    bool staged = true;
};

// gtest finds this by the type's namespace and prints the case's name in failures, so it must stay
// beside the type.
void PrintTo(const InvalidMediaCase &c, std::ostream *os)
{
    *os << c.name;
}

class InvalidMedia : public LibraryEditsTest, public testing::WithParamInterface<InvalidMediaCase> {};

TEST_P(InvalidMedia, IsRefusedBeforeAnythingChanges)
{
    SavedItem item = test::makeItem("url:bad", MediaKind::Photos);
    const QString staged = GetParam().staged ? test::stageMedia(m_store, item) : m_store.stagingDirectory() + "/none";
    // Applied after staging, so the staged folder matches the good item and the refusal comes from
    // the edited field alone.
    GetParam().edit(item);
    EXPECT_EQ(libraryErrorOf([&] { m_store.save(item, staged, QByteArray("p"), kTranscript); }), Case::InvalidMedia);
    // A refused save neither moves nor deletes the staged media.
    EXPECT_EQ(exists(staged), GetParam().staged);
    EXPECT_EQ(entries(m_store.mediaDirectory()), QStringList());
    EXPECT_FALSE(exists(libraryFile()));
}

// 12 is the largest byte count refused; ThirteenBytesAreEnough holds the other side of that limit.
// Durations must be finite, and photo and audio names must be plain file names, as a separator or
// ".." would lead out of the item's folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidMedia,
    testing::Values(InvalidMediaCase{"12 bytes", [](SavedItem &i) { i.byteCount = 12; }},
                    InvalidMediaCase{"nothing staged", [](SavedItem &) {}, false},
                    InvalidMediaCase{"NaN duration",
                                     [](SavedItem &i) { i.duration = std::numeric_limits<double>::quiet_NaN(); }},
                    InvalidMediaCase{"infinite duration",
                                     [](SavedItem &i) { i.duration = -std::numeric_limits<double>::infinity(); }},
                    InvalidMediaCase{"photo name with a folder", [](SavedItem &i) { i.photoNames = {"sub/001.jpg"}; }},
                    InvalidMediaCase{"audio name climbing out", [](SavedItem &i) { i.audioName = ".."; }}),
    [](const auto &info) { return test::caseName(info.param.name); });

TEST_F(LibraryEditsTest, ThirteenBytesAreEnough)
{
    const SavedItem item = commit(test::makeItem("url:small", MediaKind::Video, 13));
    EXPECT_EQ(m_store.snapshot().items.first(), item);
}

TEST_F(LibraryEditsTest, ACancelledCommitChangesNothing)
{
    const SavedItem item = test::makeItem("url:cancelled");
    const QString staged = test::stageMedia(m_store, item);
    CancellationToken token;
    // Cancelled before save begins, so the save has to notice it before it moves the media.
    token.cancel();
    EXPECT_THROW(m_store.save(item, staged, QByteArray("p"), kTranscript, token), CancelledError);
    EXPECT_TRUE(exists(staged));
    EXPECT_EQ(entries(m_store.mediaDirectory()), QStringList());
}

// A failure after the media was placed puts the media back at its staged address and
// leaves no poster or transcript for the item.
class RollBack : public LibraryEditsTest {
protected:
    // Takes the snapshot from before the save, so that items committed earlier must survive the
    // rollback as well.
    void expectRolledBack(const SavedItem &item, const QString &staged, const LibrarySnapshot &before)
    {
        // A photo set is staged as a folder and compared by its member names; other kinds are a
        // single file and compared by size.
        if (item.kind == MediaKind::Photos)
            EXPECT_EQ(entries(staged), item.photoNames);
        else
            EXPECT_EQ(test::readAll(staged).size(), item.byteCount);
        EXPECT_FALSE(exists(m_store.fileURL(item)));
        EXPECT_FALSE(exists(m_store.posterURL(item)));
        EXPECT_FALSE(exists(m_store.transcriptURL(item)));
        EXPECT_EQ(m_store.snapshot(), before);
    }
};

TEST_F(RollBack, AfterAFailedPosterWrite)
{
    const SavedItem item = test::makeItem("url:poster");
    const QString staged = test::stageMedia(m_store, item);
    const LibrarySnapshot before = m_store.snapshot();
    // A folder with something in it at the poster's address cannot be replaced by a file, so the
    // poster write fails once the media is in place. expectRolledBack finds nothing at that
    // address afterwards, so the rollback clears this folder too.
    m_dir.write("Stashwick/Media/" + item.posterName() + "/blocker", "x");
    EXPECT_THROW(m_store.save(item, staged, QByteArray("jpeg"), kTranscript), std::system_error);
    expectRolledBack(item, staged, before);
}

TEST_F(RollBack, AfterAFailedLibraryWrite)
{
    // Gives the library file and the snapshot an item that the failed save must leave as it was.
    commit("url:first");
    const LibrarySnapshot before = m_store.snapshot();
    const SavedItem item = test::makeItem("url:second", MediaKind::Photos);
    const QString staged = test::stageMedia(m_store, item);
    {
        // The poster and the transcript are written; the library file, larger, is not.
        const test::FailingWrites failing(256);
        // Here the poster and the transcript are already on disk when the save throws, so both
        // have to be removed again, besides moving the photo folder back.
        EXPECT_THROW(m_store.save(item, staged, QByteArray("jpeg"), kTranscript), std::system_error);
    }
    expectRolledBack(item, staged, before);
}

TEST_F(LibraryEditsTest, AnUnwritableTranscriptIsLeftOut)
{
    const SavedItem item = test::makeItem("url:t");
    // Blocks the transcript's address as the poster's was blocked, but a transcript is optional:
    // the save still succeeds and the item reads back without one.
    m_dir.write("Stashwick/Media/" + item.transcriptName() + "/blocker", "x");
    commit(item);
    EXPECT_EQ(m_store.snapshot().items.first(), item);
    EXPECT_EQ(m_store.transcript(item), std::nullopt);
}

TEST_F(LibraryEditsTest, TranscriptsAreReadAndReplacedExceptForPhotoSets)
{
    const SavedItem sound = commit(test::makeItem("url:s", MediaKind::Audio));
    const SavedItem photos = commit("url:p", MediaKind::Photos);
    const Transcript spoken{"de-DE", {TranscriptCue{2, 3, "Hallo"}, TranscriptCue{3, 4, "Welt"}}};

    // A transcript lives in its own file beside the media, so replacing it leaves the library file
    // unwritten.
    EXPECT_FALSE(rewrites([&] { m_store.setTranscript(spoken, sound.id); }));
    EXPECT_EQ(m_store.transcript(sound), spoken);
    // A photo set is refused with the same kind as an unknown id, and the transcript it was
    // committed with stays readable.
    EXPECT_EQ(libraryErrorOf([&] { m_store.setTranscript(spoken, photos.id); }), Case::MissingItem);
    EXPECT_EQ(libraryErrorOf([&] { m_store.setTranscript(spoken, QUuid::createUuid()); }), Case::MissingItem);
    EXPECT_EQ(m_store.transcript(photos), kTranscript);

    // Valid JSON, but the locale is a number and not text: an unreadable transcript counts as none
    // and does not throw.
    writeFileAtomically(m_store.transcriptURL(sound), "{\"locale\":1}");
    EXPECT_EQ(m_store.transcript(sound), std::nullopt);
    EXPECT_EQ(m_store.transcript(test::makeItem("url:none")), std::nullopt);
}

struct TitleCase {
    const char *name;
    std::optional<QString> title;
    std::optional<QString> stored;
};

void PrintTo(const TitleCase &c, std::ostream *os)
{
    *os << c.name;
}

class CustomTitle : public LibraryEditsTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(CustomTitle, IsTrimmedCutAndClearedWhenItAddsNothing)
{
    SavedItem item = test::makeItem("url:titled");
    // The first line with text in it, trimmed, is "First line"; a custom title equal to that adds
    // nothing and is stored as none.
    item.caption = "\n  First line  \nmore";
    commit(item);
    // Sets a title first, so that the cases expecting none show that it was cleared and not merely
    // never set.
    m_store.setCustomTitle(QString("Something"), item.id);
    m_store.setCustomTitle(GetParam().title, item.id);
    EXPECT_EQ(m_store.snapshot().items.first().customTitle, GetParam().stored);
}

// Trimming comes before the cut to 200 characters and is not repeated after it. The last title has
// 199 + 3 + 1 = 203 characters and nothing to trim at its ends; its first 200 are the 199 letters
// and one space, which stays.
INSTANTIATE_TEST_SUITE_P(Cases, CustomTitle,
                         testing::Values(TitleCase{"own caption line padded", QString(" \tFirst line \n"),
                                                   std::nullopt},
                                         TitleCase{"only spaces", QString("   "), std::nullopt},
                                         TitleCase{"no title", std::nullopt, std::nullopt},
                                         TitleCase{"trimmed", QString("  My title\n"), QString("My title")},
                                         TitleCase{"300 characters", QString(300, u'x'), QString(200, u'x')},
                                         TitleCase{"long title ends in spaces after the cut",
                                                   QString(199, u'y') + "   z", QString(199, u'y') + " "}),
                         [](const auto &info) { return test::caseName(info.param.name); });

TEST_F(LibraryEditsTest, ACustomTitleNeedsAnItem)
{
    EXPECT_EQ(libraryErrorOf([&] { m_store.setCustomTitle(QString("x"), QUuid::createUuid()); }), Case::MissingItem);
}

TEST_F(LibraryEditsTest, DeletingRemovesItemsMembershipsAndFiles)
{
    const SavedItem keep = commit("url:keep");
    const SavedItem drop = commit("url:drop", MediaKind::Photos);
    // Created before the favourites, which go to the front, so this collection is the last one in
    // the checks below.
    const ItemCollection both = m_store.createCollection("Both", {keep.id, drop.id});
    m_store.setFavorite(drop.id, true, "Favourites");
    const QUuid favorites = *m_store.snapshot().favoritesID;

    // The unknown id is passed over and does not stop the known item from being deleted.
    m_store.deleteItems({drop.id, QUuid::createUuid()});
    const LibrarySnapshot after = m_store.snapshot();
    EXPECT_EQ(after.items, QList<SavedItem>{keep});
    EXPECT_EQ(after.collections.last().itemIDs, QSet<QUuid>{keep.id});
    EXPECT_EQ(after.collections.last().id, both.id);
    // The favourites collection stays, with the same id, even when its last member is deleted.
    EXPECT_EQ(after.favoritesID, favorites);
    EXPECT_TRUE(after.favorites()->itemIDs.isEmpty());
    QStringList left{keep.fileName(), keep.posterName(), keep.transcriptName()};
    left.sort();
    EXPECT_EQ(entries(m_store.mediaDirectory()), left);

    // Deleting nothing but unknown ids still writes the library file, with the same contents as
    // before.
    EXPECT_TRUE(rewrites([&] { m_store.deleteItems({QUuid::createUuid()}); }));
    EXPECT_EQ(m_store.snapshot(), after);
}

TEST_F(LibraryEditsTest, CollectionsKeepTrimmedValidNamesAndKnownMembers)
{
    const SavedItem item = commit("url:member");
    const SavedItem deleted = commit("url:deleted");
    m_store.deleteItems({deleted.id});

    // The deleted item's id is dropped from the members without an error.
    const ItemCollection made = m_store.createCollection("  Holiday \n", {item.id, deleted.id});
    EXPECT_EQ(made.name, "Holiday");
    EXPECT_EQ(made.itemIDs, QSet<QUuid>{item.id});
    EXPECT_EQ(made.createdAt, TimePoint{4242.5});
    EXPECT_EQ(m_store.snapshot().collections, QList<ItemCollection>{made});

    // One character outside the basic plane takes two UTF-16 units, so 80 of them make a QString
    // of size 160. The name is accepted, which shows that the limit of 80 counts characters and
    // not units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\x89");
    EXPECT_EQ(m_store.createCollection(emoji.repeated(80), {}).name, emoji.repeated(80));
    EXPECT_EQ(libraryErrorOf([&] { m_store.createCollection(QString(81, u'n'), {}); }), Case::InvalidCollectionName);
    EXPECT_EQ(libraryErrorOf([&] { m_store.createCollection(" \n\t", {}); }), Case::InvalidCollectionName);
    // Trimmed before it is counted: 82 characters with the spaces, 80 without.
    EXPECT_TRUE(isValidCollectionName(QString(80, u'n') + "  "));
    EXPECT_FALSE(isValidCollectionName(""));
}

TEST_F(LibraryEditsTest, RenamingChecksTheNameFirstAndIgnoresUnknownCollections)
{
    const ItemCollection made = m_store.createCollection("Old", {});
    EXPECT_FALSE(rewrites([&] { m_store.renameCollection(QUuid::createUuid(), "New"); }));
    // The name is checked before the collection is looked up, so a blank name is refused even for
    // an id that would otherwise be ignored.
    EXPECT_EQ(libraryErrorOf([&] { m_store.renameCollection(QUuid::createUuid(), "   "); }),
              Case::InvalidCollectionName);
    EXPECT_EQ(libraryErrorOf([&] { m_store.renameCollection(made.id, "   "); }), Case::InvalidCollectionName);
    m_store.renameCollection(made.id, " New ");
    EXPECT_EQ(m_store.snapshot().collections.first().name, "New");
}

TEST_F(LibraryEditsTest, MembershipAddsAndRemovesOnlyKnownItems)
{
    const SavedItem a = commit("url:a");
    const SavedItem b = commit("url:b");
    const ItemCollection made = m_store.createCollection("Set", {});
    EXPECT_EQ(libraryErrorOf([&] { m_store.setMembership({a.id}, QUuid::createUuid(), true); }), Case::MissingItem);

    // Unknown item ids are skipped, whereas an unknown collection is an error.
    m_store.setMembership({a.id, b.id, QUuid::createUuid()}, made.id, true);
    EXPECT_EQ(m_store.snapshot().collections.first().itemIDs, (QSet<QUuid>{a.id, b.id}));
    m_store.setMembership({a.id}, made.id, false);
    EXPECT_EQ(m_store.snapshot().collections.first().itemIDs, QSet<QUuid>{b.id});
    // The item is no longer a member, so nothing changes, yet the library file is written.
    EXPECT_TRUE(rewrites([&] { m_store.setMembership({a.id}, made.id, false); }));
}

TEST_F(LibraryEditsTest, FavouritesAreMadeAtTheFrontWhenNeededAndRemadeAfterDeletion)
{
    const SavedItem item = commit("url:fav");
    const ItemCollection other = m_store.createCollection("Other", {});
    EXPECT_EQ(libraryErrorOf([&] { m_store.setFavorite(QUuid::createUuid(), true, "Favourites"); }), Case::MissingItem);
    // With no favourites collection yet, taking an item out neither creates one nor writes the
    // file.
    EXPECT_FALSE(rewrites([&] { m_store.setFavorite(item.id, false, "Favourites"); }));
    EXPECT_EQ(libraryErrorOf([&] { m_store.setFavorite(item.id, true, "  "); }), Case::InvalidCollectionName);

    m_store.setFavorite(item.id, true, " Favourites ");
    LibrarySnapshot snapshot = m_store.snapshot();
    // Stops the test here if the favourites were not added, since the checks below read the first
    // collection.
    ASSERT_EQ(snapshot.collections.size(), 2);
    EXPECT_EQ(snapshot.collections.first().id, snapshot.favoritesID);
    EXPECT_EQ(snapshot.collections.first().name, "Favourites");
    EXPECT_EQ(snapshot.collections.first().createdAt, TimePoint{4242.5});
    EXPECT_TRUE(snapshot.isFavorite(item.id));
    // The name matters when the collection has to be made; here it exists and keeps its own.
    m_store.setFavorite(item.id, false, "ignored");
    EXPECT_FALSE(m_store.snapshot().isFavorite(item.id));

    const QUuid first = *snapshot.favoritesID;
    // Deleting the favourites collection also clears favoritesID, so the next favourite makes a
    // new collection with a new id, again in front of the other one.
    m_store.deleteCollection(first);
    EXPECT_EQ(m_store.snapshot().favoritesID, std::nullopt);
    EXPECT_EQ(m_store.snapshot().collections, QList<ItemCollection>{other});
    m_store.setFavorite(item.id, true, "Favourites");
    snapshot = m_store.snapshot();
    EXPECT_NE(snapshot.favoritesID, first);
    EXPECT_EQ(snapshot.collections.first().id, snapshot.favoritesID);
    EXPECT_TRUE(snapshot.isFavorite(item.id));
    EXPECT_TRUE(rewrites([&] { m_store.deleteCollection(QUuid::createUuid()); }));
}

} // namespace
