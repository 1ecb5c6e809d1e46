#include "core/AtomicFile.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace stashwick;
using test::entries;
using test::exists;

namespace {

class LibraryStoreTest : public testing::Test {
protected:
    QString root() const { return m_dir.filePath("Stashwick"); }
    QString libraryFile() const { return root() + "/library.json"; }
    std::unique_ptr<LibraryStore> open() const { return std::make_unique<LibraryStore>(root(), test::fixedClock(42)); }
    // Opened with a clock that stands the given seconds past now: what was left there just
    // now is as old as that to its clean-up.
    std::unique_ptr<LibraryStore> openLater(qint64 seconds) const
    {
        const TimePoint later = TimePoint::fromDateTime(QDateTime::currentDateTimeUtc().addSecs(seconds));
        return std::make_unique<LibraryStore>(root(), [later] { return later; });
    }

    // Commits a fresh item of the kind and returns it.
    SavedItem commit(LibraryStore &store, const QString &identity, MediaKind kind = MediaKind::Video) const
    {
        const SavedItem item = test::makeItem(identity, kind);
        return store.save(item, test::stageMedia(store, item), QByteArray("poster"), std::nullopt);
    }

    test::TempDir m_dir;
};

TEST_F(LibraryStoreTest, OpeningANewRootMakesTheFoldersAndWritesNoFile)
{
    const QString nested = m_dir.filePath("a/b/Stashwick");
    LibraryStore store(nested, test::fixedClock(0));
    EXPECT_TRUE(QFileInfo(nested + "/Media").isDir());
    EXPECT_TRUE(QFileInfo(nested + "/Staging").isDir());
    EXPECT_EQ(store.mediaDirectory(), nested + "/Media");
    EXPECT_EQ(store.stagingDirectory(), nested + "/Staging");
    EXPECT_EQ(store.snapshot(), LibrarySnapshot());
    EXPECT_EQ(store.snapshot().version, 1);
    EXPECT_FALSE(exists(nested + "/library.json"));
}

TEST_F(LibraryStoreTest, OpeningFailsWhenAFolderCannotBeMade)
{
    m_dir.write("Stashwick/Media", "a file where the folder belongs");
    EXPECT_THROW(open(), std::system_error);
}

TEST_F(LibraryStoreTest, AReopenedLibraryHoldsWhatWasCommitted)
{
    auto store = open();
    const SavedItem first = commit(*store, "url:one");
    const SavedItem second = commit(*store, "url:two", MediaKind::Audio);
    store->createCollection("Trips", {first.id});
    const LibrarySnapshot before = store->snapshot();
    store.reset();
    EXPECT_EQ(open()->snapshot(), before);
    EXPECT_EQ(before.items.first(), second);
}

struct BadFileCase {
    const char *name;
    QByteArray contents;
    LibraryError::Case expected;
};

void PrintTo(const BadFileCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadLibraryFile : public LibraryStoreTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadLibraryFile, FailsOpeningAndLeavesTheFileAlone)
{
    m_dir.write("Stashwick/library.json", GetParam().contents);
    try {
        open();
        FAIL() << "opened";
    } catch (const LibraryError &error) {
        EXPECT_EQ(error.kind(), GetParam().expected);
    }
    EXPECT_EQ(test::readAll(libraryFile()), GetParam().contents);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadLibraryFile,
                         testing::Values(BadFileCase{"version 2", R"({"version":2,"items":[],"collections":[]})",
                                                     LibraryError::Case::UnsupportedVersion},
                                         BadFileCase{"version 0", R"({"version":0,"items":[],"collections":[]})",
                                                     LibraryError::Case::UnsupportedVersion},
                                         BadFileCase{"newer format with other fields", R"({"version":3,"entries":{}})",
                                                     LibraryError::Case::UnsupportedVersion},
                                         BadFileCase{"truncated array", R"({"version":1,"items":[{"id":)",
                                                     LibraryError::Case::CorruptLibrary},
                                         BadFileCase{"empty file", "", LibraryError::Case::CorruptLibrary},
                                         BadFileCase{"version as text",
                                                     R"({"version":"1","items":[],"collections":[]})",
                                                     LibraryError::Case::CorruptLibrary},
                                         BadFileCase{"missing collections", R"({"version":1,"items":[]})",
                                                     LibraryError::Case::CorruptLibrary},
                                         BadFileCase{"top level array", "[1]", LibraryError::Case::CorruptLibrary}),
                         [](const auto &info) { return test::caseName(info.param.name); });

TEST_F(LibraryStoreTest, ALibraryFileThatIsAFolderIsCorrupt)
{
    QDir().mkpath(libraryFile());
    try {
        open();
        FAIL() << "opened";
    } catch (const LibraryError &error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::CorruptLibrary);
    }
}

