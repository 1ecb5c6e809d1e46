// A player that sends no new frame, paused or at its end, still shows its frame at the size
// the view now has: resized, full screen or in picture in picture.
#include "tests/support/widgets/WaitUntil.h"
#include "viewer/media/MediaPlayer.h"

#include <QVideoFrame>
#include <QVideoSink>
#include <cstring>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

QVideoFrame greyFrame(QSize size)
{
    QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_YUV420P));
    frame.map(QVideoFrame::WriteOnly);
    std::memset(frame.bits(0), 90, frame.mappedBytes(0));
    std::memset(frame.bits(1), 128, frame.mappedBytes(1));
    std::memset(frame.bits(2), 128, frame.mappedBytes(2));
    frame.unmap();
    return frame;
}

// The frame comes into the player's sink as the backend's last one would; none follows it.
TEST(PausedPicture, IsDrawnAgainAtEachNewSizeOfItsView)
{
    MediaPlayer player(QStringLiteral("/nonexistent/paused.mp4"));
    QSize shownSize;
    QObject::connect(&player, &Player::frameShown,
                     [&](const VideoPicture &picture) { shownSize = picture.toImage().size(); });
    player.showFramesWithin(QSize(64, 32));
    player.videoSink()->setVideoFrame(greyFrame(QSize(64, 32)));
    ASSERT_TRUE(waitUntil([&] { return shownSize == QSize(64, 32); }));

    for (const QSize box : {QSize(160, 80), QSize(32, 32), QSize(16, 8)}) {
        SCOPED_TRACE(box.width());
        player.showFramesWithin(box);
        const QSize fitted = QSize(64, 32).scaled(box, Qt::KeepAspectRatio);
        EXPECT_TRUE(waitUntil([&] { return shownSize == fitted; }))
            << "shown at " << shownSize.width() << "x" << shownSize.height();
    }
}

} // namespace
} // namespace stashwick::test
