// One library folder through two FUSE mounts (bindfs) that share no locks and cannot swap
// names, as two computers see one network folder: a lock taken through one mount keeps no
// one out through the other. Two copies there would write over each other's work unseen, so
// the second one is refused, with the name of the computer the first runs on; where that
// cannot be shown (no FUSE here) the tests say so and skip.
#include "core/FileCalls.h"
#include "core/HistoryStore.h"
#include "core/LibraryFileMoments.h"
#include "core/LibraryLease.h"
#include "core/LibraryStore.h"
#include "platform/MachineFacts.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/race/OtherWriterProcess.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace stashwick {
namespace {

using namespace std::chrono_literals;

bool runs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The folder and its two mounts, unmounted again at the end.
class TwoMounts : public testing::Test {
protected:
    void SetUp() override
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "FUSE is not available here (/dev/fuse cannot be opened): the two mounts cannot be made";
        const QString bindfs = QStandardPaths::findExecutable("bindfs");
        if (bindfs.isEmpty())
            GTEST_SKIP() << "bindfs is not installed (tools/install-deps.sh test installs it)";
        for (const QString &folder : {folder(), mountA(), mountB()})
            QDir().mkpath(folder);
        // A network folder revalidates a file's size and names when it is opened (NFS's
        // close-to-open); FUSE by default trusts them for a second, so a reader through the
        // other mount would take a file just replaced for one cut at the old size, which no
        // folder people keep data in does.
        const QString revalidatedOnOpen = QStringLiteral("attr_timeout=0,entry_timeout=0,negative_timeout=0");
        for (const QString &mount : {mountA(), mountB()}) {
            if (!runs(bindfs, {"-o", revalidatedOnOpen, folder(), mount}))
                GTEST_SKIP() << "bindfs cannot mount here";
            m_mounted << mount;
        }
    }

    void TearDown() override
    {
        for (const QString &mount : m_mounted) {
            if (!runs(QStandardPaths::findExecutable("fusermount3"), {"-u", mount}) &&
                !runs(QStandardPaths::findExecutable("fusermount"), {"-u", mount}))
                ADD_FAILURE() << "cannot unmount " << mount.toStdString();
        }
    }

    QString folder() const { return m_dir.filePath("real"); }
    QString mountA() const { return m_dir.filePath("a"); }
    QString mountB() const { return m_dir.filePath("b"); }
    QString libraryThroughA() const { return mountA() + "/Stashwick"; }
    QString libraryThroughB() const { return mountB() + "/Stashwick"; }
    QString libraryOnDisk() const { return folder() + "/Stashwick"; }

    test::TempDir m_dir;
    QStringList m_mounted;
};

TEST_F(TwoMounts, ASecondCopyThroughTheOtherMountIsRefusedNamingTheFirstOnesComputer)
{
    QDir().mkpath(libraryThroughA());
    OtherWriter other(libraryThroughB());
    {
        const LibraryLease first(libraryThroughA());
        EXPECT_EQ(other.run("lease"), "refused " + QSysInfo::machineHostName());
    }
    EXPECT_EQ(other.run("lease"), "held");
    try {
        const LibraryLease second(libraryThroughA());
        ADD_FAILURE() << "a second copy runs through the other mount";
    } catch (const LibraryInUseElsewhere &refused) {
        EXPECT_EQ(refused.computer(), QSysInfo::machineHostName());
    }
}

// Through one mount the locks hold: two copies take turns and keep each other's work.
TEST_F(TwoMounts, TwoCopiesThroughOneMountBothRunAndKeepEachOthersWork)
{
    QDir().mkpath(libraryThroughA());
    OtherWriter other(libraryThroughA());
    const LibraryLease first(libraryThroughA());
    EXPECT_EQ(other.run("lease"), "held");
    LibraryStore store(libraryThroughA(), test::fixedClock(1));
    store.createCollection("Mine", {});
    other.run("store-collection Theirs");
    store.createCollection("Later", {});
    QStringList names;
    for (const ItemCollection &collection : LibraryStore(libraryThroughB(), test::fixedClock(1)).snapshot().collections)
        names << collection.name;
    EXPECT_EQ(names, (QStringList{"Mine", "Theirs", "Later"}));
}

