#include "shell/TrayItem.h"

#include "platform/desktop/DesktopGlobalShortcut.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/XEmbedTrayWatch.h"
#include "shell/AppServices.h"
#include "shell/WindowPlacement.h"
#include "views/AgreementCard.h"
#include "views/AppMark.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace stashwick {

namespace {

// The widget that draws the icon on tray hosts that embed one (the X11 system tray); none
// where the host draws the icon from its picture.
QWidget *embeddedIconWidget()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits("QSystemTrayIconSys"))
            return widget;
    return nullptr;
}

// The program's windows on screen.
QWidgetList shownWindows()
{
    QWidgetList shown;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            shown << window;
    return shown;
}

// Where a click was when the host does not say: the pointer, as the X server last knew it.
QRect clickAnchor(const QPoint &position)
{
    return QRect(position.isNull() ? QCursor::pos() : position, QSize(1, 1));
}

} // namespace

TrayDesktop TrayDesktop::current()
{
    const DesktopSession session = DesktopSession::current();
    return {QDBusConnection::sessionBus(), !session.wayland, session.x11Display};
}

TrayItem::TrayItem(AppServices &services, Workspace &workspace, Clipboard &clipboard, TrayDesktop desktop,
                   Actions actions, QObject *parent)
    : QObject(parent), m_services(services), m_workspace(workspace), m_clipboard(clipboard),
      m_desktop(std::move(desktop)), m_actions(actions),
      m_mascot(std::make_unique<MenuBarIcon>(services.model(), services.tibbit(), workspace, services.scheduler()))
{
    m_menu = std::make_unique<QMenu>();
    m_menu->addAction(QStringLiteral("Settings…"), this, actions.openSettings);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Quit Stashwick"), qApp, &QApplication::quit);
    connect(m_mascot.get(), &MenuBarIcon::iconChanged, this, [this] {
        if (m_icon)
            m_icon->setIcon(m_mascot->icon());
        // An item kept for a host that may come later gets the picture when one does.
        else if (m_statusNotifier)
            m_statusNotifier->setIcon(m_mascot->icon());
    });

    // The icon takes a road once the desktop has said which tray host there is.
    if (m_desktop.xDisplay)
        watchXTray();
    if (m_desktop.bus.isConnected())
        makeStatusNotifierItem();
    else
        settleRoad();
}

TrayItem::~TrayItem() = default;

MenuBarPanel &TrayItem::panel()
{
    if (!m_panel)
        buildPanel();
    return *m_panel;
}

void TrayItem::buildPanel()
{
    const PanelServices panelServices{m_services.model(),
                                      m_services.menuBar(),
                                      m_services.saveFolder(),
                                      m_services.presentation(),
                                      m_services.tibbit(),
                                      m_services.scheduler(),
                                      m_clipboard};
    // A popup left open over the window it opens would keep the pointer and the keys from
    // it: the popup closes first. A window the desktop places goes after the window it
    // opens has asked for the focus, which the desktop grants for the click in the panel.
    // A window that has only just been shown is not on the screen yet, and the desktop
    // ignores its request until it is: the panel stays until that window takes the focus
    // when the desktop maps it (and then closes as on any click elsewhere), since a panel
    // gone before leaves the focus to whichever window the desktop picks.
    const auto closingPanel = [this](std::function<void()> open) {
        return [this, open = std::move(open)] {
            const bool before = m_panel->kind() == PanelKind::Popup;
            if (before && hasTrayIcon())
                m_panel->hide();
            const QWidgetList shownBefore = shownWindows();
            if (open)
                open();
            const bool newWindow =
                std::ranges::any_of(shownWindows(), [&](QWidget *window) { return !shownBefore.contains(window); });
            if (!before && hasTrayIcon() && !newWindow)
                m_panel->hide();
        };
    };
    PanelActions panelActions;
    panelActions.openLibrary = closingPanel(m_actions.openLibrary);
    panelActions.openSettings = closingPanel(m_actions.openSettings);
    panelActions.quit = [] { QApplication::quit(); };
    panelActions.makeAgreementCard = [&services = m_services, &workspace = m_workspace](QWidget *parent) -> QWidget * {
        return new AgreementCard(
            services.model(), workspace, [&services] { services.start(); }, parent);
    };
    panelActions.preview = m_actions.preview;
    m_panel = std::make_unique<MenuBarPanel>(panelServices, std::move(panelActions), PanelKind::StandingWindow);
    m_panel->installEventFilter(this);
    if (m_roadSettled)
        fitPanelToRoad();
}

