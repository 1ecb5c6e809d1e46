// Where the application puts its own windows when it opens them: fully on the screen they
// open on, in front of the others, and never left minimized.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace stashwick {

// The top-left corner for a window frame `frame` to lie within `area`: where it is when it
// was placed before and already lies there, else centred, with its top-left corner kept in
// the area when it is larger.
QPoint framePlacement(const QRect &area, const QRect &frame, bool placedBefore);
// Places a window that is about to be shown on the screen under the pointer, where the
// click that opens it happened. A window manager left to itself may put it partly off the
// screen.
void placeOnPointerScreen(QWidget &window);
// Shows a window in front of the others. raise() and activateWindow() leave a minimized
// window where it is, and Qt still counts it as shown: its state is restored first.
void bringToFront(QWidget &window);

} // namespace stashwick