TEST_F(LibraryStoreTest, CleanUpKeepsOnlyTheFilesOfCurrentItems)
{
    auto store = open();
    const SavedItem video = commit(*store, "url:video");
    const SavedItem photos = commit(*store, "url:photos", MediaKind::Photos);
    const SavedItem gone = commit(*store, "url:gone", MediaKind::Photos);
    writeFileAtomically(store->transcriptURL(video), "{}");
    store->deleteItems({gone.id});
    // What a crash between the library write and the file removal of a delete leaves.
    m_dir.write("Stashwick/Media/" + gone.fileName() + "/001.jpg", "x");

    const QString media = store->mediaDirectory();
    m_dir.write("Stashwick/Media/" + video.fileName().toLower(), "x");
    m_dir.write("Stashwick/Media/.directory", "x");
    m_dir.write("Stashwick/Media/" + uuidText(photos.id) + ".mp4", "x");
    m_dir.write("Stashwick/Staging/.hidden", "x");
    m_dir.write("Stashwick/Staging/half.photos/001.jpg", "x");
    m_dir.write("Stashwick/.library.json.0123456789abcdef0123456789abcdef.tmp", "x");
    m_dir.write("Stashwick/history.json", "theirs");
    store.reset();

    store = openLater(2 * 3600);
    store->cleanUp();
    QStringList expected{video.fileName(), video.posterName(), video.transcriptName(), photos.fileName(),
                         photos.posterName()};
    expected.sort();
    EXPECT_EQ(entries(media), expected);
    EXPECT_EQ(entries(store->stagingDirectory()), QStringList());
    EXPECT_EQ(entries(root()), (QStringList{".library.lock", "Media", "Staging", "history.json", "library.json"}));
    EXPECT_EQ(entries(store->fileURL(photos)), (QStringList{"001.jpg", "002.mp4"}));
}

TEST_F(LibraryStoreTest, CleanUpNeverDeletesMediaWhenTheLibraryFileIsMissing)
{
    m_dir.write("Stashwick/Media/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.mp4", "precious");
    m_dir.write("Stashwick/Staging/partial.download", "x");
    auto store = openLater(2 * 3600);
    store->cleanUp();
    EXPECT_EQ(entries(store->mediaDirectory()), QStringList{"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.mp4"});
    EXPECT_EQ(entries(store->stagingDirectory()), QStringList());
}

// Another copy that the library lock does not reach (through another mount) may be writing
// these right now: a download in Staging, a photo set being put together, a library write's
// temporary file, and media it has just moved into place but not yet named in the file (its
// bytes written long ago, as an import's may be). Only an hour without a touch makes them
// leftovers.
TEST_F(LibraryStoreTest, CleanUpLeavesWhatAnotherCopyMayBeWritingUntilAnHourHasPassed)
{
    commit(*open(), "url:kept");
    m_dir.write("Stashwick/Staging/theirs.download", "x");
    m_dir.write("Stashwick/Staging/theirs.photos/001.jpg", "x");
    m_dir.write("Stashwick/.library.json.0123456789abcdef0123456789abcdef.tmp", "x");
    const QString bytes = m_dir.write("Stashwick/Staging/imported.mp4", "x");
    const timespec longAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 5 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(bytes).constData(), longAgo, 0), 0);
    const QString moved = root() + "/Media/0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D.mp4";
    ASSERT_TRUE(QFile::rename(bytes, moved));
    const QStringList before = entries(root()) + entries(root() + "/Media") + entries(root() + "/Staging");

    for (const qint64 later : {qint64(0), qint64(3000)}) {
        SCOPED_TRACE(later);
        openLater(later)->cleanUp();
        EXPECT_EQ(entries(root()) + entries(root() + "/Media") + entries(root() + "/Staging"), before);
    }
    openLater(2 * 3600)->cleanUp();
    EXPECT_FALSE(exists(moved));
    EXPECT_EQ(entries(root() + "/Staging"), QStringList());
    EXPECT_FALSE(exists(root() + "/.library.json.0123456789abcdef0123456789abcdef.tmp"));
}

