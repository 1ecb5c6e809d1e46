// The flushing that follows a growing file: when it starts, that the writer never waits for
// it, and that a failed flush is not lost.
#include "net/WriteBehind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace stashwick::test {
namespace {

constexpr std::size_t kWindow = 1000;

// A flush that counts itself and can be held until the test lets it finish.
class HeldFlush {
public:
    int operator()()
    {
        std::unique_lock guard(m_lock);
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

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_started = 0;
    bool m_held = false;
    int m_result = 0;
};

TEST(WriteBehindTest, LessThanAWindowIsNeverFlushed)
{
    HeldFlush flush;
    WriteBehind writeBehind([&] { return flush(); }, kWindow);
    writeBehind.wrote(1);
    writeBehind.wrote(kWindow - 1);
    EXPECT_EQ(writeBehind.stop(), 0);
    EXPECT_EQ(flush.started(), 0);
}

// The writer goes on while a flush is held; a window that came meanwhile gets one more
// flush once the held one ends, counted from where the held one began.
TEST(WriteBehindTest, TheWriterNeverWaitsForAFlushUnderWay)
{
    HeldFlush flush;
    flush.hold(true);
    WriteBehind writeBehind([&] { return flush(); }, kWindow);
    writeBehind.wrote(kWindow);
    ASSERT_TRUE(flush.awaitStarted(1));
    writeBehind.wrote(2 * kWindow - 1);
    writeBehind.wrote(2 * kWindow);
    writeBehind.wrote(3 * kWindow - 1);
    flush.hold(false);
    ASSERT_TRUE(flush.awaitStarted(2));
    EXPECT_EQ(writeBehind.stop(), 0);
    EXPECT_EQ(flush.started(), 2);
}

// The system reports a failed write to one flush only: the one behind the writer must hand
// it on, or the flush that makes the file durable would succeed over lost data.
TEST(WriteBehindTest, AFailedFlushIsReportedWhenStopping)
{
    HeldFlush flush;
    flush.fail(EIO);
    WriteBehind writeBehind([&] { return flush(); }, kWindow);
    writeBehind.wrote(kWindow);
    ASSERT_TRUE(flush.awaitStarted(1));
    EXPECT_EQ(writeBehind.stop(), EIO);
    EXPECT_EQ(writeBehind.stop(), EIO) << "stopping twice";
}

} // namespace
} // namespace stashwick::test
