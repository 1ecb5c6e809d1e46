/*
 * Checks that a writer works beside the thread that posts to it, keeps only the latest contents
 * waiting, and finishes them on flush() or destruction. The tests hold the first write inside
 * HeldWrites, post more, then release it and compare what was written. HeldWrites is declared
 * before the writer because the write function refers to it.
 */
#include "platform/BackgroundFileWriter.h"

#include <gtest/gtest.h>

#include <QList>
#include <condition_variable>
#include <mutex>

using namespace stashwick;

namespace {

// A write that can be held inside, so that the test decides what is pending meanwhile.
class HeldWrites {
public:
    BackgroundFileWriter::Write write()
    {
        return [this](const QByteArray &contents) {
            std::unique_lock lock(m_mutex);
            m_started << contents;
            m_changed.notify_all();
            // Waiting lets go of the mutex, so the test can see the start and call release()
            // meanwhile.
            m_changed.wait(lock, [this] { return !m_holding; });
            m_written << contents;
        };
    }
    void waitUntilStarted(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started.size() >= count; });
    }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            // Never set back, so writes after the release pass straight through.
            m_holding = false;
        }
        m_changed.notify_all();
    }
    QList<QByteArray> written()
    {
        std::lock_guard lock(m_mutex);
        return m_written;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = true;
    QList<QByteArray> m_started;
    QList<QByteArray> m_written;
};

TEST(BackgroundFileWriter, ContentsPostedDuringAWriteAreReplacedByTheLatest)
{
    HeldWrites writes;
    BackgroundFileWriter writer(writes.write());
    writer.post("first");
    // Without this wait "first" could still be pending when "second" arrives, and be replaced by
    // it.
    writes.waitUntilStarted(1);
    writer.post("second");
    writer.post("third");
    writes.release();
    writer.flush();
    EXPECT_EQ(writes.written(), (QList<QByteArray>{"first", "third"}));
}

TEST(BackgroundFileWriter, GoingAwayWritesWhatIsStillPending)
{
    HeldWrites writes;
    {
        BackgroundFileWriter writer(writes.write());
        writer.post("first");
        writes.waitUntilStarted(1);
        writer.post("last");
        // Must come before the scope ends: the writer's destructor finishes its writes, and a held
        // one would never return.
        writes.release();
    }
    EXPECT_EQ(writes.written(), (QList<QByteArray>{"first", "last"}));
}

TEST(BackgroundFileWriter, AWriterGivenNothingNeverWrites)
{
    HeldWrites writes;
    {
        BackgroundFileWriter writer(writes.write());
        // Must return although writes are still held, since there is nothing to write.
        writer.flush();
    }
    EXPECT_TRUE(writes.written().isEmpty());
}

} // namespace
