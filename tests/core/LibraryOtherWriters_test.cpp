// Another program changes the library file while a store has it open: a second copy of the
// application on the same folder, a sync tool, an editor. The store's next edit must keep
// both changes, or refuse with a reason and leave the other change as it is.
#include "core/AtomicFile.h"
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace stashwick;

namespace {

const SavedItem kTheirs = test::makeItem("url:theirs");

QString libraryPath(const QString &root)
{
    return root + "/library.json";
}

// The library file with their item put first, as another writer would write it.
QByteArray withTheirItem(const QString &root)
{
    LibrarySnapshot library = LibrarySnapshot::fromFileContents(test::readAll(libraryPath(root)));
    library.items.prepend(kTheirs);
    return library.toJson();
}

void rewriteInPlace(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
}

bool holdsTheirItem(const LibrarySnapshot &library)
{
    return std::any_of(library.items.cbegin(), library.items.cend(),
                       [](const SavedItem &item) { return item.id == kTheirs.id; });
}

struct OtherWriter {
    const char *name;
    std::function<void(const QString &root)> change;
    std::function<bool(const LibrarySnapshot &)> kept;
};

void PrintTo(const OtherWriter &writer, std::ostream *os)
{
    *os << writer.name;
}

const OtherWriter kOtherWriters[] = {
    {"a second copy of the program saves an item",
     [](const QString &root) {
         LibraryStore second(root, test::fixedClock(7));
         second.save(kTheirs, test::stageMedia(second, kTheirs), std::nullopt, std::nullopt);
     },
     holdsTheirItem},
    {"a sync tool renames a file with an item more over it",
     [](const QString &root) { writeFileAtomically(libraryPath(root), withTheirItem(root)); }, holdsTheirItem},
    {"an editor rewrites it in place with an item more",
     [](const QString &root) { rewriteInPlace(libraryPath(root), withTheirItem(root)); }, holdsTheirItem},
    // Only the status change time tells this one: same inode, same size, same modification time.
    {"an editor rewrites a caption in place and puts the old size and time back",
     [](const QString &root) {
         const QByteArray path = QFile::encodeName(libraryPath(root));
         struct stat before;
         ASSERT_EQ(::stat(path.constData(), &before), 0);
         rewriteInPlace(libraryPath(root), test::readAll(libraryPath(root)).replace("A caption", "B caption"));
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
     },
     [](const LibrarySnapshot &library) { return library.items.last().caption->startsWith("B caption"); }},
};

// A store that has written the library file once, with one item of its own.
class StoreWithAnItem : public testing::Test {
protected:
    StoreWithAnItem() { store.save(mine, test::stageMedia(store, mine), std::nullopt, std::nullopt); }

    QString root() const { return m_dir.filePath("Stashwick"); }

