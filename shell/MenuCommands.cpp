/*
 * Builds the File, Edit and View menus and keeps their commands in step with the program. Changes
 * in the model, the presentation, the save folder, the focus or the find handler lead to
 * refresh(), which gathers the state anew and lets commandStates() decide what is enabled. A
 * triggered command acts through the services or the window's callbacks, mostly by opening the
 * window and then setting what the presentation shows. The View menu is rebuilt when the visible
 * filters change, so its actions are replaced while those of the other two menus stay.
 */
#include "shell/MenuCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <initializer_list>

namespace stashwick {

MenuCommands::MenuCommands(AppServices &services, LibraryWindow window, QObject *parent)
    : QObject(parent), m_services(services), m_window(std::move(window)),
      m_file(std::make_unique<QMenu>(QStringLiteral("File"))), m_edit(std::make_unique<QMenu>(QStringLiteral("Edit"))),
      m_view(std::make_unique<QMenu>(QStringLiteral("View")))
{
    m_saveFromLink = addCommand(*m_file, QStringLiteral("Save from a Link…"), QKeySequence(Qt::CTRL | Qt::Key_N),
                                [this] { openLibrary(&Presentation::setLinkSheetPresented); });
    m_addFile = addCommand(*m_file, QStringLiteral("Add File…"), {}, [this] { addFile(); });
    m_newCollection =
        addCommand(*m_file, QStringLiteral("New Collection…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                   [this] { openLibrary(&Presentation::setNamingCollection); });
    m_file->addSeparator();
    // Looks the focus up when triggered, so a later setFocus() needs no new connection.
    m_open = addCommand(*m_file, QStringLiteral("Open"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (m_focus && m_focus->open)
            m_focus->open();
    });
    m_showInFolder = addCommand(*m_file, QStringLiteral("Show in Folder"),
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] { showInFolder(); });
    m_copyLink = addCommand(*m_file, QStringLiteral("Copy Link"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                            [this] { copyLink(); });
    m_file->addSeparator();
    // Closing the window leaves the program in the tray; this is the window's way to end it.
    addCommand(*m_file, QStringLiteral("Quit Stashwick"), QKeySequence(Qt::CTRL | Qt::Key_Q),
               [] { QCoreApplication::quit(); });
    m_findAction = addCommand(*m_edit, QStringLiteral("Find…"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        if (m_find)
            m_find();
    });
    // Comes after the File and Edit commands because it ends in refresh(), which uses the actions
    // of all three menus.
    rebuildSections();

    AppModel &model = services.model();
    // Typed, since the library's signals are declared on the interface it implements.
    for (const auto signal : std::initializer_list<void (AppModel::*)()>{
             &AppModel::hasAgreedToTermsChanged, &AppModel::libraryUnavailableChanged, &AppModel::saveStateChanged})
        connect(&model, signal, this, &MenuCommands::refresh);
    // Goes to the rebuild rather than to refresh(), since a changed library may show other
    // filters; the rebuild refreshes in either case.
    connect(&model, &AppModel::libraryChanged, this, &MenuCommands::rebuildSections);
    connect(&services.presentation(), &Presentation::viewerChanged, this, &MenuCommands::refresh);
    connect(&services.saveFolder(), &SaveFolder::changed, this, &MenuCommands::refresh);
}

MenuCommands::~MenuCommands() = default;

QAction *MenuCommands::addCommand(QMenu &menu, const QString &title, const QKeySequence &key,
                                  std::function<void()> action)
{
    QAction *command = menu.addAction(title);
    command->setShortcut(key);
    connect(command, &QAction::triggered, this, std::move(action));
    return command;
}

void MenuCommands::setFocus(std::optional<ItemCommands> focus)
{
    m_focus = std::move(focus);
    refresh();
}

void MenuCommands::setFind(std::function<void()> find)
{
    m_find = std::move(find);
    refresh();
}

CommandStates MenuCommands::states() const
{
    const AppModel &model = m_services.model();
    // The values fill CommandContext by position, so their order must follow its fields: two
    // swapped flags would still compile.
    return commandStates({model.hasAgreedToTerms(), model.libraryUnavailable(), model.saveState().isBusy(), m_focus,
                          m_find != nullptr, m_services.presentation().viewer().has_value(),
                          m_services.saveFolder().exporting()});
}

void MenuCommands::refresh()
{
    const CommandStates enabled = states();
    m_saveFromLink->setEnabled(enabled.saveFromLink);
    m_addFile->setEnabled(enabled.addFile);
    m_newCollection->setEnabled(enabled.newCollection);
    m_open->setEnabled(enabled.open);
    m_showInFolder->setEnabled(enabled.showInFolder);
    m_copyLink->setEnabled(enabled.copyLink);
    m_findAction->setEnabled(enabled.find);
    for (QAction *section : std::as_const(m_sectionActions))
        section->setEnabled(enabled.sections);
    m_back->setEnabled(enabled.back);
}

void MenuCommands::rebuildSections()
{
    const QList<LibraryFilter> filters = visibleFilters(m_services.model().library());
    // Unchanged filters leave the menu's actions in place. The test of m_back makes the first call
    // build the menu even when there are no filters, as an empty list would equal the empty
    // m_shownFilters.
    if (m_back && filters == m_shownFilters) {
        refresh();
        return;
    }
    m_shownFilters = filters;
    // Deletes the actions the menu owns, so the section list is emptied with it and m_back is set
    // again below before refresh() touches either.
    m_view->clear();
    m_sectionActions.clear();
    m_view->addSeparator();
    for (const FilterMenuEntry &entry : filterMenuEntries(filters)) {
        // The filter is captured by value because the entry is gone once the loop ends.
        m_sectionActions << addCommand(*m_view, entry.title, entry.shortcut,
                                       [this, filter = entry.filter] { show(LibrarySection::items(filter)); });
    }
    m_sectionActions << addCommand(*m_view, QStringLiteral("History"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                                   [this] { show(LibrarySection::history()); });
    m_view->addSeparator();
    m_back = addCommand(*m_view, QStringLiteral("Back"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
                        [this] { m_services.presentation().setViewer(std::nullopt); });
    m_view->addSeparator();
    // The toggle is made elsewhere and handed in, so a rebuild only puts it back, at the end of
    // the menu.
    if (m_sidebarToggle)
        m_view->addAction(m_sidebarToggle);
    refresh();
}

void MenuCommands::setSidebarToggle(QAction *toggle)
{
    // The former toggle leaves the menu first, so at most one is shown; null just removes it.
    if (m_sidebarToggle)
        m_view->removeAction(m_sidebarToggle);
    m_sidebarToggle = toggle;
    if (toggle)
        m_view->addAction(toggle);
}

void MenuCommands::openLibrary(void (Presentation::*present)(bool))
{
    // Opens the window before the presentation changes, so that there is a window to show the
    // sheet or the naming field.
    if (m_window.open)
        m_window.open();
    (m_services.presentation().*present)(true);
}

void MenuCommands::addFile()
{
    // Without a chooser, or when it answers false, nothing opens and the presentation stays as it
    // was.
    if (!m_window.chooseFileToImport || !m_window.chooseFileToImport())
        return;
    if (m_window.open)
        m_window.open();
    m_services.presentation().setLinkSheetPresented(true);
}

void MenuCommands::show(const LibrarySection &section)
{
    if (m_window.open)
        m_window.open();
    m_services.presentation().setSection(section);
    // An open viewer is closed too, so choosing a section leaves the viewer even when that section
    // was already the current one.
    m_services.presentation().setViewer(std::nullopt);
}

void MenuCommands::showInFolder()
{
    const auto item = focusedItem(m_focus);
    // The library's files may be absent, and the item's path comes from them, so both are checked
    // before the folder is asked to reveal it.
    const auto files = m_services.model().libraryFiles();
    if (!item || !files)
        return;
    m_services.saveFolder().reveal(*item, files->fileURL(*item));
}

void MenuCommands::copyLink()
{
    if (const auto item = focusedItem(m_focus))
        m_services.model().copyLink(item->source.url());
}

} // namespace stashwick
