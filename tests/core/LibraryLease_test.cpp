// Which copies the lease lets run on one library folder. Copies whose locks reach each other
// take turns and both run; a copy that finds another's lease unlocked is refused where that
// copy still runs (its process, in this boot and process namespace of this computer, or its
// renewals otherwise), asks the person where that cannot be shown (a lease kept by a lock
// alone), and the lease of an ended copy is removed. A holder stops writing once another copy
// took its lease away.
#include "core/LibraryLease.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace stashwick {
namespace {

using namespace std::chrono_literals;

QStringList leases(const QString &folder)
{
    return QDir(folder).entryList({LibraryLease::filePrefix() + u'*'}, QDir::Files | QDir::Hidden);
}

// This copy as the tests' leases see it: its own process, on a computer with a known id.
LibraryLease::Holder here()
{
    LibraryLease::Holder self = LibraryLease::Holder::thisCopy();
    self.computer = QStringLiteral("here");
    self.machine = QStringLiteral("machine-here");
    return self;
}

// A folder whose locks may not reach every copy: a lease is kept there.
LibraryLease::Surroundings shared()
{
    return {.onLocalFileSystem = [](const QString &) { return false; }, .self = here()};
}

QByteArray leaseText(const LibraryLease::Holder &holder, int renewals, const QJsonObject &more = {})
{
    QJsonObject lease{{"id", "other"},
                      {"computer", holder.computer},
                      {"machine", holder.machine},
                      {"boot", holder.boot},
                      {"processes", holder.processes},
                      {"process", holder.process},
                      {"started", holder.started},
                      {"renewed", holder.renewed},
                      {"renewals", renewals}};
    for (auto field = more.begin(); field != more.end(); ++field)
        lease.insert(field.key(), field.value());
    QByteArray text = QJsonDocument(lease).toJson(QJsonDocument::Compact);
    // Renewed as the program renews its own: the same length written in place.
    return text.append(512 - text.size(), ' ');
}

void renewInPlace(const QString &path, const QByteArray &text)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.constData(), std::size_t(text.size()), 0), text.size());
    ::close(fd);
}

// Beyond any process number the kernel hands out.
constexpr qint64 kNoProcess = qint64(1) << 30;

// Renews another copy's lease in place, as fast as it goes, until dropped.
class Renewing {
public:
    Renewing(QString path, LibraryLease::Holder holder)
        : m_thread([this, path = std::move(path), holder = std::move(holder)] {
              for (int renewal = 1; !m_stop; ++renewal) {
                  renewInPlace(path, leaseText(holder, renewal));
                  giveUpWhenDue(renewal);
                  std::this_thread::sleep_for(1ms);
              }
          })
    {
    }
    ~Renewing()
    {
        m_stop = true;
        m_thread.join();
    }

    // A wait for this lease's renewal that began now and lets this many renewals pass unseen
    // would see none however long it lasted: `wait` is cancelled then, rather than waiting out
    // the whole window of renewal, which may be an hour.
    void giveUpAfter(int renewals, CancellationToken wait)
    {
        const std::lock_guard lock(m_mutex);
        m_giveUpAt = m_renewals + renewals;
        m_wait = std::move(wait);
    }

private:
    void giveUpWhenDue(int renewal)
    {
        const std::lock_guard lock(m_mutex);
        m_renewals = renewal;
        if (m_giveUpAt && renewal >= *m_giveUpAt)
            m_wait.cancel();
    }

    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    int m_renewals = 0;
    std::optional<int> m_giveUpAt;
    CancellationToken m_wait;
    std::thread m_thread;
};

// On this computer's own disk the lease is there for a copy that reaches the folder through a
// share to find, written once and kept by its lock: it says that it is not renewed.
TEST(LibraryLease, OnALocalFileSystemTheLeaseSaysItIsKeptByItsLock)
{
    test::TempDir dir;
    LibraryLease::Surroundings local = shared();
    local.onLocalFileSystem = [](const QString &) { return true; };
    const LibraryLease lease(dir.path(), {.renewEvery = 1ms, .renewedWithin = 1h}, local);
    ASSERT_EQ(leases(dir.path()).size(), 1);
    const QJsonObject record =
        QJsonDocument::fromJson(test::readAll(dir.filePath(leases(dir.path()).constFirst())).trimmed()).object();
    EXPECT_EQ(record.value("renewed"), QJsonValue(false));
    EXPECT_EQ(record.value("computer").toString(), "here");
}