void TrayItem::fitPanelToRoad()
{
    if (m_road == Road::None) {
        // The panel window is all there is: its right-click menu holds the settings, and
        // closing it ends the application, until a tray host comes.
        m_panel->setKind(PanelKind::StandingWindow);
        m_panel->addActions(m_menu->actions());
        m_panel->setContextMenuPolicy(Qt::ActionsContextMenu);
    } else {
        m_panel->setContextMenuPolicy(Qt::DefaultContextMenu);
        for (QAction *action : m_menu->actions())
            m_panel->removeAction(action);
        m_panel->setKind(iconPanelKind());
    }
}

PanelKind TrayItem::iconPanelKind() const
{
    return m_desktop.placesWindows ? PanelKind::Popup : PanelKind::TransientWindow;
}

void TrayItem::makeStatusNotifierItem()
{
    m_statusNotifier = std::make_unique<StatusNotifierItem>(m_desktop.bus, QStringLiteral("Stashwick"), m_menu.get());
    m_statusNotifier->setIcon(m_mascot->icon());
    connect(m_statusNotifier.get(), &StatusNotifierItem::activated, this,
            [this](const QPoint &position) { iconClicked(clickAnchor(position)); });
    connect(m_statusNotifier.get(), &StatusNotifierItem::menuRequested, this, [this](const QPoint &position) {
        // Only where a program may place a menu; elsewhere the host shows the menu itself.
        if (m_desktop.placesWindows)
            m_menu->popup(clickAnchor(position).topLeft());
    });
    connect(m_statusNotifier.get(), &StatusNotifierItem::activationTokenGiven, this,
            [this](const QString &token) { m_activationToken = token; });
    // A host that draws the icon itself is preferred to an X tray that embeds ours: desktops
    // with both (xfce4-panel's tray takes either) start them in no set order.
    connect(m_statusNotifier.get(), &StatusNotifierItem::hostAnswered, this, [this] {
        const bool hosted = m_statusNotifier->isHosted();
        if (!m_roadSettled)
            settleRoad();
        else if (hosted && m_road != Road::StatusNotifier)
            takeRoad(Road::StatusNotifier);
        else if (!hosted && m_road == Road::StatusNotifier)
            takeRoad(xTrayIsPresent() ? Road::XEmbed : Road::None);
    });
}

void TrayItem::watchXTray()
{
    m_xembedWatch = std::make_unique<XEmbedTrayWatch>();
    connect(m_xembedWatch.get(), &XEmbedTrayWatch::trayAppeared, this, [this] {
        if (m_roadSettled && m_road == Road::None)
            takeRoad(Road::XEmbed);
    });
    connect(m_xembedWatch.get(), &XEmbedTrayWatch::trayLeft, this, [this] {
        if (m_road == Road::XEmbed)
            takeRoad(Road::None);
    });
}

bool TrayItem::xTrayIsPresent() const
{
    return m_xembedWatch && m_xembedWatch->trayIsPresent();
}

void TrayItem::makeXEmbedIcon()
{
    m_icon = new QSystemTrayIcon(m_mascot->icon(), this);
    m_icon->setToolTip(QStringLiteral("Stashwick"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            iconClicked(m_icon->geometry().isValid() ? m_icon->geometry() : clickAnchor({}));
    });
}

void TrayItem::settleRoad()
{
    m_roadSettled = true;
    if (m_statusNotifier && m_statusNotifier->isHosted())
        takeRoad(Road::StatusNotifier);
    else if (xTrayIsPresent())
        takeRoad(Road::XEmbed);
    else
        takeRoad(Road::None);
    if (auto then = std::exchange(m_afterRoadSettled, nullptr))
        then();
}

void TrayItem::takeRoad(Road road)
{
    const Road before = std::exchange(m_road, road);
    delete std::exchange(m_icon, nullptr);
    if (road == Road::XEmbed) {
        makeXEmbedIcon();
        m_icon->show();
    } else if (road == Road::StatusNotifier) {
        m_statusNotifier->setIcon(m_mascot->icon());
    }
    // A panel not built yet takes the road's shape when it is.
    if (m_panel)
        fitPanelToRoad();
    QApplication::setQuitOnLastWindowClosed(road == Road::None);
    // A host that left (ended, crashed, restarting) took the only way back to the program
    // with it: the panel window comes back in its place.
    if (before != Road::None && road == Road::None)
        showStandIn();
    if (before != road)
        emit roadChanged();
}

void TrayItem::show()
{
    if (m_icon)
        m_icon->show();
}

