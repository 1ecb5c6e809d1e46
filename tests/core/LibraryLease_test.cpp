// Which copies the lease lets run on one library folder. On a local file system the library
// lock serves alone: no lease is kept and no other lease is looked at. Elsewhere copies whose
// locks reach each other take turns and both run; a copy that finds another's lease unlocked
// is refused where that copy still runs (its process, in this boot and process namespace of
// this computer, or its renewals otherwise), and the lease of an ended copy is removed. A
// holder stops writing once another copy took its lease away.
#include "core/LibraryLease.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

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
    return {.locksReachEveryCopy = [](const QString &) { return false; }, .lock = ::flock, .self = here()};
}

QByteArray leaseText(const LibraryLease::Holder &holder, int renewals)
{
    QByteArray text = QJsonDocument(QJsonObject{{"id", "other"},
                                                {"computer", holder.computer},
                                                {"machine", holder.machine},
                                                {"boot", holder.boot},
                                                {"processes", holder.processes},
                                                {"process", holder.process},
                                                {"started", holder.started},
                                                {"renewals", renewals}})
                          .toJson(QJsonDocument::Compact);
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

TEST(LibraryLease, OnALocalFileSystemNoLeaseIsKeptAndNoOtherLooksAt)
{
    test::TempDir dir;
    LibraryLease::Holder desk = here();
    desk.computer = "desk";
    desk.machine = "another machine";
    const QString stale = dir.write(LibraryLease::filePrefix() + "other", leaseText(desk, 0));
    LibraryLease::Surroundings local = shared();
    local.locksReachEveryCopy = [](const QString &) { return true; };
    // A wait would be as long as the test may run.
    LibraryLease lease(dir.path(), {.renewEvery = 1ms, .renewedWithin = 1h}, local);
    bool waited = false;
    lease.settle({}, [&](const QString &, std::chrono::milliseconds) { waited = true; });
    lease.confirm();
    EXPECT_FALSE(waited);
    EXPECT_FALSE(lease.isKept());
    EXPECT_EQ(leases(dir.path()), QStringList{LibraryLease::filePrefix() + "other"});
    EXPECT_EQ(test::readAll(stale), leaseText(desk, 0)) << "nothing is written there";
}

TEST(LibraryLease, TellsLocalFileSystemsFromOthers)
{
    EXPECT_TRUE(LibraryLease::isOnLocalFileSystem("/dev/shm")) << "tmpfs";
    EXPECT_FALSE(LibraryLease::isOnLocalFileSystem("/proc"));
    EXPECT_FALSE(LibraryLease::isOnLocalFileSystem("/no/such/folder"));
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
    try {
        LibraryLease lease(dir.path(), timing, shared());
        const CancellationToken wait;
        lease.settle(wait, [&](const QString &computer, std::chrono::milliseconds) {
            waitedFor = computer;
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
    if (refusedFor) {
        EXPECT_EQ(leases(dir.path()), QStringList{LibraryLease::filePrefix() + "other"});
    }
}

INSTANTIATE_TEST_SUITE_P(Leases, LibraryLeaseFinding, testing::ValuesIn(kUnlockedLeases),
                         [](const auto &info) { return test::caseName(info.param.name); });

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
            lease.settle(wait, [&](const QString &, std::chrono::milliseconds) {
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
    lease.settle({}, [&](const QString &, std::chrono::milliseconds longest) {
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
    EXPECT_THROW(lease.settle(quitting, [&](const QString &, std::chrono::milliseconds) { quitting.cancel(); }),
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
        lease.settle({}, [&](const QString &, std::chrono::milliseconds) { ++waits; });
        EXPECT_EQ(leases(dir.path()).size(), 1);
    }
    EXPECT_EQ(waits, 1);

    const LibraryLease::Holder desk = changed([](auto &h) { h.machine = "desk machine"; });
    for (const char *name : {"a", "b"})
        dir.write(LibraryLease::filePrefix() + name, leaseText(changed([](auto &h) { h.machine = "x"; }), 0));
    const Renewing renewing(dir.write(LibraryLease::filePrefix() + "c", leaseText(desk, 0)), desk);
    LibraryLease lease(dir.path(), {.renewEvery = 4ms, .renewedWithin = 1h}, shared());
    EXPECT_THROW(lease.settle({}, [](const QString &, std::chrono::milliseconds) {}), LibraryInUseElsewhere);
}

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
    EXPECT_FALSE(QFile::exists(own)) << "nothing made in the other copy's way";
}

TEST(LibraryLease, ItsRenewalMakesARemovedLeaseAgain)
{
    test::TempDir dir;
    const LibraryLease lease(dir.path(), {.renewEvery = 1ms, .renewedWithin = 1h}, shared());
    const QString own = dir.filePath(leases(dir.path()).constFirst());
    QFile::remove(own);
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(own); }));
}

} // namespace
} // namespace stashwick
