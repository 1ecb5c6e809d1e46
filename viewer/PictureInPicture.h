// The playing video in a small frameless window that stays above the others, to watch while
// working in other windows. A desktop that ignores keep-above shows it as a plain small
// window. Its button, a double-click or closing it hands the video back to the viewer.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <optional>

class QToolButton;

namespace stashwick {

class Player;
class VideoSurface;

// Picture in picture is offered for a picture only: never for a sound, and not for a player
// whose frames go nowhere.
bool offersPictureInPicture(bool audioOnly, const Player &player);

class PictureInPictureWindow : public QWidget {
    Q_OBJECT

public:
    // The longer side of the window; the shorter follows the video's shape.
    static constexpr int kSide = 400;
    static constexpr int kMargin = 24;

    // A window of its own with no parent: a window tied to the viewer's would go away with
    // it when the viewer is minimized. Placed at the bottom right of the screen of `near`.
    // `still` is what the viewer had on show in place of a first frame not yet come (null for
    // none): the window shows it meanwhile, in its shape, rather than black.
    PictureInPictureWindow(Player &player, const QImage &still, const QWidget &near);

    VideoSurface *surface() const { return m_surface; }
    // Shows `still` until the first frame, as the viewer's surface would, taking its shape.
    void showStill(const QImage &still);
    // The video's shape at a small size.
    QSize sizeHint() const override;

signals:
    // The video is to go back into the viewer; the window has closed.
    void returned();

protected:
    void closeEvent(QCloseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeNear(const QWidget &near);
    // Takes the shape of the picture on show, a frame or a still, keeping the corner it sits in.
    void followShape();

    VideoSurface *m_surface;
    QToolButton *m_return;
    // Where the press that drags the window grabbed it, relative to the window.
    std::optional<QPoint> m_grab;
};

} // namespace stashwick
