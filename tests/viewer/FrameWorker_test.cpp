// The worker turns the latest frame into a picture off the GUI thread, and none that would be
// thrown away before the GUI thread could take it.
#include "tests/support/widgets/WaitUntil.h"
#include "viewer/media/FrameWorker.h"

#include <QSignalSpy>
#include <QVideoFrame>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace stashwick::test {
namespace {

// A frame of one grey level all over, large enough that turning it takes the worker a while: a
// worker that turned frames while a picture waited would still be at it when the GUI thread
// takes that picture, and hand over one more.
QVideoFrame greyFrame(uchar level)
{
    QVideoFrame frame(QVideoFrameFormat(QSize(1280, 720), QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), level, frame.mappedBytes(0));
    std::memset(frame.bits(1), 128, frame.mappedBytes(1));
    std::memset(frame.bits(2), 128, frame.mappedBytes(2));
    frame.unmap();
    return frame;
}

// Whether the picture handed over is that of the grey frame of `level`: its pixels, all alike,
// are the converter's for that frame.
bool isPictureOf(const QVariant &picture, uchar level)
{
    static std::map<uchar, QRgb> pixels;
    if (!pixels.count(level))
        pixels[level] = FrameConverter().picture(greyFrame(level)).toImage().pixel(0, 0);
    const QImage image = picture.value<VideoPicture>().toImage();
    return image.pixel(0, 0) == pixels[level] && image.pixel(image.width() - 1, image.height() - 1) == pixels[level];
}

// The GUI thread as the worker meets it: busy while the frames `whileBusy` notes come, just
// as the event that hands it the worker's picture arrives, before it takes that picture.
class BusyGuiThread : public QObject {
public:
    std::function<void()> whileBusy;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall && whileBusy)
            std::exchange(whileBusy, {})();
        return false;
    }
};

// Whether the worker's thread wins the race to the frames that come meanwhile varies from run
// to run: the case is played over so that a worker that turns them is seen doing it.
TEST(FrameWorker, TurnsOnlyTheLatestFrameOnceTheGuiThreadTookTheLastPicture)
{
    FrameWorker worker(QStringLiteral("/nonexistent/video.mp4"));
    BusyGuiThread gui;
    worker.installEventFilter(&gui);
    QSignalSpy pictures(&worker, &FrameWorker::pictureReady);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        pictures.clear();
        gui.whileBusy = [&] {
            worker.take(greyFrame(120));
            worker.take(greyFrame(200));
        };
        worker.take(greyFrame(40));
        ASSERT_TRUE(waitUntil([&] { return !pictures.isEmpty() && isPictureOf(pictures.back()[0], 200); }));
        EXPECT_TRUE(gui.whileBusy == nullptr) << "the picture reached the GUI thread through its events";
        ASSERT_EQ(pictures.size(), 2) << "a frame that came while a picture waited was turned and handed over";
        EXPECT_TRUE(isPictureOf(pictures[0][0], 40)) << "the picture that waited";
    }
}

} // namespace
} // namespace stashwick::test