// Two copies through one mount, each editing as fast as it can: one saves items while the
// other makes collections. Every edit either confirmed is in the file, and every saved item
// keeps its media. (Through the other mount the second copy would not run at all.)
TEST_F(TwoMounts, TwoCopiesEditingAtOnceThroughOneMountLoseNothingConfirmed)
{
    constexpr int kEach = 200;
    QDir().mkpath(libraryThroughA());
    OtherWriter other(libraryThroughA());
    LibraryStore store(libraryThroughA(), test::fixedClock(1));
    other.ask(QStringLiteral("store-collections %1").arg(kEach));
    QList<SavedItem> saved;
    for (int count = 0; count < kEach; ++count) {
        const SavedItem item = test::makeItem(QStringLiteral("url:%1").arg(count));
        saved << store.save(item, test::stageMedia(store, item), std::nullopt, std::nullopt);
    }
    const QStringList theirs = other.answer().split(u',');

    LibraryStore reopened(libraryThroughB(), test::fixedClock(2));
    reopened.cleanUp();
    const LibrarySnapshot library = reopened.snapshot();
    QSet<QUuid> items;
    for (const SavedItem &item : library.items)
        items << item.id;
    QSet<QUuid> collections;
    for (const ItemCollection &collection : library.collections)
        collections << collection.id;
    int lost = 0;
    for (const SavedItem &item : saved)
        lost += !items.contains(item.id) || !QFile::exists(reopened.fileURL(item));
    for (const QString &id : theirs)
        lost += !collections.contains(QUuid(id));
    RecordProperty("confirmed", int(saved.size() + theirs.size()));
    RecordProperty("lost", lost);
    EXPECT_EQ(saved.size() + theirs.size(), 2 * kEach);
    EXPECT_EQ(lost, 0);
}

// Two copies through the two mounts that both run (as when one was taken for ended): one saves
// as fast as it can while the other starts again and again, cleaning up as every start does.
// The starts never take what the first is writing (its staged media, its library file's
// temporary file, media it has just moved into place), so the library file stays and every
// item it confirmed is there with its media.
TEST_F(TwoMounts, StartsThroughTheOtherMountNeverTakeWhatACopyIsWriting)
{
    constexpr int kItems = 150;
    QDir().mkpath(libraryThroughA());
    OtherWriter other(libraryThroughB());
    LibraryStore store(libraryThroughA(), TimePoint::now);
    other.ask(QStringLiteral("store-open %1").arg(kItems));
    QList<SavedItem> saved;
    for (int count = 0; count < kItems; ++count) {
        const SavedItem item = test::makeItem(QStringLiteral("url:%1").arg(count));
        try {
            saved << store.save(item, test::stageMedia(store, item), QByteArray("poster"), std::nullopt);
        } catch (const std::exception &) {
            // Not confirmed: nothing to keep.
        }
    }
    other.answer();

    ASSERT_TRUE(QFile::exists(libraryThroughB() + "/library.json"));
    const LibraryStore reopened(libraryThroughB(), TimePoint::now);
    QSet<QUuid> items;
    for (const SavedItem &item : reopened.snapshot().items)
        items << item.id;
    int lost = 0;
    for (const SavedItem &item : saved)
        lost += !items.contains(item.id) || !QFile::exists(reopened.fileURL(item)) ||
                !QFile::exists(reopened.posterURL(item));
    RecordProperty("confirmed", int(saved.size()));
    RecordProperty("lost", lost);
    EXPECT_EQ(saved.size(), kItems);
    EXPECT_EQ(lost, 0);
}

