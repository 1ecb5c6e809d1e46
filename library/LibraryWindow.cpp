/*
 * Builds the main window as two nested stacks: the outer one shows the agreement, the unavailable
 * notice or the library, and the inner one, beside the sidebar, shows the grid, the history or a
 * viewer. Signals from the model and the presentation say only that something changed;
 * updateContent and updateDetail then read the current state again and pick the page. Each detail
 * change ends in publishCommands, which passes the shown pane's commands out through the callbacks
 * in Parts. The link sheet is a dialog kept in step with a presentation flag in both directions.
 */
#include "library/LibraryWindow.h"

#include "library/EmptyStateView.h"
#include "library/HistoryView.h"
#include "library/ItemGridView.h"
#include "library/LibraryStyle.h"
#include "library/PosterCache.h"
#include "library/Sidebar.h"
#include "library/TileListView.h"
#include "views/ItemCommandsPane.h"
#include "views/Palette.h"
#include "views/SupportTexts.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace stashwick {

namespace {

// Where the viewer goes until the window is given one.
QWidget *viewerStandIn(QWidget *parent)
{
    auto *pane = new QLabel(QStringLiteral("The viewer opens here."), parent);
    pane->setObjectName(QStringLiteral("viewerStandIn"));
    pane->setAlignment(Qt::AlignCenter);
    return pane;
}

} // namespace

LibraryWindow::LibraryWindow(Services services, Parts parts, QWidget *parent)
    : QMainWindow(parent), m_services(std::move(services)), m_parts(std::move(parts)),
      m_posters(std::make_unique<PosterCache>())
{
    setObjectName(kWindowIdentifier);
    setWindowTitle(QStringLiteral("Stashwick"));
    setMinimumSize(LibraryStyle::kMinimumWindowSize);
    // Called from the constructor, this runs the class's own sizeHint, so the window starts at
    // 1040 by 700.
    resize(sizeHint());
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::background());
    setPalette(background);
    setAutoFillBackground(true);

    m_pages = new QStackedWidget(this);
    // Without a factory an empty widget takes the page's place, so updateContent has a page to
    // raise in either case.
    m_agreement = m_parts.makeAgreement ? m_parts.makeAgreement(m_pages) : new QWidget(m_pages);
    m_agreement->setObjectName(QStringLiteral("agreementPage"));
    m_unavailable = new EmptyStateView(m_pages);
    m_unavailable->setObjectName(QStringLiteral("unavailableLibrary"));
    m_unavailable->show(Symbol::ExclamationmarkTriangle, unavailableLibraryTitle(), unavailableLibraryDescription());

    m_split = new QSplitter(Qt::Horizontal, m_pages);
    m_split->setObjectName(QStringLiteral("librarySplit"));
    m_split->setChildrenCollapsible(false);
    m_sidebar = new Sidebar(m_services.model, m_services.model, m_services.presentation, m_split);
    m_details = new QStackedWidget(m_split);
    // The grid is built with the scope of the section already chosen. If that section shows no
    // grid, it starts with a default scope, and updateDetail sets the real one before raising it.
    const WindowDetail first = windowDetail(std::nullopt, m_services.presentation.section());
    m_grid = new ItemGridView({m_services.model, m_services.model, m_services.presentation, m_services.saveFolder,
                               m_services.defaults, *m_posters, m_services.sharing, m_parts.trayShown},
                              first.kind == WindowDetail::Kind::Grid ? first.scope : GridScope{}, m_details);
    m_history = new HistoryView(m_services.model, m_services.presentation, *m_posters, m_details);
    m_details->addWidget(m_grid);
    m_details->addWidget(m_history);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_details);
    // Only the details pane, at index 1, is given a stretch factor, so a wider window widens it
    // and not the sidebar. The starting widths are 220 and 1040 - 220 = 820.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes(
        {LibraryStyle::kSidebarIdealWidth, LibraryStyle::kIdealWindowSize.width() - LibraryStyle::kSidebarIdealWidth});
    m_sidebarToggle = new QAction(sidebarToggleTitle(true), this);
    m_sidebarToggle->setObjectName(QStringLiteral("sidebarToggle"));
    connect(m_sidebarToggle, &QAction::triggered, this, &LibraryWindow::toggleSidebar);

    m_pages->addWidget(m_agreement);
    m_pages->addWidget(m_unavailable);
    m_pages->addWidget(m_split);
    setCentralWidget(m_pages);

    HistoryModel &model = m_services.model;
    connect(&model, &HistoryModel::hasAgreedToTermsChanged, this, &LibraryWindow::updateContent);
    connect(&model, &HistoryModel::libraryUnavailableChanged, this, &LibraryWindow::updateContent);
    Presentation &presentation = m_services.presentation;
    // The viewer's route is dropped first, so the detail is worked out from the new section. The
    // direct updateDetail is needed when no viewer was open and the route does not change; a
    // repeated pass finds m_viewer already null and moves no focus.
    connect(&presentation, &Presentation::sectionChanged, this, [this] {
        m_services.presentation.setViewer(std::nullopt);
        updateDetail();
    });
    connect(&presentation, &Presentation::viewerChanged, this, &LibraryWindow::updateDetail);
    connect(&presentation, &Presentation::isLinkSheetPresentedChanged, this, &LibraryWindow::presentSheet);
    connect(m_grid, &ItemCommandsPane::itemCommandsChanged, this, &LibraryWindow::publishCommands);
    // The connections above report later changes only, so the state the window opens with is
    // applied by hand, once the pages exist.
    updateContent();
    updateDetail();
    presentSheet();
}