void TrayItem::showStandIn()
{
    if (hasTrayIcon())
        return;
    panel();
    if (m_desktop.placesWindows && !m_panel->isVisible()) {
        // By the top right corner, where trays usually are, over the library window.
        m_panel->adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_panel->move(area.right() + 1 - m_panel->width() - 16, area.top() + 16);
        }
    }
    // Active, and so above the library window: a window manager puts a window that comes up
    // without the focus under the active one, where the library window hid the panel's
    // footer. Becoming active reads nothing; only the user's click or key in it does.
    bringToFront(*m_panel);
}

void TrayItem::whenIconDrawn(std::function<void()> then)
{
    if (!m_roadSettled) {
        m_afterRoadSettled = [this, then = std::move(then)]() mutable { whenIconDrawn(std::move(then)); };
        return;
    }
    // The mascot's first pose and the panel come once the icon is on the screen, before a
    // click on the icon could ask for the panel. Decoding the pose's sheet takes a tenth of a
    // second of a processor, and the panel's text set-up (the fonts) is slow: either, sooner,
    // held back the icon itself, the placeholder symbol that stands in for the mascot.
    const auto buildPanelThen = [this, then = std::move(then)] {
        m_mascot->shown();
        panel();
        then();
    };
    QWidget *drawer = m_icon && m_icon->isVisible() ? embeddedIconWidget() : nullptr;
    if (!drawer) {
        buildPanelThen();
        return;
    }
    m_afterIconDrawn = buildPanelThen;
    drawer->installEventFilter(this);
    QTimer::singleShot(kIconWait, this, &TrayItem::iconDrawn);
}

bool TrayItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel.get()) {
        // Placed for the height it has now, the popup is placed again as it grows.
        if (event->type() == QEvent::Resize && m_panel->kind() == PanelKind::Popup && m_panel->isVisible())
            placePanel();
        return QObject::eventFilter(watched, event);
    }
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

void TrayItem::iconClicked(const QRect &anchor)
{
    // A host may report one press twice: waybar adds the report of a double click to the
    // press's when the icon was clicked a moment before. A panel that is not on the screen yet
    // cannot have been clicked away. A Wayland desktop configures a window, which Qt counts as
    // exposed, before it shows it, and shows it as it hands it the focus. There the second
    // report may also come once the panel is on the screen with the focus: a report within a
    // double click's time of the one that opened the panel window is the same click.
    const QWindow *shown = panel().isVisible() ? m_panel->windowHandle() : nullptr;
    const double now = m_services.scheduler().monotonicSeconds();
    const bool sameClick = m_panel->kind() == PanelKind::TransientWindow &&
                           now - m_panelOpenedAt < QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    if (shown && (!shown->isExposed() || m_panel->awaitsFocus() || sameClick))
        return;
    if (m_panel->isVisible() || m_popupWait.isPending()) {
        stopWaitingForFocus();
        m_panel->hide();
        return;
    }
    m_panelOpenedAt = now;
    openPanel(anchor);
}

void TrayItem::openPanel(const QRect &anchor)
{
    if (m_panel->kind() == PanelKind::Popup) {
        m_anchor = anchor;
        const QWindow *focus = QGuiApplication::focusWindow();
        if (focus && !focus->isExposed())
            openPopupOnceFocusSettles();
        else
            openPopup();
        return;
    }
    m_panel->show();
    m_panel->raise();
    m_actions.bringToFront(*m_panel, std::exchange(m_activationToken, {}));
}

void TrayItem::openPopup()
{
    m_panel->adjustSize();
    placePanel();
    m_panel->show();
    // Once shown, any frame the window has is known.
    placePanel();
    m_panel->raise();
}

// The window with the focus has just gone from the screen (minimized a moment before the
// click): Qt waits a moment for another of our windows to take the focus before it reports
// the application inactive, and it closes every popup then. A popup shown in between closes
// as it opens, so it opens once Qt has reported where the focus went.
void TrayItem::openPopupOnceFocusSettles()
{
    const auto open = [this] {
        stopWaitingForFocus();
        openPopup();
    };
    m_popupWait = m_services.scheduler().after(kFocusSettleSeconds, open);
    m_focusChange = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this, open] {
        disconnect(m_focusChange);
        // After Qt has ended the change, the closing of popups included.
        m_popupWait = m_services.scheduler().after(0, open);
    });
}

void TrayItem::stopWaitingForFocus()
{
    m_popupWait.cancel();
    disconnect(m_focusChange);
}

void TrayItem::placePanel()
{
    QScreen *screen = QGuiApplication::screenAt(m_anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_panel->move(
        panelPlacement(m_anchor, screen->geometry(), screen->availableGeometry(), m_panel->frameGeometry().size()));
}

} // namespace stashwick
