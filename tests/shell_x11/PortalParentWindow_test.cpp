// The window a desktop portal places its dialogs over, on a real X11 display (a program on
// XWayland names its windows so): the window the user acts in, by its X id.
#include "platform/desktop/PortalGlobalShortcut.h"
#include "platform/desktop/PortalParentWindow.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/dbus/StandInPortal.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

TEST(PortalParentWindow, TheBindingNamesTheWindowTheUserActsIn)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "no X display: the portal's parent window is tested under Xvfb (package xvfb)";
    PrivateBus bus;
    if (bus.address().isEmpty())
        GTEST_SKIP() << "dbus-daemon did not start: the portal's parent window is not tested";
    EXPECT_EQ(portalParentWindow(), QString()) << "no window of ours is active";

    StandInPortal portal(bus.address(), true);
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    PortalGlobalShortcut shortcut(bus.connect(QStringLiteral("program")));
    ASSERT_TRUE(shortcut.setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)));
    ASSERT_TRUE(waitUntil([&] { return !portal.bindings().isEmpty(); }));
    EXPECT_EQ(portal.bindings()[0].parentWindow, QStringLiteral("x11:%1").arg(window.winId(), 0, 16));
}

} // namespace
} // namespace stashwick::test
