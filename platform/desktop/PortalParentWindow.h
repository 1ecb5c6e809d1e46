// The window a desktop portal places its dialogs over, named as the portal wants it: "x11:"
// and the window's id on an X11 display. Qt 6.4 hands no Wayland window to another program
// (the xdg-foreign export), so on Wayland the name is empty, which the portal takes for none.
#pragma once

#include <QString>

namespace stashwick {

// The window the user is acting in: the application's active window, if any.
QString portalParentWindow();

} // namespace stashwick