// A download into a folder of its own (a photo set being put together) touches only what it
// writes now, deep inside: the folder counts from its newest member, however long ago the
// folder itself last changed.
TEST_F(LibraryStoreTest, CleanUpCountsAStagedFolderFromItsNewestMember)
{
    m_dir.write("Stashwick/Staging/theirs.photos/001.jpg", "x");
    const QString newest = m_dir.write("Stashwick/Staging/theirs.photos/parts/002.jpg", "x");
    // Written as the later start runs, two hours after everything else.
    const timespec justNow[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 2 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(newest).constData(), justNow, 0), 0);
    openLater(2 * 3600)->cleanUp();
    EXPECT_EQ(entries(root() + "/Staging"), QStringList{"theirs.photos"});
    EXPECT_TRUE(exists(newest));
}

// Another copy holds the folder's lock while this one quits: once it has its turn, the
// clean-up it waited for must not run.
TEST_F(LibraryStoreTest, CleanUpCancelledWhileAnotherCopyHasItsTurnRemovesNothing)
{
    commit(*open(), "url:kept");
    m_dir.write("Stashwick/Media/orphan.mp4", "x");
    m_dir.write("Stashwick/Staging/partial.download", "x");
    auto store = open();
    const QStringList media = entries(store->mediaDirectory());

    // Made before the other copy's turn, so that a failed wait lets the clean-up end.
    std::future<void> cleaning;
    std::optional<LibraryLock::Held> otherCopysTurn(LibraryLock(root()).hold());
    CancellationToken quitting;
    cleaning = std::async(std::launch::async, [&] { store->cleanUp(quitting); });
    ASSERT_TRUE(test::waitUntil([&] { return test::waitsForTheLock(QCoreApplication::applicationPid(), root()); }));
    quitting.cancel();
    otherCopysTurn.reset();

    EXPECT_THROW(cleaning.get(), CancelledError);
    EXPECT_EQ(entries(store->mediaDirectory()), media);
    EXPECT_EQ(entries(store->stagingDirectory()), QStringList{"partial.download"});
}

// A save waits for another copy's turn before its media leaves Staging: that copy's
// clean-up, which may run meanwhile, removes media no item in the file names yet.
TEST_F(LibraryStoreTest, ASaveMovesItsMediaOnlyOnceItHasItsTurn)
{
    auto store = open();
    const SavedItem item = test::makeItem("url:waiting");
    const QString staged = test::stageMedia(*store, item);
    std::future<SavedItem> saving;
    std::optional<LibraryLock::Held> otherCopysTurn(LibraryLock(root()).hold());
    saving = std::async(std::launch::async, [&] { return store->save(item, staged, std::nullopt, std::nullopt); });
    ASSERT_TRUE(test::waitUntil([&] { return test::waitsForTheLock(QCoreApplication::applicationPid(), root()); }));
    EXPECT_TRUE(exists(staged));
    EXPECT_FALSE(exists(store->fileURL(item)));
    otherCopysTurn.reset();
    EXPECT_EQ(saving.get(), item);
    EXPECT_TRUE(exists(store->fileURL(item)));
}

// A lock file removed and made anew while a copy waited on the old one: the lock it then gets
// keeps no one out, so it waits again on the new file's, which a third copy holds.
TEST_F(LibraryStoreTest, ALockOnALockFileMadeAnewMeanwhileIsNotHeld)
{
    open();
    const LibraryLock lock(root());
    const QString lockFile = root() + u'/' + LibraryLock::fileName();
    std::optional<LibraryLock::Held> first(lock.hold());
    std::atomic<bool> held = false;
    std::future<void> waiting = std::async(std::launch::async, [&] {
        const LibraryLock::Held mine = lock.hold();
        held = true;
    });
    const qint64 self = QCoreApplication::applicationPid();
    ASSERT_TRUE(test::waitUntil([&] { return test::waitsForTheLock(self, root()); }));
    ASSERT_TRUE(QFile::remove(lockFile));
    std::optional<LibraryLock::Held> third(lock.hold());
    first.reset();
    // Waiting on the new file is what follows the old lock's release, whether or not the
    // wait then counts it as held.
    EXPECT_TRUE(test::waitUntil([&] { return held || test::waitsForTheLock(self, root()); }));
    EXPECT_FALSE(held);
    third.reset();
    waiting.get();
    EXPECT_TRUE(held);
}