// This copy as another computer or another container would be: the same host seen through
// another mount, with a machine id or a process namespace of its own.
LibraryLease::Surroundings elsewhere(const QString &machine, const QString &processes)
{
    LibraryLease::Surroundings surroundings;
    if (!machine.isEmpty())
        surroundings.self.machine = machine;
    if (!processes.isEmpty())
        surroundings.self.processes = processes;
    return surroundings;
}

// A copy in another container (same kernel, same boot, its own process numbers) runs and
// renews its lease: a copy here must not take its process number for one of its own.
TEST_F(TwoMounts, ACopyInAnotherContainerIsRefusedWhileTheOtherRenews)
{
    QDir().mkpath(libraryThroughA());
    OtherWriter other(libraryThroughB());
    EXPECT_EQ(other.run("lease 10"), "held");
    try {
        LibraryLease lease(libraryThroughA(), {.renewEvery = 10ms, .renewedWithin = 1h},
                           elsewhere({}, QStringLiteral("pid:[another container]")));
        lease.settle({}, [](const LibraryInUseElsewhere &, std::chrono::milliseconds) {});
        ADD_FAILURE() << "a second copy runs beside the other container's";
    } catch (const LibraryInUseElsewhere &refused) {
        EXPECT_EQ(refused.computer(), QSysInfo::machineHostName());
    }
}

// A copy on another computer sleeps (here: stopped) past the wait for its renewal: the copy
// that starts meanwhile takes its lease for ended. Woken, the sleeper finds its lease taken
// and saves nothing more, and every item either confirmed is in the library.
TEST_F(TwoMounts, ACopyThatSleptPastItsLeaseStopsWritingAndNothingConfirmedIsLost)
{
    QDir().mkpath(libraryThroughA());
    OtherWriter other(libraryThroughB());
    EXPECT_EQ(other.run("lease"), "held");
    const QUuid before(other.run("leased-save url:before"));
    ::kill(pid_t(other.processId()), SIGSTOP);
    std::optional<LibraryLease> lease;
    try {
        lease.emplace(libraryThroughA(), LibraryLease::Timing{.renewEvery = 10ms, .renewedWithin = 300ms},
                      elsewhere(QStringLiteral("another computer"), {}));
        lease->settle({}, [](const LibraryInUseElsewhere &, std::chrono::milliseconds) {});
    } catch (...) {
        ::kill(pid_t(other.processId()), SIGCONT);
        throw;
    }
    LibraryStore store(libraryThroughA(), TimePoint::now, {}, [&] { lease->confirm(); });
    const SavedItem mine = test::makeItem("url:mine");
    store.save(mine, test::stageMedia(store, mine), std::nullopt, std::nullopt);
    ::kill(pid_t(other.processId()), SIGCONT);

    EXPECT_THROW(other.run("leased-save url:after"), std::runtime_error) << "the sleeper went on writing";
    const LibrarySnapshot library = LibraryStore(libraryThroughB(), TimePoint::now).snapshot();
    QSet<QUuid> items;
    for (const SavedItem &item : library.items)
        items << item.id;
    EXPECT_EQ(items, (QSet<QUuid>{before, mine.id}));
}

// What another copy does through the other mount while this one's commit stands between its
// last look at the file and its rename (a lid closed, a network folder that stalls).
std::function<void()> g_whileStalled;

void actWhileStalled(LibraryFileMoment moment)
{
    if (moment == LibraryFileMoment::Checked && g_whileStalled)
        std::exchange(g_whileStalled, {})();
}

// The same at the rename itself, after what the path held was given a second name: the other
// copy's file then stands where the rename goes.
int renameStallingAtTheLibraryFile(const char *from, const char *to, unsigned flags)
{
    if (flags == 0 && QByteArray(to).endsWith("/library.json") && g_whileStalled)
        std::exchange(g_whileStalled, {})();
    return systemFileCalls().rename(from, to, flags);
}

