#include "platform/desktop/DesktopGlobalShortcut.h"

#include "platform/desktop/PortalGlobalShortcut.h"
#include "platform/desktop/XcbGlobalShortcut.h"

#include <QGuiApplication>

namespace stashwick {

DesktopSession DesktopSession::current()
{
    const QString platform = QGuiApplication::platformName();
    return {!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || platform.startsWith(QLatin1String("wayland")),
            platform == QLatin1String("xcb")};
}

std::unique_ptr<GlobalShortcut> desktopGlobalShortcut(const DesktopSession &session, const QDBusConnection &bus)
{
    if (session.wayland) {
        auto portal = std::make_unique<PortalGlobalShortcut>(bus);
        if (portal->isAvailable() || !session.x11Display)
            return portal;
    }
    // Off X11 the key grab is the unavailable one.
    return std::make_unique<XcbGlobalShortcut>();
}

} // namespace stashwick
