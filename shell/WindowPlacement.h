// Where the application puts its own windows when it opens them: fully on the screen they
// open on, in front of the others, and never left minimized.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace stashwick {

// The top-left corner for a window frame `frame` to lie within `area`: where it is when it
// was placed before and already lies there, else centred, with its top-left corner kept in
// the area when it is larger.
QPoint framePlacement(const QRect &area, const QRect &frame, bool placedBefore);
// The top-left corner of the tray panel, of `panel` size, opened from the tray icon at
// `anchor` (the icon's place, or the point clicked) on a screen whose whole area is
// `screen` and whose free area is `area`. The bar holding the icon lies along the screen
// edge nearest to it: the panel opens from the icon away from that edge, within the free
// area. Placed again for its new size whenever it grows, it stays whole on the screen.
QPoint panelPlacement(const QRect &anchor, const QRect &screen, const QRect &area, const QSize &panel);
// Places a window that is about to be shown on the screen under the pointer, where the
// click that opens it happened. A window manager left to itself may put it partly off the
// screen.
void placeOnPointerScreen(QWidget &window);
// Shows a window in front of the others. raise() and activateWindow() leave a minimized
// window where it is, and Qt still counts it as shown: its state is restored first. On
// Wayland a window comes forward only with an activation token: the one given, from the
// launcher of a second start or from the tray host, else one Qt asks for with the user's
// latest click or key in the program.
void bringToFront(QWidget &window, const QString &activationToken = {});

} // namespace stashwick
