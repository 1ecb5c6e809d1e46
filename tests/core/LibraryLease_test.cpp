// Which copies the lease lets run on one library folder: copies whose locks reach each other
// take turns and both run; a copy that finds another's lease unlocked, from a copy that still
// runs (its process on this computer, or renewals from another computer), is refused with
// that computer's name; a lease whose copy has ended is removed.
#include "core/LibraryLease.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace stashwick {
namespace {

using namespace std::chrono_literals;

QStringList leases(const QString &folder)
{
    return QDir(folder).entryList({LibraryLease::filePrefix() + u'*'}, QDir::Files | QDir::Hidden);
}

QString bootOfThisComputer()
{
    return QString::fromLatin1(test::readAll("/proc/sys/kernel/random/boot_id").trimmed());
}

qint64 startOfThisProcess()
{
    const QByteArray stat = test::readAll("/proc/self/stat");
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19).toLongLong();
}

QByteArray leaseText(const QString &computer, const QString &boot, qint64 process, qint64 started, int renewals)
{
    return QJsonDocument(QJsonObject{{"computer", computer},
                                     {"boot", boot},
                                     {"process", process},
                                     {"started", started},
                                     {"renewals", renewals}})
        .toJson(QJsonDocument::Compact);
}

TEST(LibraryLease, CopiesWhoseLocksReachEachOtherBothRunAndLeaveNoLease)
{
    test::TempDir dir;
    {
        const LibraryLease first(dir.path());
        const LibraryLease second(dir.path());
        EXPECT_EQ(leases(dir.path()).size(), 2);
    }
    EXPECT_EQ(leases(dir.path()), QStringList());
}

TEST(LibraryLease, ItsLeaseNamesThisComputerAndIsRenewedWhileItRuns)
{
    test::TempDir dir;
    const LibraryLease lease(dir.path(), {.renewEvery = 1ms, .renewedWithin = 1s});
    ASSERT_EQ(leases(dir.path()).size(), 1);
    const QString path = dir.filePath(leases(dir.path()).constFirst());
    const QByteArray first = test::readAll(path);
    EXPECT_EQ(QJsonDocument::fromJson(first).object().value("computer").toString(), QSysInfo::machineHostName());
    EXPECT_TRUE(test::waitUntil([&] { return test::readAll(path) != first; }));
}

// A lease that no lock holds: its copy has ended, or this copy's locks do not reach it.
struct UnlockedLease {
    const char *name;
    std::function<QByteArray(int renewal)> text;
    bool renewed;
    // The computer named in the refusal; none when the copy runs.
    std::optional<QString> refusedFor;
};

void PrintTo(const UnlockedLease &lease, std::ostream *os)
{
    *os << lease.name;
}

// Beyond any process number the kernel hands out.
constexpr qint64 kNoProcess = qint64(1) << 30;

const UnlockedLease kUnlockedLeases[] = {
    {"a process on this computer that still runs",
     [](int) {
         return leaseText(QSysInfo::machineHostName(), bootOfThisComputer(), ::getpid(), startOfThisProcess(), 0);
     },
     false, QSysInfo::machineHostName()},
    {"a process on this computer that has ended",
     [](int) { return leaseText(QSysInfo::machineHostName(), bootOfThisComputer(), kNoProcess, 1, 0); }, false,
     std::nullopt},
    {"this process number, started at another time",
     [](int) {
         return leaseText(QSysInfo::machineHostName(), bootOfThisComputer(), ::getpid(), startOfThisProcess() + 1, 0);
     },
     false, std::nullopt},
    {"another computer that renews it",
     [](int renewal) { return leaseText("desk", "another-boot", ::getpid(), startOfThisProcess(), renewal); }, true,
     QString("desk")},
    {"another computer that no longer renews it",
     [](int) { return leaseText("desk", "another-boot", ::getpid(), startOfThisProcess(), 0); }, false, std::nullopt},
};

class LibraryLeaseFinding : public testing::TestWithParam<UnlockedLease> {};

TEST_P(LibraryLeaseFinding, RefusesOnlyForACopyThatStillRuns)
{
    test::TempDir dir;
    const QString path = dir.write(LibraryLease::filePrefix() + "other", GetParam().text(0));
    std::atomic<bool> found = false;
    std::thread renewing;
    if (GetParam().renewed) {
        renewing = std::thread([&] {
            for (int renewal = 1; !found; ++renewal) {
                dir.write(LibraryLease::filePrefix() + "other", GetParam().text(renewal));
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    // Long enough for a renewal to be seen; an unrenewed lease is given up after it.
    const LibraryLease::Timing timing{.renewEvery = 4ms, .renewedWithin = GetParam().renewed ? 60s : 200ms};
    std::optional<QString> refusedFor;
    try {
        const LibraryLease lease(dir.path(), timing);
        EXPECT_EQ(leases(dir.path()).size(), 1) << "the ended copy's lease is removed";
    } catch (const LibraryInUseElsewhere &error) {
        refusedFor = error.computer();
    }
    found = true;
    if (renewing.joinable())
        renewing.join();
    EXPECT_EQ(refusedFor, GetParam().refusedFor);
    if (refusedFor) {
        EXPECT_EQ(leases(dir.path()), QStringList{LibraryLease::filePrefix() + "other"});
    }
}

INSTANTIATE_TEST_SUITE_P(Leases, LibraryLeaseFinding, testing::ValuesIn(kUnlockedLeases),
                         [](const auto &info) { return test::caseName(info.param.name); });

} // namespace
} // namespace stashwick
