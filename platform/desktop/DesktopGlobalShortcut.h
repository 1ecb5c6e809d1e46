// The global shortcut this desktop allows, chosen once at start: in a Wayland session the
// desktop portal's where it offers global shortcuts, and none where it does not, also when
// the program draws through the session's X11 server (XWayland hands a key grab only the keys
// typed into its own windows); on an X11 display a key grab.
#pragma once

#include "platform/desktop/GlobalShortcut.h"

#include <QDBusConnection>
#include <memory>

namespace stashwick {

struct DesktopSession {
    bool wayland = false;
    bool x11Display = false;
    friend bool operator==(const DesktopSession &, const DesktopSession &) = default;

    // The session the program runs in, from Qt's platform and the session's variables.
    static DesktopSession current();
    // A Wayland session where WAYLAND_DISPLAY is set, the login session says it is one
    // (XDG_SESSION_TYPE), or Qt draws on Wayland; an X11 display where Qt draws on one.
    static DesktopSession of(const QString &qtPlatform, const QString &waylandDisplay, const QString &sessionType);
};

std::unique_ptr<GlobalShortcut> desktopGlobalShortcut(const DesktopSession &session, const QDBusConnection &bus);

} // namespace stashwick
