// Draws a player's frames, fitted inside the widget on black. The player turns them into
// pictures at the size they are drawn at, so drawing copies them as they are. Child widgets
// (the subtitle line) sit on top of it like on any other widget.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace stashwick {

class Player;

class VideoSurface : public QWidget {
    Q_OBJECT

public:
    explicit VideoSurface(Player *player, QWidget *parent = nullptr);

    // Draws the frames of `player` from now on; with none, the picture goes black.
    void setPlayer(Player *player);

    // Frames drawn so far.
    int frameCount() const { return m_frames; }
    const QImage &lastFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void takeFrame(const QImage &frame);
    void askForFramesToFit();

    QPointer<Player> m_player;
    QImage m_frame;
    int m_frames = 0;
};

} // namespace stashwick