// Withdraws what publishCommands handed out, so menus or shortcuts fed by it do not keep offering
// commands for a window that is gone.
LibraryWindow::~LibraryWindow()
{
    if (m_parts.publishItemCommands)
        m_parts.publishItemCommands(std::nullopt);
    if (m_parts.publishFind)
        m_parts.publishFind(nullptr);
}

// The menu bar does not take ownership of these menus, so whoever made them must keep them alive.
void LibraryWindow::addMenus(const QList<QMenu *> &menus)
{
    for (QMenu *menu : menus)
        menuBar()->addMenu(menu);
}

QSize LibraryWindow::sizeHint() const
{
    return LibraryStyle::kIdealWindowSize;
}

QWidget *LibraryWindow::detailWidget() const
{
    return m_details->currentWidget();
}

// All three pages exist from construction, so switching only raises one; the detail chosen inside
// the library page stays as it was.
void LibraryWindow::updateContent()
{
    m_content = windowContent(m_services.model.hasAgreedToTerms(), m_services.model.libraryUnavailable());
    switch (m_content) {
    case WindowContent::Agreement: m_pages->setCurrentWidget(m_agreement); break;
    case WindowContent::Unavailable:
        // Another copy that holds the library is named; other failures are told in the panel.
        if (const std::optional<CopyElsewhere> elsewhere = m_services.model.copyElsewhere())
            m_unavailable->show(Symbol::ExclamationmarkTriangle, unavailableLibraryTitle(),
                                unavailableLibraryReason(std::nullopt, elsewhere));
        m_pages->setCurrentWidget(m_unavailable);
        break;
    case WindowContent::Library: m_pages->setCurrentWidget(m_split); break;
    }
}

void LibraryWindow::updateDetail()
{
    const std::optional<ViewerRoute> &route = m_services.presentation.viewer();
    m_detail = windowDetail(route, m_services.presentation.section());
    // The test on the kind comes first, so a step from one viewer route to another never closes
    // the viewer. The result is true only if a viewer was really open: going from viewer to grid
    // moves the focus below, while going from history to grid leaves it where it is.
    const bool leavesViewer = m_detail.kind != WindowDetail::Kind::Viewer && closeViewer();
    switch (m_detail.kind) {
    case WindowDetail::Kind::Viewer:
        // Built once as the detail turns to it: every later route, a step included, is the
        // viewer's own to follow in place.
        if (!m_viewer)
            openViewer(*route);
        break;
    case WindowDetail::Kind::Grid:
        m_grid->setScope(m_detail.scope);
        m_details->setCurrentWidget(m_grid);
        // The arrows go on moving through the items the viewer came from, not the sidebar's rows.
        if (leavesViewer)
            m_grid->tileView().setFocus(Qt::OtherFocusReason);
        break;
    case WindowDetail::Kind::History: m_details->setCurrentWidget(m_history); break;
    }
    // Published last, because commandsPane reads both m_detail and m_viewer, which are settled
    // only now.
    publishCommands();
}

