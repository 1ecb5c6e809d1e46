// The application's one library window: the terms until they are accepted, a message when
// the library cannot be opened, and otherwise the sidebar beside a detail pane that shows
// the viewer, an item grid or the history. It keeps no state of its own: it follows the
// model and the navigation state, presents the "Save from a link" sheet while asked to,
// closes the viewer whenever the section changes, and closes itself once after a start at
// login.
#pragma once

#include "library/FileSharing.h"
#include "library/WindowRules.h"
#include "model/HistoryModel.h"
#include "model/SaveFolder.h"
#include "platform/PreferencesStore.h"
#include "views/Presentation.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

#include <QDialog>
class QAction;
class QMenu;
class QSplitter;
class QStackedWidget;

namespace stashwick {

class EmptyStateView;
class HistoryView;
class ItemCommandsPane;
class ItemGridView;
class PosterCache;
class Sidebar;

class LibraryWindow : public QMainWindow {
    Q_OBJECT

public:
    struct Services {
        HistoryModel &model;
        SaveFolder &saveFolder;
        Presentation &presentation;
        PreferencesStore &defaults;
        FileSharing sharing;
    };

    // What the shell puts into the window; every factory may be left empty.
    struct Parts {
        // The terms card shown until the terms are accepted.
        std::function<QWidget *(QWidget *parent)> makeAgreement;
        // The item viewer, built with the route that opens it; it follows every later route
        // itself, until the route is cleared and the window deletes it. Empty shows a plain
        // stand-in pane. A viewer that is an ItemCommandsPane has its item published as the
        // item commands' focus.
        std::function<QWidget *(const ViewerRoute &route, QWidget *parent)> makeViewer;
        // The "Save from a link" sheet's content.
        std::function<QWidget *(QWidget *parent)> makeLinkSheet;
        // The login-launch flag of the services: read, then cleared.
        std::function<bool()> launchedAtLogin;
        std::function<void()> clearLaunchedAtLogin;
        // What the grid offers the menu commands: its selected items, and its find action.
        std::function<void(std::optional<ItemCommands>)> publishItemCommands;
        std::function<void(std::function<void()>)> publishFind;
        // Whether the tray shows the icon, which the empty library tells the user to click.
        std::function<bool()> trayShown;
    };

    static inline const QString kWindowIdentifier = QStringLiteral("library");

    LibraryWindow(Services services, Parts parts, QWidget *parent = nullptr);
    ~LibraryWindow() override;

    WindowContent content() const { return m_content; }
    WindowDetail detail() const { return m_detail; }
    // The menus the window shows in its menu bar.
    void addMenus(const QList<QMenu *> &menus);

    Sidebar &sidebar() { return *m_sidebar; }
    // Hides or shows the sidebar; its title says which it will do.
    QAction *sidebarToggle() const { return m_sidebarToggle; }
    ItemGridView &grid() { return *m_grid; }
    HistoryView &history() { return *m_history; }
    PosterCache &posters() { return *m_posters; }
    QWidget *detailWidget() const;
    QDialog *linkSheet() const { return m_sheet; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateContent();
    void updateDetail();
    void openViewer(const ViewerRoute &route);
    // Says whether there was a viewer to close.
    bool closeViewer();
    void presentSheet();
    void sheetClosed();
    // The pane on show whose items the item commands act on, if any.
    ItemCommandsPane *commandsPane() const;
    void publishCommands();
    void toggleSidebar();

    Services m_services;
    Parts m_parts;
    WindowContent m_content = WindowContent::Library;
    WindowDetail m_detail;
    std::unique_ptr<PosterCache> m_posters;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_agreement = nullptr;
    EmptyStateView *m_unavailable = nullptr;
    QSplitter *m_split = nullptr;
    Sidebar *m_sidebar = nullptr;
    QAction *m_sidebarToggle = nullptr;
    QStackedWidget *m_details = nullptr;
    ItemGridView *m_grid = nullptr;
    HistoryView *m_history = nullptr;
    QWidget *m_viewer = nullptr;
    QPointer<QDialog> m_sheet;
};

} // namespace stashwick
