#include "platform/FileLock.h"
#include "tests/support/LockWaiters.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>

namespace stashwick {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// A lock file that this test holds through one open file and waits for through another, as
// another copy of the program and this one would.
class FileLockTest : public testing::Test {
protected:
    FileDescriptor open() const
    {
        return FileDescriptor(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    }

    FileDescriptor held() const
    {
        FileDescriptor file = open();
        EXPECT_TRUE(lockFile(file, LOCK_EX | LOCK_NB));
        return file;
    }

    bool isFree() const
    {
        const FileDescriptor file = open();
        return lockFile(file, LOCK_EX | LOCK_NB);
    }

    // How many of this process's descriptors lead to the lock file: a wait's thread has one of
    // its own until it ends, with the lock or without.
    int openings() const
    {
        struct stat lock;
        if (::stat(QFile::encodeName(path).constData(), &lock) != 0)
            return 0;
        int count = 0;
        for (const QFileInfo &entry : QDir(QStringLiteral("/proc/self/fd"))
                                          .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat target;
            if (::stat(QFile::encodeName(entry.filePath()).constData(), &target) == 0 && target.st_dev == lock.st_dev &&
                target.st_ino == lock.st_ino)
                ++count;
        }
        return count;
    }

    test::TempDir dir;
    const QString path = dir.filePath("lock");
};

TEST_F(FileLockTest, AFreeLockIsTakenWithoutWaiting)
{
    const FileDescriptor file = open();
    int waits = 0;
    EXPECT_EQ(lockExclusively(file, {.timeLimit = 0ms, .whileWaiting = [&] { ++waits; }}), LockWait::Locked);
    EXPECT_EQ(waits, 0);
    EXPECT_FALSE(isFree());
}

// The wait shows in the kernel's list of lock waiters, as flock()'s own does, and ends with
// the lock once its holder lets go.
TEST_F(FileLockTest, AWaitTakesTheLockOnceItsHolderLetsGo)
{
    // Made first, so that it is waited for only after the holder has let go.
    std::future<LockWait> waiting;
    std::optional<FileDescriptor> holder(held());
    const FileDescriptor file = open();
    waiting = std::async(std::launch::async, [&] { return lockExclusively(file, {.timeLimit = 1h}); });
    ASSERT_TRUE(waitUntil([&] { return test::waitsForLockOn(QCoreApplication::applicationPid(), path); }));
    holder.reset();
    EXPECT_EQ(waiting.get(), LockWait::Locked);
    EXPECT_FALSE(isFree());
}

// A holder that never lets go, as a stopped program does: the wait ends at its limit, or when
// it is cancelled, and the lock that comes later is let go at once, for the next to take.
TEST_F(FileLockTest, AWaitThatWasLeftLetsGoOfTheLockWhenItComes)
{
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "past its limit");
        std::optional<FileDescriptor> holder(held());
        const FileDescriptor file = open();
        CancellationToken quitting;
        int waits = 0;
        const LockWaitEnds ends{
            .cancellation = quitting, .timeLimit = cancelled ? std::nullopt : std::optional(1ms), .whileWaiting = [&] {
                ++waits;
                if (cancelled)
                    quitting.cancel();
            }};
        if (cancelled)
            EXPECT_THROW(lockExclusively(file, ends), CancelledError);
        else
            EXPECT_EQ(lockExclusively(file, ends), LockWait::TimedOut);
        EXPECT_EQ(waits, 1);
        EXPECT_FALSE(isFree()) << "the holder's lock was taken from it";
        holder.reset();
        // Free only once the wait has ended: free as the holder lets go, it may yet be taken.
        EXPECT_TRUE(waitUntil([&] { return openings() == 1 && isFree(); })) << "the wait that was left keeps the lock";
    }
}

} // namespace
} // namespace stashwick
