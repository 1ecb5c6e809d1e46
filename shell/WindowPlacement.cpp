#include "shell/WindowPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace stashwick {

namespace {

// Before a window is first shown its frame is unknown: room for a title bar and borders.
constexpr QMargins kFrameAllowance(8, 40, 8, 8);

int centredWithin(int start, int length, int size)
{
    return std::max(start, start + (length - size) / 2);
}

} // namespace

QPoint framePlacement(const QRect &area, const QRect &frame, bool placedBefore)
{
    if (placedBefore && area.contains(frame))
        return frame.topLeft();
    return {centredWithin(area.left(), area.width(), frame.width()),
            centredWithin(area.top(), area.height(), frame.height())};
}

void placeOnPointerScreen(QWidget &window)
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (!window.testAttribute(Qt::WA_Resized))
        window.adjustSize();
    const QRect client = window.geometry();
    QRect frame = window.frameGeometry();
    if (frame == client)
        frame = client.marginsAdded(kFrameAllowance);
    window.move(framePlacement(screen->availableGeometry(), frame, window.testAttribute(Qt::WA_Moved)));
}

void bringToFront(QWidget &window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace stashwick
