#include "platform/desktop/PortalParentWindow.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace stashwick {

namespace {

// A menu that was just chosen from may still hold the focus; the window it belongs to is
// the one the user acts in, and only widget applications know it.
const QWindow *activeWindow()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const QWidget *active = QApplication::activeWindow();
        return active ? active->windowHandle() : nullptr;
    }
    return QGuiApplication::focusWindow();
}

} // namespace

QString portalParentWindow()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    const QWindow *window = activeWindow();
    return window ? QStringLiteral("x11:%1").arg(window->winId(), 0, 16) : QString();
}

} // namespace stashwick