// A write of a copy whose library another copy took over while it was stalled: it must not be
// reported done.
void expectTakenOver(const std::function<void()> &write)
{
    try {
        write();
        ADD_FAILURE() << "the stalled write is reported done";
    } catch (const LibraryInUseElsewhere &lost) {
        EXPECT_TRUE(lost.tookOver());
    }
}

QSet<QUuid> itemIDs(const QString &root)
{
    QSet<QUuid> items;
    for (const SavedItem &item : LibraryStore(root, TimePoint::now).snapshot().items)
        items << item.id;
    return items;
}

QSet<QUuid> itemIDs(const QStringList &ids)
{
    QSet<QUuid> items;
    for (const QString &id : ids)
        items << QUuid(id);
    return items;
}

struct StalledCommit {
    const char *name;
    // After taking the library over, the other copy saves while this one is stalled, or only
    // once this one's commit has ended.
    bool savesWhileStalled;
    // Stalled at the rename that puts the new file in place rather than before it.
    bool atTheRename;
};

void PrintTo(const StalledCommit &stall, std::ostream *os)
{
    *os << stall.name;
}

class TwoMountsStalledCommit : public TwoMounts, public testing::WithParamInterface<StalledCommit> {
protected:
    ~TwoMountsStalledCommit() override { stopStalling(); }

    void stallAtTheMoment()
    {
        if (GetParam().atTheRename)
            useFileCalls({.flush = systemFileCalls().flush, .rename = renameStallingAtTheLibraryFile});
        else
            watchLibraryFile(&actWhileStalled);
    }
    static void stopStalling()
    {
        watchLibraryFile(nullptr);
        useFileCalls(systemFileCalls());
    }
};

// A copy on another computer stalls between the last look at the library file before its
// commit and the rename that puts the new file in place, past the wait for its lease; the
// copy that starts meanwhile takes the library over. The stalled commit is not reported
// done, its media stays, and whatever the other copy confirmed is in the library.
TEST_P(TwoMountsStalledCommit, IsNotReportedDoneAndTheCopyThatTookOverKeepsItsWork)
{
    QDir().mkpath(libraryThroughA());
    LibraryLease lease(libraryThroughA(), {.renewEvery = 1h, .renewedWithin = 1h},
                       elsewhere(QStringLiteral("another computer"), {}));
    LibraryStore store(libraryThroughA(), TimePoint::now, {}, [&] { lease.confirm(); });
    const SavedItem before = test::makeItem("url:before");
    store.save(before, test::stageMedia(store, before), std::nullopt, std::nullopt);

    OtherWriter other(libraryThroughB());
    QStringList theirs;
    g_whileStalled = [&] {
        // Not renewed within its wait, this copy's lease counts as ended.
        EXPECT_EQ(other.run("lease 10 200"), "held");
        if (GetParam().savesWhileStalled)
            theirs << other.run("leased-save url:while");
    };
    stallAtTheMoment();
    const SavedItem stalled = test::makeItem("url:stalled");
    expectTakenOver([&] { store.save(stalled, test::stageMedia(store, stalled), QByteArray("poster"), std::nullopt); });
    stopStalling();
    EXPECT_FALSE(g_whileStalled) << "the commit never stalled";
    theirs << other.run("leased-save url:after");

    EXPECT_EQ(itemIDs(libraryThroughB()), itemIDs(theirs) + QSet<QUuid>{before.id});
    EXPECT_TRUE(QFile::exists(store.fileURL(stalled))) << "the stalled commit's media is kept";
    EXPECT_TRUE(QFile::exists(store.posterURL(stalled)));
}

INSTANTIATE_TEST_SUITE_P(Stalls, TwoMountsStalledCommit,
                         testing::Values(StalledCommit{"the other copy saves while this one is stalled", true, false},
                                         StalledCommit{"the other copy saves once this commit ended", false, false},
                                         StalledCommit{"the other copy saves while this one is stalled at its rename",
                                                       true, true},
                                         StalledCommit{"the other copy saves once this commit stalled at its rename "
                                                       "ended",
                                                       false, true}),
                         [](const auto &info) { return test::caseName(info.param.name); });