// The program quits while another copy keeps its turn for long, or for ever: the clean-up
// said it was waiting, and its wait ends at once, with the other copy's turn still on.
TEST_F(LibraryStoreTest, CleanUpWaitingForAnotherCopyEndsWhenCancelled)
{
    commit(*open(), "url:kept");
    m_dir.write("Stashwick/Media/orphan.mp4", "x");
    auto store = open();
    const QStringList media = entries(store->mediaDirectory());

    // Made before the other copy's turn, so that a wait that goes on ends with the test.
    std::future<void> cleaning;
    std::optional<LibraryLock::Held> otherCopysTurn(LibraryLock(root()).hold());
    CancellationToken quitting;
    std::atomic<int> waits = 0;
    cleaning = std::async(std::launch::async, [&] { store->cleanUp(quitting, [&] { ++waits; }); });
    ASSERT_TRUE(test::waitUntil([&] { return test::waitsForTheLock(QCoreApplication::applicationPid(), root()); }));
    EXPECT_EQ(waits, 1);
    quitting.cancel();

    ASSERT_TRUE(test::waitUntil([&] {
        return cleaning.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    })) << "the clean-up waited on for the other copy";
    EXPECT_THROW(cleaning.get(), CancelledError);
    EXPECT_EQ(entries(store->mediaDirectory()), media);
    // The wait that was left keeps nothing once the other copy's turn ends.
    otherCopysTurn.reset();
    const FileDescriptor lock(::open(QFile::encodeName(root() + "/.library.lock").constData(), O_RDWR | O_CLOEXEC));
    EXPECT_TRUE(test::waitUntil([&] { return ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0; }));
}

TEST_F(LibraryStoreTest, ExistingItemMatchesIdentityAndKindNewestFirst)
{
    auto store = open();
    const SavedItem video = commit(*store, "video:7");
    const SavedItem sound = commit(*store, "video:7", MediaKind::Audio);
    EXPECT_EQ(store->existingItem("video:7", MediaKind::Video), video);
    EXPECT_EQ(store->existingItem("video:7", MediaKind::Audio), sound);
    EXPECT_EQ(store->existingItem("video:7", MediaKind::Photos), std::nullopt);
    EXPECT_EQ(store->existingItem("VIDEO:7", MediaKind::Video), std::nullopt);

    // Two items of one identity and kind can only come from the file; the newer one wins.
    LibrarySnapshot twice = store->snapshot();
    SavedItem older = twice.items.last();
    older.id = QUuid::createUuid();
    twice.items.append(older);
    writeFileAtomically(libraryFile(), twice.toJson());
    EXPECT_EQ(open()->existingItem("video:7", MediaKind::Video), video);
}

TEST_F(LibraryStoreTest, AddressLookUpsBuildOnTheMediaFolder)
{
    auto store = open();
    SavedItem photos = test::makeItem("url:p", MediaKind::Photos);
    const QString folder = store->mediaDirectory() + u'/' + uuidText(photos.id) + ".photos";
    EXPECT_EQ(store->fileURL(photos), folder);
    EXPECT_EQ(store->photoURLs(photos), (QStringList{folder + "/001.jpg", folder + "/002.mp4"}));
    EXPECT_EQ(store->playbackURL(photos), std::nullopt);
    photos.audioName = "sound.m4a";
    EXPECT_EQ(store->playbackURL(photos), folder + "/sound.m4a");
    EXPECT_EQ(store->posterURL(photos), store->mediaDirectory() + u'/' + uuidText(photos.id) + ".jpg");

    const SavedItem video = test::makeItem("url:v");
    EXPECT_EQ(store->playbackURL(video), store->fileURL(video));
    EXPECT_TRUE(store->fileURL(video).endsWith(uuidText(video.id) + ".mp4"));
    EXPECT_EQ(store->photoURLs(video), QStringList());
}

TEST_F(LibraryStoreTest, AFailedLibraryWriteKeepsTheLibraryInMemoryAndOnDisk)
{
    auto store = open();
    const SavedItem item = commit(*store, "url:kept");
    const LibrarySnapshot before = store->snapshot();
    const QByteArray file = test::readAll(libraryFile());
    {
        const test::FailingWrites failing;
        EXPECT_THROW(store->setCustomTitle(QString("New"), item.id), std::system_error);
        EXPECT_THROW(store->createCollection("Trips", {}), std::system_error);
        EXPECT_THROW(store->deleteItems({item.id}), std::system_error);
    }
    EXPECT_EQ(store->snapshot(), before);
    EXPECT_TRUE(exists(store->fileURL(item)));
    EXPECT_EQ(test::readAll(libraryFile()), file);
    EXPECT_EQ(test::entries(store->root()), (QStringList{".library.lock", "Media", "Staging", "library.json"}));
    EXPECT_EQ(open()->snapshot(), before);
}

} // namespace
