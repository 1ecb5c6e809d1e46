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
#include <sys/wait.h>
#include <unistd.h>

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

// A POSIX record lock on the whole file, held by a process of its own as a file server holds
// it for a client (within one process, closing any descriptor of the file would let it go).
class RecordLockHolder {
public:
    explicit RecordLockHolder(const QString &path)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            throw std::runtime_error("no pipe");
        const QByteArray name = QFile::encodeName(path);
        m_process = ::fork();
        if (m_process == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            struct flock range = {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            const int file = ::open(name.constData(), O_RDWR);
            const char locked = file >= 0 && ::fcntl(file, F_SETLKW, &range) == 0 ? 1 : 0;
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &locked, 1);
            char ignored;
            [[maybe_unused]] const ssize_t released = ::read(m_release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char locked = 0;
        const bool told = ::read(ready[0], &locked, 1) == 1;
        ::close(ready[0]);
        if (!told || !locked)
            throw std::runtime_error("the record lock was not taken");
    }
    ~RecordLockHolder()
    {
        ::close(m_release[1]);
        ::waitpid(m_process, nullptr, 0);
    }

private:
    int m_release[2] = {-1, -1};
    pid_t m_process = -1;
};

// A file server on this computer (nfsd, Samba) takes its clients' locks as POSIX record locks,
// which flock() never meets: the lock meets them both ways, and a wait for one it met ends
// once the server lets go.
TEST_F(FileLockTest, TheLockMeetsTheRecordLocksAFileServerTakesForItsClients)
{
    const auto recordLock = [](const FileDescriptor &file, short type) {
        struct flock range = {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        return ::fcntl(file.get(), F_SETLK, &range) == 0;
    };
    {
        const FileDescriptor ours = held();
        const FileDescriptor client = open();
        EXPECT_FALSE(recordLock(client, F_WRLCK)) << "a client's write lock went through";
        EXPECT_FALSE(recordLock(client, F_RDLCK)) << "a client's read lock went through";
    }
    std::optional<RecordLockHolder> server(std::in_place, path);
    EXPECT_FALSE(isFree());
    const FileDescriptor file = open();
    std::future<LockWait> waiting =
        std::async(std::launch::async, [&] { return lockExclusively(file, {.timeLimit = 1h}); });
    // The kernel lists a wait for an open file's own lock under no process.
    ASSERT_TRUE(waitUntil([&] { return test::waitsForLockOn(-1, path); }));
    server.reset();
    EXPECT_EQ(waiting.get(), LockWait::Locked);
}

} // namespace
} // namespace stashwick
