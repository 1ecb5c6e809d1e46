#include "shell/TrayItem.h"

#include "shell/AppServices.h"
#include "views/AgreementCard.h"
#include "views/AppMark.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace stashwick {

namespace {

// Where the popup goes: under (or above) the icon when the tray reports its place, else by
// the pointer, always inside the screen.
QPoint popupPosition(const QRect &iconGeometry, const QSize &panelSize)
{
    const QPoint anchor = iconGeometry.isValid() ? iconGeometry.bottomLeft() : QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(anchor);
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), panelSize);
    QPoint position = anchor;
    if (position.y() + panelSize.height() > area.bottom())
        position.setY((iconGeometry.isValid() ? iconGeometry.top() : anchor.y()) - panelSize.height());
    position.setX(std::clamp(position.x(), area.left(), std::max(area.left(), area.right() - panelSize.width())));
    position.setY(std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() - panelSize.height())));
    return position;
}

// The widget that draws the icon on tray hosts that embed one (the X11 system tray); none
// where the host draws the icon from its picture.
QWidget *embeddedIconWidget()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("QSystemTrayIconSys"))
            return widget;
    return nullptr;
}

} // namespace

TrayItem::TrayItem(AppServices &services, Workspace &workspace, Clipboard &clipboard, bool trayAvailable,
                   Actions actions, QObject *parent)
    : QObject(parent),
      m_mascot(std::make_unique<MenuBarIcon>(services.model(), services.tibbit(), workspace, services.scheduler()))
{
    const PanelServices panelServices{
        services.model(),     services.menuBar(), services.saveFolder(), services.presentation(), services.tibbit(),
        services.scheduler(), clipboard};
    // A popup left open over the window it opens would keep the pointer and the keys from
    // it: the popup closes first, as a panel does when another window comes forward.
    const auto closingPopup = [this](std::function<void()> open) {
        return [this, open = std::move(open)] {
            if (m_icon)
                m_panel->hide();
            if (open)
                open();
        };
    };
    PanelActions panelActions;
    panelActions.openLibrary = closingPopup(actions.openLibrary);
    panelActions.openSettings = closingPopup(actions.openSettings);
    panelActions.quit = [] { QApplication::quit(); };
    panelActions.makeAgreementCard = [&services, &workspace](QWidget *parent) -> QWidget * {
        return new AgreementCard(
            services.model(), workspace, [&services] { services.start(); }, parent);
    };
    panelActions.preview = actions.preview;
    m_panel = std::make_unique<MenuBarPanel>(panelServices, std::move(panelActions), !trayAvailable);

    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(QStringLiteral("Settings…"), this, std::move(actions.openSettings));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Quit Stashwick"), qApp, &QApplication::quit);
    if (!trayAvailable) {
        // Without a tray the panel window is all there is: its right-click menu holds the
        // settings, and closing it ends the application.
        m_panel->addActions(m_menu->actions());
        m_panel->setContextMenuPolicy(Qt::ActionsContextMenu);
        QApplication::setQuitOnLastWindowClosed(true);
        return;
    }
    QApplication::setQuitOnLastWindowClosed(false);
    m_icon = new QSystemTrayIcon(m_mascot->icon(), this);
    connect(m_mascot.get(), &MenuBarIcon::iconChanged, m_icon, [this] { m_icon->setIcon(m_mascot->icon()); });
    m_icon->setToolTip(QStringLiteral("Stashwick"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
    });
}

TrayItem::~TrayItem() = default;

void TrayItem::show()
{
    m_mascot->shown();
    if (m_icon)
        m_icon->show();
    else
        bringForward();
}

void TrayItem::whenIconDrawn(std::function<void()> then)
{
    QWidget *drawer = m_icon && m_icon->isVisible() ? embeddedIconWidget() : nullptr;
    if (!drawer) {
        then();
        return;
    }
    m_afterIconDrawn = std::move(then);
    drawer->installEventFilter(this);
    QTimer::singleShot(kIconWait, this, &TrayItem::iconDrawn);
}

bool TrayItem::eventFilter(QObject *watched, QEvent *event)
{
    // After the paint, so that the drawn icon goes out to the screen first.
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, &TrayItem::iconDrawn);
    }
    return QObject::eventFilter(watched, event);
}

void TrayItem::iconDrawn()
{
    if (auto then = std::exchange(m_afterIconDrawn, nullptr))
        then();
}

void TrayItem::bringForward()
{
    if (m_icon) {
        m_panel->adjustSize();
        m_panel->move(popupPosition(m_icon->geometry(), m_panel->size()));
    }
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void TrayItem::togglePanel()
{
    if (m_panel->isVisible())
        m_panel->hide();
    else
        bringForward();
}

} // namespace stashwick
