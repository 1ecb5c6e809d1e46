// The application's place in the desktop's tray: the mascot icon, the panel it opens and a
// menu with the settings and quitting. A desktop without a tray host gets the panel as a
// small ordinary window instead, so that the application stays usable there.
#pragma once

#include "menubar/MenuBarIcon.h"
#include "menubar/MenuBarPanel.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace stashwick {

class AppServices;
class Clipboard;
class Workspace;

class TrayItem : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> openLibrary;
        // The cover picture of a prepared save.
        PreviewCover::Preview preview;
    };

    TrayItem(AppServices &services, Workspace &workspace, Clipboard &clipboard, bool trayAvailable, Actions actions,
             QObject *parent = nullptr);
    ~TrayItem() override;

    bool hasTrayIcon() const { return m_icon != nullptr; }
    MenuBarPanel &panel() { return *m_panel; }
    MenuBarIcon &mascotIcon() { return *m_mascot; }
    // Shows the tray icon, or the panel window where there is no tray.
    void show();
    // Runs `then` once the shown icon has been drawn, so that what comes after holds the icon
    // back on no desktop. At once where no widget of ours draws it (no tray, or a tray host
    // that draws it itself); at the latest after kIconWait where a host never takes it in.
    void whenIconDrawn(std::function<void()> then);
    static constexpr std::chrono::milliseconds kIconWait{1000};
    // Brings the panel forward (a second start, a reopen).
    void bringForward();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void togglePanel();
    void iconDrawn();

    std::unique_ptr<MenuBarIcon> m_mascot;
    std::unique_ptr<MenuBarPanel> m_panel;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
    std::function<void()> m_afterIconDrawn;
};

} // namespace stashwick