// Stalled at a rename by the rename given, unstalled at the end whatever happens.
class TwoMountsStalled : public TwoMounts {
protected:
    ~TwoMountsStalled() override { stopStalling(); }

    static void stallAt(int (*rename)(const char *from, const char *to, unsigned flags))
    {
        useFileCalls({.flush = systemFileCalls().flush, .rename = rename});
    }
    static void stopStalling() { useFileCalls(systemFileCalls()); }
};

// A copy on another computer stalls right after it made sure of its lease for a commit, past
// the wait for it; the copy that starts meanwhile takes the library over and ends the writes it
// finds, and then saves just as the stalled commit puts its new file in place, where the mount
// can neither swap two names nor refuse a rename. The stalled commit is not reported done and
// the other copy's save stays.
TEST_F(TwoMountsStalled, ACommitRightAfterItsLeaseCheckNeverPutsItsFileOverTheNewHolders)
{
    QDir().mkpath(libraryThroughA());
    OtherWriter other(libraryThroughB());
    QStringList theirs{other.run("store-save url:before")};
    LibraryLease lease(libraryThroughA(), {.renewEvery = 1h, .renewedWithin = 1h},
                       elsewhere(QStringLiteral("another computer"), {}));
    std::function<void()> afterLeaseCheck;
    LibraryStore store(libraryThroughA(), TimePoint::now, {}, [&] {
        lease.confirm();
        if (afterLeaseCheck)
            std::exchange(afterLeaseCheck, {})();
    });
    afterLeaseCheck = [&] {
        EXPECT_EQ(other.run("lease 10 200"), "held");
        g_whileStalled = [&] { theirs << other.run("leased-save url:while"); };
        stallAt(&renameStallingAtTheLibraryFile);
    };
    const SavedItem stalled = test::makeItem("url:stalled");
    expectTakenOver([&] { store.save(stalled, test::stageMedia(store, stalled), std::nullopt, std::nullopt); });
    stopStalling();
    // Left for a rename that the take-over's clean-up kept from being tried.
    g_whileStalled = {};
    EXPECT_FALSE(afterLeaseCheck) << "the commit never stalled";
    theirs << other.run("leased-save url:after");

    EXPECT_EQ(itemIDs(libraryThroughB()), itemIDs(theirs));
}

// The same at the rename that puts a new history in place.
int renameStallingAtTheHistory(const char *from, const char *to, unsigned flags)
{
    if (QByteArray(to).endsWith("/history.json") && g_whileStalled)
        std::exchange(g_whileStalled, {})();
    return systemFileCalls().rename(from, to, flags);
}

class TwoMountsStalledHistory : public TwoMountsStalled {
protected:
    static void record(HistoryStore &history, const QString &identity)
    {
        const SourceLink source = test::webSource(identity);
        history.record(source, source, HistoryEntry::Outcome::failed, std::nullopt, std::nullopt, std::nullopt);
    }
    // The entries' posts, newest first.
    static std::string identities(const QList<HistoryEntry> &entries)
    {
        QStringList found;
        for (const HistoryEntry &entry : entries)
            found << entry.source.identity();
        return found.join(u' ').toStdString();
    }
};

