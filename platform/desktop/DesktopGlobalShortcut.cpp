/*
 * Describes the session by two flags and picks the portal or the X11 key grab from them. current()
 * reads the environment, while of() works on its arguments alone, so any session can be described
 * without running in it.
 */
#include "platform/desktop/DesktopGlobalShortcut.h"

#include "platform/desktop/PortalGlobalShortcut.h"
#include "platform/desktop/XcbGlobalShortcut.h"

#include <QGuiApplication>

namespace stashwick {

DesktopSession DesktopSession::current()
{
    return of(QGuiApplication::platformName(), qEnvironmentVariable("WAYLAND_DISPLAY"),
              qEnvironmentVariable("XDG_SESSION_TYPE"));
}

DesktopSession DesktopSession::of(const QString &qtPlatform, const QString &waylandDisplay, const QString &sessionType)
{
    return {.wayland = !waylandDisplay.isEmpty() || sessionType == QLatin1String("wayland") ||
                       qtPlatform.startsWith(QLatin1String("wayland")),
            .x11Display = qtPlatform == QLatin1String("xcb")};
}

std::unique_ptr<GlobalShortcut> desktopGlobalShortcut(const DesktopSession &session, const QDBusConnection &bus)
{
    // Wayland is tested first because both flags can be set, as for a program with platform "xcb"
    // and WAYLAND_DISPLAY set.
    if (session.wayland)
        return std::make_unique<PortalGlobalShortcut>(bus);
    // Off X11 the key grab is the unavailable one.
    return std::make_unique<XcbGlobalShortcut>();
}

} // namespace stashwick
