// The application's place in the desktop's tray: the icon, the panel it opens and a menu
// with the settings and quitting. A desktop without a tray host gets the panel as a small
// ordinary window instead, so that the application stays usable there.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace stashwick {

class AppServices;
class TrayPanel;
class Workspace;

class TrayItem : public QObject {
    Q_OBJECT

public:
    TrayItem(AppServices &services, Workspace &workspace, bool trayAvailable, std::function<void()> openSettings,
             QObject *parent = nullptr);
    ~TrayItem() override;

    bool hasTrayIcon() const { return m_icon != nullptr; }
    TrayPanel &panel() { return *m_panel; }
    // Shows the tray icon, or the panel window where there is no tray.
    void show();
    // Brings the panel forward (a second start, a reopen).
    void bringForward();

private:
    void togglePanel();

    std::unique_ptr<TrayPanel> m_panel;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
};

} // namespace stashwick