// A copy on another computer stalls at the rename that puts its new history in place, past the
// wait for its lease; the copy that starts meanwhile takes the library over and records an
// attempt. Woken, the stalled write is not reported done and leaves the other copy's history
// as it is, and the copy writes its history no more.
TEST_F(TwoMountsStalledHistory, IsNotReportedDoneAndTheCopyThatTookOverKeepsItsHistory)
{
    QDir().mkpath(libraryThroughA());
    LibraryLease lease(libraryThroughA(), {.renewEvery = 1h, .renewedWithin = 1h},
                       elsewhere(QStringLiteral("another computer"), {}));
    HistoryStore history(libraryThroughA(), TimePoint::now, [&] { lease.confirm(); });
    record(history, "url:before");

    OtherWriter other(libraryThroughB());
    g_whileStalled = [&] {
        EXPECT_EQ(other.run("lease 10 200"), "held");
        other.run("leased-record url:theirs");
    };
    stallAt(&renameStallingAtTheHistory);
    expectTakenOver([&] { record(history, "url:stalled"); });
    stopStalling();
    EXPECT_FALSE(g_whileStalled) << "the write never stalled";
    EXPECT_THROW(record(history, "url:later"), LibraryInUseElsewhere);

    EXPECT_EQ(identities(HistoryStore(libraryThroughB(), TimePoint::now).snapshot()), "url:theirs url:before");
    EXPECT_EQ(identities(history.snapshot()), "url:before");
}

