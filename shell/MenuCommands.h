// The application's own menu commands, as menus the library window puts in its menu bar:
// saving from a link, adding a file, a new collection, the focused item's commands, quitting,
// finding in the library and moving between its sections. Which of them may run follows the
// model, the navigation state and what the focused view publishes.
#pragma once

#include "shell/AppServices.h"
#include "shell/CommandRules.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace stashwick {

class MenuCommands : public QObject {
    Q_OBJECT

public:
    // What the commands need of the library window.
    struct LibraryWindow {
        // Opens the window or brings it forward.
        std::function<void()> open;
        // Asks for one video or sound file and starts its import; false when cancelled or refused.
        std::function<bool()> chooseFileToImport;
    };

    MenuCommands(AppServices &services, LibraryWindow window, QObject *parent = nullptr);
    ~MenuCommands() override;

    QMenu &fileMenu() { return *m_file; }
    QMenu &editMenu() { return *m_edit; }
    QMenu &viewMenu() { return *m_view; }

    // The focused view's items and its find action; none when it publishes nothing.
    void setFocus(std::optional<ItemCommands> focus);
    void setFind(std::function<void()> find);
    // The window's item that hides or shows its sidebar, kept last in the View menu.
    void setSidebarToggle(QAction *toggle);

    // The current enabled states, as the menus show them.
    CommandStates states() const;

private:
    QAction *addCommand(QMenu &menu, const QString &title, const QKeySequence &key, std::function<void()> action);
    void openLibrary(void (Presentation::*present)(bool));
    void addFile();
    void show(const LibrarySection &section);
    void showInFolder();
    void copyLink();
    void rebuildSections();
    void refresh();

    AppServices &m_services;
    const LibraryWindow m_window;
    std::optional<ItemCommands> m_focus;
    std::function<void()> m_find;
    std::unique_ptr<QMenu> m_file;
    std::unique_ptr<QMenu> m_edit;
    std::unique_ptr<QMenu> m_view;
    QPointer<QAction> m_sidebarToggle;
    QList<LibraryFilter> m_shownFilters;
    QList<QAction *> m_sectionActions;
    QAction *m_saveFromLink = nullptr;
    QAction *m_addFile = nullptr;
    QAction *m_newCollection = nullptr;
    QAction *m_open = nullptr;
    QAction *m_showInFolder = nullptr;
    QAction *m_copyLink = nullptr;
    QAction *m_findAction = nullptr;
    QAction *m_back = nullptr;
};

} // namespace stashwick