    test::TempDir m_dir;
    LibraryStore store{root(), test::fixedClock(42)};
    const SavedItem mine = test::makeItem("url:mine");
};

class LibraryOtherWriters : public StoreWithAnItem, public testing::WithParamInterface<OtherWriter> {};

TEST_P(LibraryOtherWriters, AnEditAfterTheirChangeKeepsBoth)
{
    GetParam().change(root());
    // Made again on the file as they left it, the edit also finds their item to add.
    const ItemCollection collection = store.createCollection("Both", {mine.id, kTheirs.id});

    const LibrarySnapshot reopened = LibraryStore(root(), test::fixedClock(42)).snapshot();
    EXPECT_TRUE(GetParam().kept(reopened));
    EXPECT_TRUE(std::any_of(reopened.items.cbegin(), reopened.items.cend(),
                            [&](const SavedItem &item) { return item.id == mine.id; }));
    ASSERT_EQ(reopened.collections, QList<ItemCollection>{collection});
    if (holdsTheirItem(reopened)) {
        EXPECT_EQ(collection.itemIDs, (QSet<QUuid>{mine.id, kTheirs.id}));
    }
    EXPECT_EQ(store.snapshot(), reopened);
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryOtherWriters, testing::ValuesIn(kOtherWriters),
                         [](const auto &info) { return test::caseName(info.param.name); });

// What another program may do that the store cannot build on: the edit is refused with its
// reason and their change stays as they left it.
struct Refusal {
    const char *name;
    std::function<void(const QString &root)> change;
    LibraryError::Case reason;
};

void PrintTo(const Refusal &refusal, std::ostream *os)
{
    *os << refusal.name;
}

const Refusal kRefusals[] = {
    {"the library file removed", [](const QString &root) { QFile::remove(libraryPath(root)); },
     LibraryError::Case::FileRemoved},
    {"the whole library folder removed", [](const QString &root) { removeQuietly(root); },
     LibraryError::Case::LibraryUnavailable},
    {"a newer version's file put in its place",
     [](const QString &root) {
         writeFileAtomically(libraryPath(root), R"({"version":2,"items":[],"collections":[],"shelves":[]})");
     },
     LibraryError::Case::UnsupportedVersion},
    {"a file that does not read", [](const QString &root) { rewriteInPlace(libraryPath(root), "{\"version\":1,"); },
     LibraryError::Case::CorruptLibrary},
};

class LibraryRefusals : public StoreWithAnItem, public testing::WithParamInterface<Refusal> {};

TEST_P(LibraryRefusals, EveryEditIsRefusedAndTheirChangeStays)
{
    const LibrarySnapshot before = store.snapshot();

    GetParam().change(root());
    const bool hadFile = QFile::exists(libraryPath(root()));
    const QByteArray theirs = test::readAll(libraryPath(root()));
    const SavedItem next = test::makeItem("url:next");
    const auto reasonOf = [](const std::function<void()> &edit) -> std::optional<LibraryError::Case> {
        try {
            edit();
        } catch (const LibraryError &error) {
            return error.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(reasonOf([&] { store.createCollection("Mine", {mine.id}); }), GetParam().reason);
    EXPECT_EQ(reasonOf([&] { store.setCustomTitle(QString("Mine"), mine.id); }), GetParam().reason);
    EXPECT_EQ(reasonOf([&] { store.deleteItems({mine.id}); }), GetParam().reason);
    if (QFile::exists(store.stagingDirectory())) {
        const QString staged = test::stageMedia(store, next);
        EXPECT_EQ(reasonOf([&] { store.save(next, staged, std::nullopt, std::nullopt); }), GetParam().reason);
        EXPECT_TRUE(QFile::exists(staged));
    } else {
        EXPECT_EQ(reasonOf([&] { store.save(next, store.stagingDirectory() + "/gone", std::nullopt, std::nullopt); }),
                  GetParam().reason);
    }

    EXPECT_EQ(store.snapshot(), before);
    EXPECT_EQ(QFile::exists(libraryPath(root())), hadFile);
    EXPECT_EQ(test::readAll(libraryPath(root())), theirs);
    if (QFile::exists(store.mediaDirectory())) {
        EXPECT_TRUE(QFile::exists(store.fileURL(mine)));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryRefusals, testing::ValuesIn(kRefusals),
                         [](const auto &info) { return test::caseName(info.param.name); });

// An item another program removed meanwhile: an edit of it is refused as naming no item,
// not confirmed as if it had changed something.
TEST_F(StoreWithAnItem, EditsOfAnItemRemovedElsewhereAreRefused)
{
    const ItemCollection collection = store.createCollection("Set", {});
    LibrarySnapshot theirs = LibrarySnapshot::fromFileContents(test::readAll(libraryPath(root())));
    theirs.items.clear();
    writeFileAtomically(libraryPath(root()), theirs.toJson());
    const QByteArray written = test::readAll(libraryPath(root()));

    const std::pair<const char *, std::function<void()>> edits[] = {
        {"title", [&] { store.setCustomTitle(QString("Mine"), mine.id); }},
        {"favourite", [&] { store.setFavorite(mine.id, true, "Favourites"); }},
        {"added to a collection", [&] { store.setMembership({mine.id}, collection.id, true); }},
        {"taken out of a collection", [&] { store.setMembership({mine.id}, collection.id, false); }},
    };
    for (const auto &[name, edit] : edits) {
        try {
            edit();
            ADD_FAILURE() << name << " was confirmed";
        } catch (const LibraryError &error) {
            EXPECT_EQ(error.kind(), LibraryError::Case::MissingItem) << name;
        }
    }
    EXPECT_EQ(test::readAll(libraryPath(root())), written);
    EXPECT_EQ(store.snapshot(), theirs);
}

// A library file kept elsewhere (a synced folder) behind a link: edits go to that file, and
// the link keeps leading to the library.
TEST(LibraryFileLink, EditsAreWrittenThroughTheLinkToItsTarget)
{
    test::TempDir dir;
    const QString root = dir.filePath("Stashwick");
    const QString target = dir.filePath("Synced/library.json");
    {
        LibraryStore first(dir.filePath("Elsewhere"), test::fixedClock(1));
        first.createCollection("First", {});
    }
    QDir().mkpath(dir.filePath("Synced"));
    QDir().mkpath(root);
    ASSERT_TRUE(QFile::rename(dir.filePath("Elsewhere/library.json"), target));
    ASSERT_TRUE(QFile::link(target, libraryPath(root)));

    LibraryStore store(root, test::fixedClock(2));
    store.createCollection("Second", {});

    EXPECT_EQ(QFileInfo(libraryPath(root)).symLinkTarget(), target);
    const LibrarySnapshot written = LibrarySnapshot::fromFileContents(test::readAll(target));
    EXPECT_EQ(written, store.snapshot());
    ASSERT_EQ(written.collections.size(), 2);
    EXPECT_EQ(written.collections[1].name, "Second");
    EXPECT_EQ(test::entries(dir.filePath("Synced")), QStringList{"library.json"});
}

} // namespace
