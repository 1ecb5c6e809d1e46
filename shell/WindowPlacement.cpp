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

namespace {

enum class BarEdge { Top, Bottom, Left, Right };

// The edge of the screen along which the bar holding `anchor` lies: the side where the anchor
// lies outside the free area (the bar keeps its strip free), else the nearest edge, taking a
// bar along the top or the bottom whenever the anchor is within a bar's thickness of one.
BarEdge barEdge(const QRect &anchor, const QRect &screen, const QRect &area)
{
    constexpr int kThickestBar = 64;
    const QPoint centre = anchor.center();
    if (centre.y() < area.top())
        return BarEdge::Top;
    if (centre.y() > area.bottom())
        return BarEdge::Bottom;
    if (centre.x() < area.left())
        return BarEdge::Left;
    if (centre.x() > area.right())
        return BarEdge::Right;
    const int toTop = centre.y() - screen.top();
    const int toBottom = screen.bottom() - centre.y();
    if (std::min(toTop, toBottom) <= kThickestBar)
        return toTop <= toBottom ? BarEdge::Top : BarEdge::Bottom;
    return centre.x() - screen.left() <= screen.right() - centre.x() ? BarEdge::Left : BarEdge::Right;
}

} // namespace

QPoint panelPlacement(const QRect &anchor, const QRect &screen, const QRect &area, const QSize &panel)
{
    const QPoint centre = anchor.center();
    QPoint corner;
    switch (barEdge(anchor, screen, area)) {
    case BarEdge::Top: corner = {centre.x() - panel.width() / 2, std::max(anchor.bottom() + 1, area.top())}; break;
    case BarEdge::Bottom:
        corner = {centre.x() - panel.width() / 2, std::min(anchor.top(), area.bottom() + 1) - panel.height()};
        break;
    case BarEdge::Left: corner = {std::max(anchor.right() + 1, area.left()), anchor.top()}; break;
    case BarEdge::Right: corner = {std::min(anchor.left(), area.right() + 1) - panel.width(), anchor.top()}; break;
    }
    // Whole within the free area; a panel taller than it shows its top.
    corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - panel.width())));
    corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - panel.height())));
    return corner;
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

void bringToFront(QWidget &window, const QString &activationToken)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    // Qt's Wayland plugin takes a token from the environment for the next activation request,
    // and clears it there once used.
    if (!activationToken.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window.activateWindow();
}

} // namespace stashwick
