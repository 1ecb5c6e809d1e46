// The global shortcut this desktop allows, chosen once at start: in a Wayland session the
// desktop portal's where it offers global shortcuts; on an X11 display a key grab (under
// Wayland it works only while one of the program's own windows is in front); otherwise one
// that is unavailable, and the settings say so.
#pragma once

#include "platform/desktop/GlobalShortcut.h"

#include <QDBusConnection>
#include <memory>

namespace stashwick {

struct DesktopSession {
    bool wayland = false;
    bool x11Display = false;

    // The session the program runs in: WAYLAND_DISPLAY set, or Qt on Wayland; Qt on X11.
    static DesktopSession current();
};

std::unique_ptr<GlobalShortcut> desktopGlobalShortcut(const DesktopSession &session, const QDBusConnection &bus);

} // namespace stashwick
