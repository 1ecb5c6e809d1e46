// Kills a process that commits and edits a library at random moments and checks after
// every kill that the library opens, names no missing media, and that the next clean-up
// leaves exactly the files of its items.
#include "core/LibraryStore.h"
#include "tests/core/LibraryTestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

using namespace stashwick;

namespace {

constexpr const char *kRootVariable = "STASHWICK_CRASH_LIBRARY_ROOT";
constexpr const char *kReadyVariable = "STASHWICK_CRASH_READY_FD";
constexpr int kKills = 200;

const Transcript kTranscript{"en", {TranscriptCue{0, 1, "spoken"}}};

// One random change of the kind the application makes.
void changeAtRandom(LibraryStore &store, std::mt19937 &random)
{
    const LibrarySnapshot library = store.snapshot();
    const auto pick = [&](qsizetype size) { return std::uniform_int_distribution<qsizetype>(0, size - 1)(random); };
    const int choice = std::uniform_int_distribution(0, 99)(random);
    if (choice < 50 || library.items.size() < 3) {
        const MediaKind kind = std::array{MediaKind::Video, MediaKind::Photos, MediaKind::Audio}[pick(3)];
        const SavedItem item = test::makeItem("url:" + QUuid::createUuid().toString(), kind,
                                              std::uniform_int_distribution<std::int64_t>(13, 20000)(random));
        store.save(item, test::stageMedia(store, item), QByteArray(64, 'j'), kTranscript);
    } else if (choice < 65) {
        QSet<QUuid> doomed{library.items.last().id};
        if (library.items.size() > 8)
            doomed.insert(library.items[pick(library.items.size())].id);
        store.deleteItems(doomed);
    } else if (choice < 75) {
        store.setCustomTitle(QString("Title %1").arg(choice), library.items[pick(library.items.size())].id);
    } else if (choice < 85) {
        store.setFavorite(library.items[pick(library.items.size())].id, choice % 2 == 0, "Favourites");
    } else if (choice < 93 || library.collections.size() < 2) {
        store.createCollection("Set", {library.items.first().id, library.items.last().id});
    } else if (choice < 97) {
        store.setMembership({library.items[pick(library.items.size())].id},
                            library.collections[pick(library.collections.size())].id, choice % 2 == 0);
    } else {
        store.deleteCollection(library.collections[pick(library.collections.size())].id);
    }
}

// Starts this test program as the writer on `root`; returns its process id and the read
// end of the pipe on which it reports its first change.
std::pair<pid_t, int> startWriter(const QString &root)
{
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe");
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QByteArray filter = "--gtest_filter=LibraryCrash.DISABLED_WriterUntilKilled";
    const QByteArray alsoDisabled = "--gtest_also_run_disabled_tests";
    char *argv[] = {const_cast<char *>(program.data()), const_cast<char *>(filter.data()),
                    const_cast<char *>(alsoDisabled.data()), nullptr};
    QList<QByteArray> variables{QByteArray(kRootVariable) + '=' + root.toLocal8Bit(),
                                QByteArray(kReadyVariable) + '=' + QByteArray::number(ready[1])};
    std::vector<char *> envp;
    for (QByteArray &variable : variables)
        envp.push_back(variable.data());
    for (char **entry = environ; *entry; ++entry)
        envp.push_back(*entry);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (failed)
        throw std::runtime_error("cannot start the writer");
    return {pid, ready[0]};
}

// Everything the library names is on disk, intact; after the clean-up nothing else is.
void expectConsistent(const QString &root, QSet<QUuid> &seen)
{
    std::unique_ptr<LibraryStore> store;
    // Looked at as an hour later would: the clean-up takes what the killed writer left for
    // leftovers only then.
    const TimePoint later = TimePoint::fromDateTime(QDateTime::currentDateTimeUtc().addSecs(2 * 3600));
    ASSERT_NO_THROW(store = std::make_unique<LibraryStore>(root, [later] { return later; }));
    const LibrarySnapshot library = store->snapshot();
    QStringList expected;
    for (const SavedItem &item : library.items) {
        seen.insert(item.id);
        if (item.kind == MediaKind::Photos) {
            for (const QString &photo : store->photoURLs(item))
                ASSERT_EQ(test::readAll(photo).size(), item.byteCount) << photo.toStdString();
        } else {
            ASSERT_EQ(test::readAll(store->fileURL(item)).size(), item.byteCount) << item.fileName().toStdString();
        }
        ASSERT_EQ(test::readAll(store->posterURL(item)), QByteArray(64, 'j'));
        ASSERT_EQ(store->transcript(item), kTranscript);
        expected << item.fileName() << item.posterName() << item.transcriptName();
    }
    for (const ItemCollection &collection : library.collections) {
        for (const QUuid &member : collection.itemIDs)
            ASSERT_TRUE(std::any_of(library.items.cbegin(), library.items.cend(),
                                    [&](const SavedItem &item) { return item.id == member; }));
    }
    store->cleanUp();
    expected.sort();
    ASSERT_EQ(test::entries(store->mediaDirectory()), expected);
    ASSERT_EQ(test::entries(store->stagingDirectory()), QStringList());
    ASSERT_EQ(test::entries(root), (QStringList{".library.lock", "Media", "Staging", "library.json"}));
}

TEST(LibraryCrash, KilledWritersNeverLoseOrOrphanMedia)
{
    test::TempDir dir;
    const QString root = dir.filePath("Stashwick");
    // With no library file the clean-up leaves media alone, so start from a written one.
    LibraryStore(root, TimePoint::now).createCollection("Seed", {});

    std::mt19937 random(20261214);
    QSet<QUuid> seen;
    for (int kill = 0; kill < kKills; ++kill) {
        const auto [pid, ready] = startWriter(root);
        char byte = 0;
        const bool started = ::read(ready, &byte, 1) == 1;
        ::close(ready);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 40000)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "the writer stopped by itself in round " << kill;
        expectConsistent(root, seen);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "after kill " << kill;
            return;
        }
    }
    // The writers did commit between kills.
    EXPECT_GT(seen.size(), 10);
}

// The writer process of the test above; it runs only when that test starts it.
TEST(LibraryCrash, DISABLED_WriterUntilKilled)
{
    const QByteArray root = qgetenv(kRootVariable);
    ASSERT_FALSE(root.isEmpty());
    LibraryStore store(QString::fromLocal8Bit(root), TimePoint::now);
    store.cleanUp();
    std::mt19937 random(::getpid());
    // One whole change per run, however slow the machine, so that the library moves on.
    changeAtRandom(store, random);
    const int ready = qEnvironmentVariableIntValue(kReadyVariable);
    ASSERT_EQ(::write(ready, "r", 1), 1);
    ::close(ready);
    for (;;)
        changeAtRandom(store, random);
}

} // namespace
