// The application's place in the desktop's tray: the mascot icon, the panel it opens and a
// menu with the settings and quitting. Desktops host tray icons on two roads: a
// StatusNotifierItem host on the session bus (KDE, XFCE, LXQt, the bars of Wayland
// compositors), which the item serves itself, or an X system tray (XEmbed), which Qt's tray
// icon serves. A desktop without a tray host gets the panel as a small ordinary window, until
// a host appears; a host that leaves brings that window back.
#pragma once

#include "menubar/MenuBarIcon.h"
#include "menubar/MenuBarPanel.h"
#include "platform/Scheduler.h"

#include <QDBusConnection>
#include <QObject>
#include <QRect>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace stashwick {

class AppServices;
class Clipboard;
class StatusNotifierItem;
class Workspace;
class XEmbedTrayWatch;

// What the desktop offers the tray item.
struct TrayDesktop {
    // Where StatusNotifierItem hosts take tray icons.
    QDBusConnection bus;
    // The desktop lets a program place its own windows (X11, outside a Wayland session).
    bool placesWindows = true;
    // An X display, whose system tray may take the icon.
    bool xDisplay = false;

    // The session the program runs in.
    static TrayDesktop current();
};

class TrayItem : public QObject {
    Q_OBJECT

public:
    enum class Road { StatusNotifier, XEmbed, None };

    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> openLibrary;
        // The cover picture of a prepared save.
        PreviewCover::Preview preview;
        // Brings a window in front with the desktop's activation token (empty when none).
        std::function<void(QWidget &window, const QString &activationToken)> bringToFront;
    };

    // The longest a popup waits for the focus to settle (see openPopupOnceFocusSettles()),
    // should the platform never report where it went.
    static constexpr double kFocusSettleSeconds = 0.5;

    TrayItem(AppServices &services, Workspace &workspace, Clipboard &clipboard, TrayDesktop desktop, Actions actions,
             QObject *parent = nullptr);
    ~TrayItem() override;

    Road road() const { return m_road; }
    bool hasTrayIcon() const { return m_road != Road::None; }
    // Built on first use: once the icon is drawn (whenIconDrawn()), or when asked for before.
    MenuBarPanel &panel();
    MenuBarIcon &mascotIcon() { return *m_mascot; }
    StatusNotifierItem *statusNotifierItem() const { return m_statusNotifier.get(); }
    // What watches the X tray coming and going, on an X display.
    XEmbedTrayWatch *xembedTrayWatch() const { return m_xembedWatch.get(); }
    // The desktop has said which tray host takes the icon: at once where there is no session
    // bus, else once the StatusNotifierItem watcher answered (within its time limit).
    bool roadIsSettled() const { return m_roadSettled; }
    // Shows the tray icon; where there is no tray, nothing yet (showStandIn()).
    void show();
    // Where there is no tray: the panel window, in front of the program's other windows and
    // active.
    void showStandIn();
    // Runs `then` once the road is settled and the shown icon has been drawn, so that what
    // comes after holds the icon back on no desktop; the mascot's frames begin to load then. At once where no widget of
    // ours draws it (no tray, or a tray host that draws it itself); at the latest after kIconWait where a host never
    // takes it in.
    void whenIconDrawn(std::function<void()> then);
    static constexpr std::chrono::milliseconds kIconWait{1000};
    // A click on the tray icon at `anchor` (the icon's place, or the point clicked): opens the
    // panel by it, or closes the panel when it is open and on the screen.
    void iconClicked(const QRect &anchor);

signals:
    // A tray host took the icon, or the one that had it left: hasTrayIcon() says which.
    void roadChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PanelKind iconPanelKind() const;
    void buildPanel();
    // The panel's kind and right-click menu for the road taken.
    void fitPanelToRoad();
    // The road at start, once the desktop has said which host there is.
    void settleRoad();
    void takeRoad(Road road);
    void makeXEmbedIcon();
    void makeStatusNotifierItem();
    void watchXTray();
    bool xTrayIsPresent() const;
    void openPanel(const QRect &anchor);
    void openPopup();
    void openPopupOnceFocusSettles();
    void stopWaitingForFocus();
    void placePanel();
    void iconDrawn();

    AppServices &m_services;
    Workspace &m_workspace;
    Clipboard &m_clipboard;
    TrayDesktop m_desktop;
    Actions m_actions;
    Road m_road = Road::None;
    bool m_roadSettled = false;
    std::function<void()> m_afterRoadSettled;
    std::unique_ptr<MenuBarIcon> m_mascot;
    std::unique_ptr<MenuBarPanel> m_panel;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    std::unique_ptr<StatusNotifierItem> m_statusNotifier;
    std::unique_ptr<XEmbedTrayWatch> m_xembedWatch;
    // Where the popup opened from, to place it again as it grows.
    QRect m_anchor;
    // A popup waiting for the focus to settle: the deadline, then its opening.
    ScheduledCall m_popupWait;
    QMetaObject::Connection m_focusChange;
    // The token a host gave for the window the next click brings up.
    QString m_activationToken;
    // When a click on the icon last opened the panel (the scheduler's monotonic seconds).
    double m_panelOpenedAt = -std::numeric_limits<double>::infinity();
    std::function<void()> m_afterIconDrawn;
};

} // namespace stashwick