void LibraryWindow::openViewer(const ViewerRoute &route)
{
    m_viewer = m_parts.makeViewer ? m_parts.makeViewer(route, m_details) : viewerStandIn(m_details);
    m_details->addWidget(m_viewer);
    m_details->setCurrentWidget(m_viewer);
    if (auto *pane = qobject_cast<ItemCommandsPane *>(m_viewer))
        connect(pane, &ItemCommandsPane::itemCommandsChanged, this, &LibraryWindow::publishCommands);
}

// Returns whether a viewer was open. The member is cleared before the stack changes, so code that
// runs during the removal already finds no viewer. Removing a widget from the stack does not
// delete it, hence the separate deletion.
bool LibraryWindow::closeViewer()
{
    QWidget *viewer = std::exchange(m_viewer, nullptr);
    if (!viewer)
        return false;
    // Taken off the stack it is hidden, and it dropped its page and player already, on the same
    // change of route. It may be inside its own Back or Escape still: it goes once that is over.
    m_details->removeWidget(viewer);
    viewer->deleteLater();
    return true;
}

// Null means there are no item commands to offer: the history is shown, or the viewer is of
// another type. Callers must check for it.
ItemCommandsPane *LibraryWindow::commandsPane() const
{
    switch (m_detail.kind) {
    case WindowDetail::Kind::Grid: return m_grid;
    case WindowDetail::Kind::Viewer: return qobject_cast<ItemCommandsPane *>(m_viewer);
    case WindowDetail::Kind::History: return nullptr;
    }
    return nullptr;
}

void LibraryWindow::publishCommands()
{
    const bool gridShown = m_detail.kind == WindowDetail::Kind::Grid;
    if (m_parts.publishItemCommands) {
        const ItemCommandsPane *pane = commandsPane();
        m_parts.publishItemCommands(pane ? pane->itemCommands() : std::nullopt);
    }
    // Find is offered only while the grid is the detail. The callback may be kept by its receiver,
    // so it holds a guarded pointer and does nothing once the grid is destroyed.
    if (m_parts.publishFind)
        m_parts.publishFind(gridShown ? std::function<void()>([grid = QPointer<ItemGridView>(m_grid)] {
            if (grid)
                grid->focusSearch();
        })
                                      : nullptr);
}

void LibraryWindow::presentSheet()
{
    const bool wanted = m_services.presentation.isLinkSheetPresented();
    if (!wanted) {
        // Closing makes the dialog emit finished, so sheetClosed does the clearing up here just as
        // when the user closes the sheet.
        if (m_sheet)
            m_sheet->close();
        return;
    }
    // A sheet already up is kept, so a repeated request does not open a second one.
    if (m_sheet || !m_parts.makeLinkSheet)
        return;
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("linkSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = m_parts.makeLinkSheet(sheet);
    layout->addWidget(content);
    // The signal tells of later changes only, so the title the content already has is copied
    // first.
    sheet->setWindowTitle(content->windowTitle());
    connect(content, &QWidget::windowTitleChanged, sheet, &QWidget::setWindowTitle);
    connect(sheet, &QDialog::finished, this, &LibraryWindow::sheetClosed);
    m_sheet = sheet;
    // Unlike exec, open returns at once and blocks only this window. m_sheet is set before it, so
    // a call to presentSheet while the dialog is opening finds the sheet.
    sheet->open();
}

void LibraryWindow::sheetClosed()
{
    // Cleared before the flag, because changing the flag can call presentSheet again, which must
    // not find a sheet that is already closing.
    m_sheet = nullptr;
    m_services.presentation.setLinkSheetPresented(false);
    // A running attempt goes on, and the sheet can come back to it; any other ends here.
    if (!m_services.model.saveState().isBusy())
        m_services.model.dismissSaveSheet();
}

void LibraryWindow::toggleSidebar()
{
    // isHidden tells whether the sidebar itself was hidden. isVisible would also be false while
    // another page covers it or the window is not shown.
    const bool show = m_sidebar->isHidden();
    m_sidebar->setVisible(show);
    m_sidebarToggle->setText(sidebarToggleTitle(show));
}

// After a launch at login the first showing is undone, unless the terms still need agreeing to.
// The mark is cleared first, so the next showing stays open. The close waits for the event loop,
// because the window is still in the middle of being shown here.
void LibraryWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_parts.launchedAtLogin || !m_parts.launchedAtLogin())
        return;
    if (m_parts.clearLaunchedAtLogin)
        m_parts.clearLaunchedAtLogin();
    if (m_services.model.hasAgreedToTerms())
        QTimer::singleShot(0, this, &QWidget::close);
}

} // namespace stashwick
