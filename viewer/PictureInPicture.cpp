#include "viewer/PictureInPicture.h"

#include "viewer/Player.h"
#include "viewer/VideoSurface.h"
#include "views/SymbolIcons.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace stashwick {

bool offersPictureInPicture(bool audioOnly, const Player &player)
{
    return !audioOnly && player.hasPicture();
}

PictureInPictureWindow::PictureInPictureWindow(Player &player, const QImage &still, const QWidget &near)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("pictureInPicture"));
    setWindowTitle(tr("Picture in Picture"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_surface = new VideoSurface(&player, this);
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_surface->showStill(still);
    layout->addWidget(m_surface);

    m_return = new QToolButton(this);
    m_return->setObjectName(QStringLiteral("returnToViewerButton"));
    m_return->setIcon(symbolIcon(Symbol::PictureInPictureExit, Qt::white));
    m_return->setToolTip(tr("Back to the Viewer"));
    m_return->setAccessibleName(m_return->toolTip());
    m_return->setAutoRaise(true);
    m_return->setFocusPolicy(Qt::NoFocus);
    m_return->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 140); border-radius: 4px; }"));
    connect(m_return, &QToolButton::clicked, this, &QWidget::close);
    connect(&player, &Player::frameShown, this, &PictureInPictureWindow::followShape);
    placeNear(near);
}

void PictureInPictureWindow::showStill(const QImage &still)
{
    m_surface->showStill(still);
    followShape();
}

QSize PictureInPictureWindow::sizeHint() const
{
    const QSize shown = m_surface->pictureSize();
    const QSize shape = shown.isEmpty() ? QSize(16, 9) : shown;
    // The shorter side has room for the button however thin the video.
    return shape.scaled(kSide, kSide, Qt::KeepAspectRatio).expandedTo(QSize(kSide / 4, kSide / 4));
}

void PictureInPictureWindow::followShape()
{
    const QSize shape = sizeHint();
    // A frame fitted to the window's size may come out a pixel off its shape: that is no new shape.
    if (std::abs(shape.width() - width()) <= 2 && std::abs(shape.height() - height()) <= 2)
        return;
    const QPoint corner = geometry().bottomRight();
    setFixedSize(shape);
    move(corner - QPoint(shape.width() - 1, shape.height() - 1));
}

void PictureInPictureWindow::placeNear(const QWidget &near)
{
    const QSize size = sizeHint();
    QScreen *screen = near.screen() ? near.screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    // A tiling compositor lays every window in its grid but floats one of a fixed size (the
    // least and the most the same), above the tiled ones, as it would a dialog: without it the
    // picture fills half the screen. A window with no frame is not resized by hand anyway.
    setFixedSize(size);
    setGeometry(QRect(area.bottomRight() - QPoint(size.width() + kMargin, size.height() + kMargin), size));
}

void PictureInPictureWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit returned();
}

void PictureInPictureWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        close();
}

void PictureInPictureWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The window has no frame to drag by: the desktop moves it where it can, we move it where
    // it cannot.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_grab = event->position().toPoint();
}

void PictureInPictureWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grab)
        move(event->globalPosition().toPoint() - *m_grab);
}

void PictureInPictureWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_grab.reset();
}

void PictureInPictureWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_return->adjustSize();
    m_return->move(8, 8);
    m_return->raise();
}

} // namespace stashwick