TEST(LibraryLease, CopiesWhoseLocksReachEachOtherBothRunAndLeaveNoLease)
{
    test::TempDir dir;
    {
        const LibraryLease first(dir.path(), {}, shared());
        const LibraryLease second(dir.path(), {}, shared());
        EXPECT_EQ(leases(dir.path()).size(), 2);
    }
    EXPECT_EQ(leases(dir.path()), QStringList());
}

TEST(LibraryLease, ItsLeaseNamesThisComputerAndIsRenewedInPlaceWhileItRuns)
{
    test::TempDir dir;
    const LibraryLease lease(dir.path(), {.renewEvery = 1ms, .renewedWithin = 1s}, shared());
    ASSERT_EQ(leases(dir.path()).size(), 1);
    const QString path = dir.filePath(leases(dir.path()).constFirst());
    const QByteArray first = test::readAll(path);
    const QJsonObject record = QJsonDocument::fromJson(first.trimmed()).object();
    EXPECT_EQ(record.value("computer").toString(), "here");
    EXPECT_EQ(record.value("machine").toString(), "machine-here");
    QByteArray renewed;
    EXPECT_TRUE(test::waitUntil([&] {
        renewed = test::readAll(path);
        return renewed != first;
    }));
    EXPECT_EQ(renewed.size(), first.size()) << "a renewal never leaves the file shorter";
}

// A lease that no lock holds: its copy has ended, or this copy's locks do not reach it.
struct UnlockedLease {
    const char *name;
    std::function<LibraryLease::Holder()> holder;
    bool renewed;
    // Whether its copy counts as running: this copy is then refused, naming its computer.
    bool runs;
    // Whether it is judged without waiting for a renewal.
    bool judgedAtOnce;
};

void PrintTo(const UnlockedLease &lease, std::ostream *os)
{
    *os << lease.name;
}

LibraryLease::Holder changed(const std::function<void(LibraryLease::Holder &)> &change)
{
    LibraryLease::Holder holder = here();
    holder.computer = "desk";
    change(holder);
    return holder;
}

const UnlockedLease kUnlockedLeases[] = {
    {"a process of this boot that still runs", [] { return changed([](auto &) {}); }, false, true, true},
    {"a process of this boot that has ended", [] { return changed([](auto &h) { h.process = kNoProcess; }); }, false,
     false, true},
    {"this process number, started at another time", [] { return changed([](auto &h) { h.started += 1; }); }, false,
     false, true},
    {"an earlier boot of this computer", [] { return changed([](auto &h) { h.boot = "earlier boot"; }); }, false, false,
     true},
    {"another process namespace that renews it", [] { return changed([](auto &h) { h.processes = "pid:[1]"; }); }, true,
     true, false},
    {"another process namespace that no longer renews it",
     [] { return changed([](auto &h) { h.processes = "pid:[1]"; }); }, false, false, false},
    {"another computer that renews it", [] { return changed([](auto &h) { h.machine = "desk machine"; }); }, true, true,
     false},
    {"another computer that no longer renews it", [] { return changed([](auto &h) { h.machine = "desk machine"; }); },
     false, false, false},
    {"an earlier version's lease that is renewed", [] { return changed([](auto &h) { h.machine.clear(); }); }, true,
     true, false},
};

class LibraryLeaseFinding : public testing::TestWithParam<UnlockedLease> {};

