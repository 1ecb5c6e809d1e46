// The worker turns the latest frame into a picture off the GUI thread, and none that would be
// thrown away before the GUI thread could take it.
#include "tests/support/widgets/WaitUntil.h"
#include "viewer/media/FrameWorker.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>
#include <QVideoFrame>
#include <cstring>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// A frame of one grey level all over.
QVideoFrame greyFrame(uchar level)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(64, 32), QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), level, frame.mappedBytes(0));
    std::memset(frame.bits(1), 128, frame.mappedBytes(1));
    std::memset(frame.bits(2), 128, frame.mappedBytes(2));
    frame.unmap();
    return frame;
}

bool isPictureOf(const QVariant &picture, uchar level)
{
    return picture.value<VideoPicture>().toImage() == FrameConverter().picture(greyFrame(level)).toImage();
}

// Waits for the worker's thread without running this thread's events, which would take the
// picture it made.
bool turnedWithoutEvents(const FrameWorker &worker, int frames)
{
    const QDeadlineTimer deadline(30000);
    while (worker.framesTurned() < frames) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// Whether the worker's thread wins the race to the frames that come meanwhile varies from run
// to run: the case is played over so that a worker that turns them is seen doing it.
TEST(FrameWorker, TurnsOnlyTheLatestFrameOnceTheGuiThreadTookTheLastPicture)
{
    FrameWorker worker(QStringLiteral("/nonexistent/video.mp4"));
    QSignalSpy pictures(&worker, &FrameWorker::pictureReady);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        pictures.clear();
        const int turned = worker.framesTurned();
        worker.take(greyFrame(40));
        ASSERT_TRUE(turnedWithoutEvents(worker, turned + 1));
        // The GUI thread is busy: its picture waits, and the frames that come meanwhile with it.
        worker.take(greyFrame(120));
        worker.take(greyFrame(200));
        ASSERT_TRUE(waitUntil([&] { return !pictures.isEmpty() && isPictureOf(pictures.back()[0], 200); }));
        ASSERT_EQ(pictures.size(), 2);
        EXPECT_TRUE(isPictureOf(pictures[0][0], 40)) << "the picture that waited";
        ASSERT_EQ(worker.framesTurned(), turned + 2) << "no frame was turned into a picture no one would see";
    }
}

} // namespace
} // namespace stashwick::test
