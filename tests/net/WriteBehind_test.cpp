// The write-out that follows a growing file: what it asks for and when, that the writer
// never waits for it, and that a failed write-out is not lost.
#include "net/WriteBehind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace stashwick::test {
namespace {

constexpr std::size_t kWindow = 1000;

// A write-out that records what it was given and can be held until the test lets it finish.
class HeldFlush {
public:
    int operator()(FileRange fresh, FileRange previous)
    {
        std::unique_lock guard(m_lock);
        m_calls.emplace_back(fresh, previous);
        ++m_started;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return !m_held; });
        return m_result;
    }

    void hold(bool held)
    {
        std::lock_guard guard(m_lock);
        m_held = held;
        m_changed.notify_all();
    }
    void fail(int error)
    {
        std::lock_guard guard(m_lock);
        m_result = error;
    }
    // Waits, up to a generous deadline, until `count` flushes have started.
    bool awaitStarted(int count)
    {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_started >= count; });
    }
    int started()
    {
        std::lock_guard guard(m_lock);
        return m_started;
    }
    std::vector<std::pair<FileRange, FileRange>> calls()
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_started = 0;
    bool m_held = false;
    int m_result = 0;
    std::vector<std::pair<FileRange, FileRange>> m_calls;
};

TEST(WriteBehindTest, LessThanAWindowIsNeverFlushed)
{
    HeldFlush flush;
    WriteBehind writeBehind([&](FileRange fresh, FileRange previous) { return flush(fresh, previous); }, kWindow);
    writeBehind.wrote(1);
    writeBehind.wrote(kWindow - 1);
    EXPECT_EQ(writeBehind.stop(), 0);
    EXPECT_EQ(flush.started(), 0);
}

// The writer goes on while a write-out is held; everything that came meanwhile goes with the
// next one, which waits for the held one's bytes. No byte is asked for twice or skipped.
TEST(WriteBehindTest, TheWriterNeverWaitsForAWriteOutUnderWay)
{
    HeldFlush flush;
    flush.hold(true);
    WriteBehind writeBehind([&](FileRange fresh, FileRange previous) { return flush(fresh, previous); }, kWindow);
    writeBehind.wrote(kWindow);
    ASSERT_TRUE(flush.awaitStarted(1));
    writeBehind.wrote(2 * kWindow - 1);
    writeBehind.wrote(2 * kWindow);
    writeBehind.wrote(3 * kWindow + 1);
    flush.hold(false);
    ASSERT_TRUE(flush.awaitStarted(2));
    EXPECT_EQ(writeBehind.stop(), 0);
    using Call = std::pair<FileRange, FileRange>;
    EXPECT_EQ(flush.calls(), (std::vector<Call>{{{0, kWindow}, {}}, {{kWindow, 2 * kWindow + 1}, {0, kWindow}}}));
}

// Windows that come one at a time, each written out before the next arrives: every write-out
// waits for the one before it, and bytes short of a window wait for the next.
TEST(WriteBehindTest, EachWriteOutWaitsForTheOneBefore)
{
    HeldFlush flush;
    WriteBehind writeBehind([&](FileRange fresh, FileRange previous) { return flush(fresh, previous); }, kWindow);
    writeBehind.wrote(kWindow + 5);
    ASSERT_TRUE(flush.awaitStarted(1));
    writeBehind.wrote(2 * kWindow);
    writeBehind.wrote(2 * kWindow + 5);
    ASSERT_TRUE(flush.awaitStarted(2));
    writeBehind.wrote(3 * kWindow + 7);
    ASSERT_TRUE(flush.awaitStarted(3));
    EXPECT_EQ(writeBehind.stop(), 0);
    using Call = std::pair<FileRange, FileRange>;
    EXPECT_EQ(flush.calls(), (std::vector<Call>{{{0, kWindow + 5}, {}},
                                                {{kWindow + 5, kWindow}, {0, kWindow + 5}},
                                                {{2 * kWindow + 5, kWindow + 2}, {kWindow + 5, kWindow}}}));
}

// The system reports a failed write to one caller only: the write-out behind the writer must
// hand it on, or the flush that makes the file durable would succeed over lost data.
TEST(WriteBehindTest, AFailedWriteOutIsReportedWhenStopping)
{
    HeldFlush flush;
    flush.fail(EIO);
    WriteBehind writeBehind([&](FileRange fresh, FileRange previous) { return flush(fresh, previous); }, kWindow);
    writeBehind.wrote(kWindow);
    ASSERT_TRUE(flush.awaitStarted(1));
    EXPECT_EQ(writeBehind.stop(), EIO);
    EXPECT_EQ(writeBehind.stop(), EIO) << "stopping twice";
}

} // namespace
} // namespace stashwick::test