TEST_P(LibraryLeaseFinding, RefusesOnlyForACopyThatStillRuns)
{
    test::TempDir dir;
    const QString path = dir.write(LibraryLease::filePrefix() + "other", leaseText(GetParam().holder(), 0));
    std::optional<Renewing> renewing;
    if (GetParam().renewed)
        renewing.emplace(path, GetParam().holder());
    // Long enough for a renewal to be seen; an unrenewed lease is given up after it. A wait
    // that sees no renewal, or for a lease that is to be judged at once, is given up instead of
    // lasting the whole window.
    const bool long_ = GetParam().renewed || GetParam().judgedAtOnce;
    const LibraryLease::Timing timing{.renewEvery = 4ms, .renewedWithin = long_ ? 1h : 200ms};
    std::optional<QString> refusedFor;
    std::optional<QString> waitedFor;
    bool waitedHere = false;
    try {
        LibraryLease lease(dir.path(), timing, shared());
        const CancellationToken wait;
        lease.settle(wait, [&](const LibraryInUseElsewhere &other, std::chrono::milliseconds) {
            waitedFor = other.computer();
            waitedHere = other.onThisComputer();
            if (renewing)
                renewing->giveUpAfter(1000, wait);
            else if (GetParam().judgedAtOnce)
                wait.cancel();
        });
        EXPECT_EQ(leases(dir.path()).size(), 1) << "the ended copy's lease is removed";
    } catch (const LibraryInUseElsewhere &error) {
        refusedFor = error.computer();
    } catch (const CancelledError &) {
        ADD_FAILURE() << "the wait was given up";
    }
    renewing.reset();
    EXPECT_EQ(refusedFor, GetParam().runs ? std::optional<QString>("desk") : std::nullopt);
    EXPECT_EQ(waitedFor, GetParam().judgedAtOnce ? std::nullopt : std::optional<QString>("desk"));
    // The wait says where the other copy runs: in another container here, or elsewhere.
    EXPECT_EQ(waitedHere, waitedFor && GetParam().holder().machine == here().machine);
    if (refusedFor) {
        EXPECT_EQ(leases(dir.path()), QStringList{LibraryLease::filePrefix() + "other"});
    }
}

INSTANTIATE_TEST_SUITE_P(Leases, LibraryLeaseFinding, testing::ValuesIn(kUnlockedLeases),
                         [](const auto &info) { return test::caseName(info.param.name); });

// A lease kept by its lock alone, which no lock holds where this copy looks: its copy has
// ended where this copy would have seen the lock (this computer's own file system), and
// otherwise cannot be shown to have ended. This copy then does not run unless the person opens
// the library anyway, and says so at once: no renewal will come to wait for.
struct LeaseKeptByALock {
    const char *name;
    std::function<LibraryLease::Holder()> holder;
    // Whether this copy reaches the folder on this computer's own file system.
    bool local;
    enum { Runs, Ended, Unproven } verdict;
    bool onThisComputer;
};

void PrintTo(const LeaseKeptByALock &lease, std::ostream *os)
{
    *os << lease.name;
}

LibraryLease::Holder keptByALock(const std::function<void(LibraryLease::Holder &)> &change)
{
    return changed([&change](LibraryLease::Holder &holder) {
        holder.renewed = false;
        change(holder);
    });
}

const LeaseKeptByALock kLeasesKeptByALock[] = {
    {"a process here that runs, seen through a mount", [] { return keptByALock([](auto &) {}); }, false,
     LeaseKeptByALock::Runs, true},
    {"a process here that ended, seen through a mount",
     [] { return keptByALock([](auto &h) { h.process = kNoProcess; }); }, false, LeaseKeptByALock::Ended, true},
    {"an earlier boot of this computer", [] { return keptByALock([](auto &h) { h.boot = "earlier boot"; }); }, true,
     LeaseKeptByALock::Ended, true},
    {"another container here, seen on the same disk",
     [] { return keptByALock([](auto &h) { h.processes = "pid:[1]"; }); }, true, LeaseKeptByALock::Ended, true},
    {"another container here, seen through a mount",
     [] { return keptByALock([](auto &h) { h.processes = "pid:[1]"; }); }, false, LeaseKeptByALock::Unproven, true},
    {"another computer, seen on this one's disk",
     [] { return keptByALock([](auto &h) { h.machine = "desk machine"; }); }, true, LeaseKeptByALock::Unproven, false},
    {"another computer, seen through a mount", [] { return keptByALock([](auto &h) { h.machine = "desk machine"; }); },
     false, LeaseKeptByALock::Unproven, false},
};

class LibraryLeaseKeptByALock : public testing::TestWithParam<LeaseKeptByALock> {};

