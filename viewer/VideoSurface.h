// Draws a player's frames, fitted inside the widget on black. The player makes them at the size
// they are drawn at, so drawing copies them as they are, or, for pictures of colour planes,
// turns them into pixels straight in the window's own. Child widgets (the subtitle line) sit on
// top of it like on any other widget.
//
// It paints no more often than its screen shows pictures, a refresh after the last paint, and
// then the newest frame: a frame that comes while a paint is due replaces the one waiting. The
// paint waits on a timer, so what the window's thread has to do meanwhile, keys first, is done
// before it; a paint asked for with each frame went ahead of the keys, a 4K video's every 16 ms.
#pragma once

#include "viewer/PaintPacing.h"
#include "viewer/picture/VideoPicture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace stashwick {

class Player;

class VideoSurface : public QWidget {
    Q_OBJECT

public:
    explicit VideoSurface(Player *player, QWidget *parent = nullptr);

    // Draws the frames of `player` from now on; with none, the picture goes black.
    void setPlayer(Player *player);
    // Shows `still` (a picture of the video, such as its poster) fitted until the player's first
    // frame comes, so that a video that is slow to start is never black meanwhile.
    void showStill(const QImage &still);

    // Frames drawn so far.
    int frameCount() const { return m_frames; }
    const VideoPicture &lastFrame() const { return m_frame; }
    // What stands in for the first frame; null once a frame has come, or with none given.
    const QImage &still() const { return m_still; }
    // The size of the picture on show: the frame's, else the still's; empty with neither.
    QSize pictureSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void takeFrame(const VideoPicture &frame);
    // Paints the newest frame as soon as the screen can show another picture, unless a paint is
    // already due.
    void paintInTurn();
    // The time between two pictures of the surface's screen, in nanoseconds.
    qint64 refreshNanoseconds() const;
    // The surface's size in the pixels of the screen it is on.
    QSize boxInPixels() const;
    void askForFramesToFit();
    // Writes the frame's planes as pixels straight into what `painter` paints on, the picture's
    // top left at `topLeft`, where that is a picture of pixels at the frame's size; false where
    // it is not.
    bool drawStraight(QPainter &painter, QPointF topLeft) const;

    QPointer<Player> m_player;
    // The size the player was last asked to make frames for.
    QSize m_askedFor;
    VideoPicture m_frame;
    // What stands in for a frame until the first comes; null after it.
    QImage m_still;
    int m_frames = 0;
    // Runs out when the next frame may be painted.
    QTimer m_nextPaint;
    // What the paints are timed by.
    QElapsedTimer m_clock;
    PaintPacing m_pacing;
    // Whether a paint has been asked of the window and not yet begun.
    bool m_paintDue = false;
};

} // namespace stashwick