// A folder tidier removes the lease of the copy that runs; a second copy starts through the
// other mount and holds the library. The first finds that before its next commit and stops.
TEST_F(TwoMounts, ACopyWhoseLeaseAnotherProgramRemovedStopsOnceAnotherCopyHoldsTheLibrary)
{
    QDir().mkpath(libraryThroughA());
    LibraryLease lease(libraryThroughA(), {.renewEvery = 1h, .renewedWithin = 1h}, elsewhere({}, {}));
    LibraryStore store(libraryThroughA(), TimePoint::now, {}, [&] { lease.confirm(); });
    const SavedItem first = test::makeItem("url:first");
    store.save(first, test::stageMedia(store, first), std::nullopt, std::nullopt);
    for (const QString &name :
         QDir(folder() + "/Stashwick").entryList({LibraryLease::filePrefix() + u'*'}, QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::remove(folder() + "/Stashwick/" + name));

    OtherWriter other(libraryThroughB());
    EXPECT_EQ(other.run("lease"), "held");
    const QUuid theirs(other.run("leased-save url:theirs"));
    const SavedItem second = test::makeItem("url:second");
    try {
        store.save(second, test::stageMedia(store, second), std::nullopt, std::nullopt);
        ADD_FAILURE() << "the first copy went on writing";
    } catch (const LibraryInUseElsewhere &lost) {
        EXPECT_TRUE(lost.tookOver());
        EXPECT_EQ(lost.computer(), QSysInfo::machineHostName());
    }
    QSet<QUuid> items;
    for (const SavedItem &item : LibraryStore(libraryThroughB(), TimePoint::now).snapshot().items)
        items << item.id;
    EXPECT_EQ(items, (QSet<QUuid>{first.id, theirs}));
}

// A copy on this computer's own disk and a copy that reaches the same folder through a mount
// that passes no locks, as a copy on another computer does through a share of this folder:
// whichever starts second is refused, in either order.
TEST_F(TwoMounts, ACopyOnTheDiskAndACopyThroughAMountNeverBothRun)
{
    QDir().mkpath(libraryOnDisk());
    if (!isOnLocalFileSystem(libraryOnDisk()))
        GTEST_SKIP() << "the test folder is not on a disk of this computer";
    OtherWriter other(libraryThroughB());
    {
        const LibraryLease first(libraryOnDisk());
        EXPECT_EQ(other.run("lease"), "refused " + QSysInfo::machineHostName());
    }
    EXPECT_EQ(other.run("lease"), "held");
    try {
        LibraryLease second(libraryOnDisk());
        second.settle({}, [](const LibraryInUseElsewhere &, std::chrono::milliseconds) {});
        ADD_FAILURE() << "a copy on the disk runs beside the one through the mount";
    } catch (const LibraryInUseElsewhere &refused) {
        EXPECT_TRUE(refused.onThisComputer());
        EXPECT_FALSE(refused.mayHaveEnded());
    }
}

// A copy on this computer's own disk and a copy through a mount that passes no locks, the
// first of them started before the second.
struct FirstAndSecond {
    const char *name;
    bool firstOnTheDisk;
};

void PrintTo(const FirstAndSecond &order, std::ostream *os)
{
    *os << order.name;
}

class TwoMountsDiskAndMount : public TwoMounts, public testing::WithParamInterface<FirstAndSecond> {
protected:
    void SetUp() override
    {
        TwoMounts::SetUp();
        if (IsSkipped())
            return;
        QDir().mkpath(libraryOnDisk());
        if (!isOnLocalFileSystem(libraryOnDisk()))
            GTEST_SKIP() << "the test folder is not on a disk of this computer";
    }
    QString first() const { return GetParam().firstOnTheDisk ? libraryOnDisk() : libraryThroughB(); }
    QString second() const { return GetParam().firstOnTheDisk ? libraryThroughA() : libraryOnDisk(); }

    // The items the library file holds, read on the disk.
    QSet<QUuid> itemsOnDisk() const
    {
        QSet<QUuid> items;
        for (const SavedItem &item : LibraryStore(libraryOnDisk(), TimePoint::now).snapshot().items)
            items << item.id;
        return items;
    }
};

// The first copy keeps saving while copies start again and again through the other way in:
// each start is refused, and no start, though its lease stands in the folder for a moment,
// stops the first copy or costs it a confirmed item.
TEST_P(TwoMountsDiskAndMount, StartsWhileTheFirstKeepsSavingAreRefusedAndItLosesNothing)
{
    constexpr int kStarts = 20;
    OtherWriter other(first());
    ASSERT_EQ(other.run("lease"), "held");
    other.ask("leased-saves");
    int refused = 0;
    qsizetype itemsBefore = 0;
    for (int start = 0; start < kStarts; ++start) {
        // Each start comes once the first copy has saved again since the last one.
        ASSERT_TRUE(test::waitUntil([&] { return itemsOnDisk().size() > itemsBefore; })) << "the first copy stopped";
        itemsBefore = itemsOnDisk().size();
        try {
            LibraryLease lease(second());
            lease.settle({}, [](const LibraryInUseElsewhere &, std::chrono::milliseconds) {});
        } catch (const LibraryInUseElsewhere &) {
            ++refused;
        }
    }
    other.ask("stop");
    const QString saves = other.answer();
    other.answer();
    EXPECT_FALSE(saves.startsWith("stopped")) << "a start stopped the first copy";
    const QSet<QUuid> items = itemsOnDisk();
    int lost = 0;
    const QStringList saved = saves.split(u',', Qt::SkipEmptyParts);
    for (const QString &id : saved)
        lost += !items.contains(QUuid(id));
    RecordProperty("confirmed", int(saved.size()));
    RecordProperty("lost", lost);
    RecordProperty("refused", refused);
    EXPECT_EQ(refused, kStarts);
    EXPECT_EQ(lost, 0);
}

// The second copy's start misses the first one's lease, as when a network folder shows a
// listing of the folder from before it was made: both run. The second gives way before its
// first commit, saying where the first runs; the first goes on and keeps all it saved.
TEST_P(TwoMountsDiskAndMount, ASecondCopyWhoseStartMissedTheFirstGivesWayBeforeItWrites)
{
    OtherWriter other(first());
    ASSERT_EQ(other.run("lease 3600000"), "held");
    const QUuid before(other.run("leased-save url:before"));
    const QStringList leases =
        QDir(libraryOnDisk()).entryList({LibraryLease::filePrefix() + u'*'}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(leases.size(), 1);
    const QString lease = libraryOnDisk() + u'/' + leases.constFirst();
    const QString hidden = libraryOnDisk() + "/hidden";
    ASSERT_TRUE(QFile::rename(lease, hidden));
    std::optional<LibraryLease> secondLease;
    try {
        secondLease.emplace(second());
        secondLease->settle({}, [](const LibraryInUseElsewhere &, std::chrono::milliseconds) {});
    } catch (...) {
        QFile::rename(hidden, lease);
        throw;
    }
    ASSERT_TRUE(QFile::rename(hidden, lease));

    LibraryStore store(second(), TimePoint::now, {}, [&] { secondLease->confirm(); });
    const SavedItem mine = test::makeItem("url:mine");
    try {
        store.save(mine, test::stageMedia(store, mine), std::nullopt, std::nullopt);
        ADD_FAILURE() << "the copy that started second went on writing";
    } catch (const LibraryInUseElsewhere &first) {
        EXPECT_FALSE(first.tookOver());
        EXPECT_TRUE(first.onThisComputer());
    }
    const QUuid after(other.run("leased-save url:after"));
    EXPECT_EQ(itemsOnDisk(), (QSet<QUuid>{before, after}));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoMountsDiskAndMount,
                         testing::Values(FirstAndSecond{"the copy on the disk first", true},
                                         FirstAndSecond{"the copy through the mount first", false}),
                         [](const auto &info) { return test::caseName(info.param.name); });

// A copy on another computer reaches this computer's folder through a share and finds the
// lease of the copy here, kept by a lock it cannot see: it says so, and runs only once the
// person opens the library anyway. The copy here is told before it writes again.
TEST_F(TwoMounts, ACopyElsewhereOpensADisksLibraryOnlyWhenToldAndTheCopyThereStops)
{
    QDir().mkpath(libraryOnDisk());
    if (!isOnLocalFileSystem(libraryOnDisk()))
        GTEST_SKIP() << "the test folder is not on a disk of this computer";
    OtherWriter other(libraryOnDisk());
    EXPECT_EQ(other.run("lease"), "held");
    const QUuid before(other.run("leased-save url:before"));
    try {
        const LibraryLease refused(libraryThroughA(), {}, elsewhere(QStringLiteral("another computer"), {}));
        ADD_FAILURE() << "a copy elsewhere runs beside the one on the disk unasked";
    } catch (const LibraryInUseElsewhere &refused) {
        EXPECT_TRUE(refused.mayHaveEnded());
        EXPECT_FALSE(refused.onThisComputer());
    }
    const LibraryLease lease(libraryThroughA(), {}, elsewhere(QStringLiteral("another computer"), {}),
                             LibraryLease::Unproven::TakesOver);
    EXPECT_THROW(other.run("leased-save url:after"), std::runtime_error) << "the copy on the disk went on writing";
    QSet<QUuid> items;
    for (const SavedItem &item : LibraryStore(libraryThroughA(), TimePoint::now).snapshot().items)
        items << item.id;
    EXPECT_EQ(items, QSet<QUuid>{before});
}

// Another program removes the lease on the folder itself: the copy that keeps it through the
// mount makes it again at its next renewal, where the mount would refuse to put a new file in
// place of one still open, and a copy that starts through the other mount is still refused.
TEST_F(TwoMounts, ALeaseRemovedOnTheFolderIsMadeAgainThroughTheMount)
{
    QDir().mkpath(libraryThroughA());
    LibraryLease lease(libraryThroughA(), {.renewEvery = 10ms, .renewedWithin = 1h});
    const auto leases = [this] {
        return QDir(libraryOnDisk()).entryList({LibraryLease::filePrefix() + u'*'}, QDir::Files | QDir::Hidden);
    };
    ASSERT_EQ(leases().size(), 1);
    ASSERT_TRUE(QFile::remove(libraryOnDisk() + u'/' + leases().constFirst()));
    EXPECT_TRUE(test::waitUntil([&] { return leases().size() == 1; })) << "the lease is not made again";
    EXPECT_NO_THROW(lease.confirm());
    OtherWriter other(libraryThroughB());
    EXPECT_EQ(other.run("lease"), "refused " + QSysInfo::machineHostName());
}

} // namespace
} // namespace stashwick