TEST_P(LibraryLeaseKeptByALock, IsJudgedAtOnceAndOpenedOverOnlyWhenThePersonSays)
{
    const LeaseKeptByALock &c = GetParam();
    for (const LibraryLease::Unproven unproven : {LibraryLease::Unproven::Refuses, LibraryLease::Unproven::TakesOver}) {
        SCOPED_TRACE(int(unproven));
        test::TempDir dir;
        dir.write(LibraryLease::filePrefix() + "other", leaseText(c.holder(), 0));
        LibraryLease::Surroundings surroundings = shared();
        surroundings.onLocalFileSystem = [&c](const QString &) { return c.local; };
        std::optional<LibraryInUseElsewhere> refused;
        bool waited = false;
        try {
            // A wait would be as long as the test may run.
            LibraryLease lease(dir.path(), {.renewEvery = 4ms, .renewedWithin = 1h}, surroundings, unproven);
            lease.settle({}, [&](const LibraryInUseElsewhere &, std::chrono::milliseconds) { waited = true; });
            EXPECT_EQ(leases(dir.path()).size(), 1) << "the other copy's lease is gone";
        } catch (const LibraryInUseElsewhere &error) {
            refused = error;
        }
        EXPECT_FALSE(waited);
        const bool runs = c.verdict == LeaseKeptByALock::Runs ||
                          (c.verdict == LeaseKeptByALock::Unproven && unproven == LibraryLease::Unproven::Refuses);
        ASSERT_EQ(refused.has_value(), runs);
        if (refused) {
            EXPECT_EQ(refused->mayHaveEnded(), c.verdict == LeaseKeptByALock::Unproven);
            EXPECT_EQ(refused->onThisComputer(), c.onThisComputer);
            EXPECT_EQ(refused->computer(), "desk");
            EXPECT_EQ(leases(dir.path()), QStringList{LibraryLease::filePrefix() + "other"});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Leases, LibraryLeaseKeptByALock, testing::ValuesIn(kLeasesKeptByALock),
                         [](const auto &info) { return test::caseName(info.param.name); });

// A copy on a cloned computer, or in a container, that kept this computer's name: the name
// would tell the person that the library is open on their own computer, so it is not given.
TEST(LibraryLease, AnotherComputerWithThisOnesNameIsNotNamed)
{
    test::TempDir dir;
    const LibraryLease::Holder clone = keptByALock([](auto &h) {
        h.computer = "here";
        h.machine = "clone";
    });
    dir.write(LibraryLease::filePrefix() + "other", leaseText(clone, 0));
    try {
        const LibraryLease lease(dir.path(), {}, shared());
        ADD_FAILURE() << "a copy runs beside the clone's";
    } catch (const LibraryInUseElsewhere &refused) {
        EXPECT_EQ(refused.computer(), "");
        EXPECT_FALSE(refused.onThisComputer());
    }
}

// Only a lock that another copy holds tells that its locks reach this one; a lock that fails
// otherwise (a network folder without its lock service) tells nothing, and the lease is
// judged by its renewals.
TEST(LibraryLease, OnlyAHeldLockMeansACopyWithinReach)
{
    struct Case {
        int error;
        bool refused;
    };
    for (const Case c : {Case{EWOULDBLOCK, false}, Case{ENOLCK, true}, Case{EBADF, true}}) {
        SCOPED_TRACE(c.error);
        test::TempDir dir;
        const LibraryLease::Holder desk = changed([](auto &h) { h.machine = "desk machine"; });
        const QString path = dir.write(LibraryLease::filePrefix() + "other", leaseText(desk, 0));
        Renewing renewing(path, desk);
        LibraryLease::Surroundings surroundings = shared();
        // The lease's own lock is taken with the real call; only the look at others fails.
        surroundings.lock = [&c](int, int) {
            errno = c.error;
            return -1;
        };
        bool refused = false;
        bool waited = false;
        try {
            LibraryLease lease(dir.path(), {.renewEvery = 4ms, .renewedWithin = 1h}, surroundings);
            const CancellationToken wait;
            lease.settle(wait, [&](const LibraryInUseElsewhere &, std::chrono::milliseconds) {
                waited = true;
                renewing.giveUpAfter(1000, wait);
            });
        } catch (const LibraryInUseElsewhere &) {
            refused = true;
        } catch (const CancelledError &) {
            ADD_FAILURE() << "the wait saw none of a thousand renewals";
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(waited, c.refused) << "a copy within reach is judged at once";
    }
}

// A copy that refused to run beside this one removes its lease as this one reads it: gone
// is ended, however long the wait would have been.
TEST(LibraryLease, ALeaseThatGoesWhileItIsWatchedEndsTheWait)
{
    test::TempDir dir;
    const QString path =
        dir.write(LibraryLease::filePrefix() + "other", leaseText(changed([](auto &h) { h.machine = "m"; }), 0));
    LibraryLease lease(dir.path(), {.renewEvery = 4ms, .renewedWithin = 1h}, shared());
    lease.settle({}, [&](const LibraryInUseElsewhere &, std::chrono::milliseconds longest) {
        EXPECT_EQ(longest, 1h);
        QFile::remove(path);
    });
    EXPECT_EQ(leases(dir.path()).size(), 1);
}

TEST(LibraryLease, AWaitEndsWhenCancelled)
{
    test::TempDir dir;
    dir.write(LibraryLease::filePrefix() + "other", leaseText(changed([](auto &h) { h.machine = "m"; }), 0));
    LibraryLease lease(dir.path(), {.renewEvery = 4ms, .renewedWithin = 1h}, shared());
    const CancellationToken quitting;
    EXPECT_THROW(
        lease.settle(quitting, [&](const LibraryInUseElsewhere &, std::chrono::milliseconds) { quitting.cancel(); }),
        CancelledError);
}

// Several leases that must show their copies run are watched together: one renewed lease
// among stale ones refuses, and stale ones alone all go after one wait.
TEST(LibraryLease, SeveralLeasesAreWatchedAtOnce)
{
    test::TempDir dir;
    for (const char *name : {"a", "b", "c"})
        dir.write(LibraryLease::filePrefix() + name,
                  leaseText(changed([name](auto &h) { h.machine = QString("machine ") + name; }), 0));
    int waits = 0;
    {
        LibraryLease lease(dir.path(), {.renewEvery = 4ms, .renewedWithin = 200ms}, shared());
        lease.settle({}, [&](const LibraryInUseElsewhere &, std::chrono::milliseconds) { ++waits; });
        EXPECT_EQ(leases(dir.path()).size(), 1);
    }
    EXPECT_EQ(waits, 1);

    const LibraryLease::Holder desk = changed([](auto &h) { h.machine = "desk machine"; });
    for (const char *name : {"a", "b"})
        dir.write(LibraryLease::filePrefix() + name, leaseText(changed([](auto &h) { h.machine = "x"; }), 0));
    const Renewing renewing(dir.write(LibraryLease::filePrefix() + "c", leaseText(desk, 0)), desk);
    LibraryLease lease(dir.path(), {.renewEvery = 4ms, .renewedWithin = 1h}, shared());
    EXPECT_THROW(lease.settle({}, [](const LibraryInUseElsewhere &, std::chrono::milliseconds) {}),
                 LibraryInUseElsewhere);
}

// Another copy's lease beside this one's, where this copy's locks do not reach that copy: it
// started before this one or after it (by its computer's clock), has judged the other leases
// and runs or is still starting, and its process runs or has ended.
struct LeaseBeside {
    const char *name;
    std::chrono::minutes startedAfter;
    bool admitted;
    bool ended;
    // Whether this copy, already running, gives way to it before its next commit.
    bool holderGivesWay;
    // Whether a copy that starts now, beside it, is refused.
    bool startRefused;
};

void PrintTo(const LeaseBeside &lease, std::ostream *os)
{
    *os << lease.name;
}

const LeaseBeside kLeasesBeside[] = {
    {"one that started earlier and runs", -1min, true, false, true, true},
    {"one that started earlier and is still starting", -1min, false, false, false, true},
    {"one that started earlier and has ended", -1min, true, true, false, false},
    {"one that started later and runs", 1min, true, false, false, true},
    // Two starts at once: the later one gives way to the earlier.
    {"one that started later and is still starting", 1min, false, false, false, false},
};

QByteArray leaseBeside(const LeaseBeside &lease)
{
    const qint64 since = QDateTime::currentMSecsSinceEpoch() +
                         std::chrono::duration_cast<std::chrono::milliseconds>(lease.startedAfter).count();
    return leaseText(changed([&](auto &h) {
                         if (lease.ended)
                             h.process = kNoProcess;
                     }),
                     0, {{"since", since}, {"admitted", lease.admitted}});
}

class LibraryLeaseBeside : public testing::TestWithParam<LeaseBeside> {};

// A copy whose start missed this one's lease (a network folder that listed the folder as it
// was) runs beside it: of the two, the one that started first goes on. A copy that is still
// starting stops no one that runs, for it may yet refuse.
TEST_P(LibraryLeaseBeside, TheRunningCopyGivesWayOnlyToOneThatStartedFirstAndRuns)
{
    test::TempDir dir;
    LibraryLease lease(dir.path(), {.renewEvery = 1h, .renewedWithin = 1h}, shared());
    dir.write(LibraryLease::filePrefix() + "other", leaseBeside(GetParam()));
    for (int twice = 0; twice < 2; ++twice) {
        try {
            lease.confirm();
            EXPECT_FALSE(GetParam().holderGivesWay) << "it goes on writing";
        } catch (const LibraryInUseElsewhere &first) {
            EXPECT_TRUE(GetParam().holderGivesWay) << "it stops";
            EXPECT_EQ(first.computer(), "desk");
            EXPECT_FALSE(first.tookOver()) << "the other copy was there first";
        }
    }
    const QStringList left = leases(dir.path());
    EXPECT_EQ(left.size(), GetParam().holderGivesWay ? 1 : 2) << "a copy that gives way leaves no lease";
}

TEST_P(LibraryLeaseBeside, AStartBesideItIsRefusedUnlessItStartedLaterAndIsStillStarting)
{
    test::TempDir dir;
    dir.write(LibraryLease::filePrefix() + "other", leaseBeside(GetParam()));
    try {
        LibraryLease lease(dir.path(), {.renewEvery = 1h, .renewedWithin = 1h}, shared());
        EXPECT_FALSE(GetParam().startRefused) << "it runs";
    } catch (const LibraryInUseElsewhere &) {
        EXPECT_TRUE(GetParam().startRefused) << "it is refused";
    }
}

INSTANTIATE_TEST_SUITE_P(Leases, LibraryLeaseBeside, testing::ValuesIn(kLeasesBeside),
                         [](const auto &info) { return test::caseName(info.param.name); });

// The holder's lease removed by another program: made again while no other copy holds one,
// else this copy has lost the library to that copy and says so from then on.
TEST(LibraryLease, ARemovedLeaseIsMadeAgainUnlessAnotherCopyTookOver)
{
    test::TempDir dir;
    LibraryLease lease(dir.path(), {.renewEvery = 1h, .renewedWithin = 1h}, shared());
    // A copy whose locks reach this one's holds a lease too: it took nothing.
    const LibraryLease beside(dir.path(), {.renewEvery = 1h, .renewedWithin = 1h}, shared());
    const QStringList both = leases(dir.path());
    for (const QString &name : both)
        QFile::remove(dir.filePath(name));
    EXPECT_NO_THROW(lease.confirm());
    ASSERT_EQ(leases(dir.path()).size(), 1) << "the lease is made again";
    const QString own = dir.filePath(leases(dir.path()).constFirst());

    QFile::remove(own);
    dir.write(LibraryLease::filePrefix() + "other", leaseText(changed([](auto &h) { h.machine = "m"; }), 0));
    for (int twice = 0; twice < 2; ++twice) {
        try {
            lease.confirm();
            ADD_FAILURE() << "a copy that lost its lease goes on";
        } catch (const LibraryInUseElsewhere &lost) {
            EXPECT_EQ(lost.computer(), "desk");
            EXPECT_TRUE(lost.tookOver());
        }
    }
    EXPECT_EQ(leases(dir.path()), QStringList{LibraryLease::filePrefix() + "other"})
        << "nothing made in the other copy's way";
}

// A lease that cannot be made again (here: its folder is gone for a while) is no lease: no
// commit is let through until it is there again.
TEST(LibraryLease, ALeaseThatCannotBeMadeAgainKeepsCommitsOut)
{
    test::TempDir dir;
    const QString folder = dir.filePath("library");
    QDir().mkpath(folder);
    LibraryLease lease(folder, {.renewEvery = 1h, .renewedWithin = 1h}, shared());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_THROW(lease.confirm(), std::system_error);
    QDir().mkpath(folder);
    EXPECT_NO_THROW(lease.confirm());
    EXPECT_EQ(leases(folder).size(), 1);
}

TEST(LibraryLease, ItsRenewalMakesARemovedLeaseAgain)
{
    test::TempDir dir;
    const LibraryLease lease(dir.path(), {.renewEvery = 1ms, .renewedWithin = 1h}, shared());
    QFile::remove(dir.filePath(leases(dir.path()).constFirst()));
    EXPECT_TRUE(test::waitUntil([&] { return leases(dir.path()).size() == 1; }));
}

} // namespace
} // namespace stashwick
