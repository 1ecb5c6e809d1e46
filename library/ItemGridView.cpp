/*
 * Runs the pane that shows one scope of the library as a grid with a search field, a sort menu and
 * item commands. Changes to the library, the search, the stored sort order or the scope lead to
 * refresh(), which computes the visible rows, puts them in the model and updates the titles and
 * the empty state. The selection is kept apart from the model as a set of item identifiers, which
 * the delegate queries while painting. Clicks and keys change it through setSelection(). Edits go
 * to the services, and their results come back as library changes.
 */
#include "library/ItemGridView.h"

#include "library/DraggedItems.h"
#include "library/EmptyStateView.h"
#include "library/ItemTileDelegate.h"
#include "library/LibraryStyle.h"
#include "library/PosterCache.h"
#include "library/TileListView.h"
#include "library/TileText.h"
#include "views/CollectionMenu.h"
#include "views/CollectionNameAlert.h"
#include "views/DestructiveConfirmation.h"
#include "views/DialogPresentation.h"
#include "views/EditFailures.h"
#include "views/LibraryErrorAlert.h"
#include "views/Palette.h"
#include "views/ShareMenu.h"
#include "views/ShellStyle.h"
#include "views/SymbolIcons.h"

#include <QActionGroup>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace stashwick {

ItemGridView::ItemGridView(Services services, GridScope scope, QWidget *parent)
    : ItemCommandsPane(parent), m_services(std::move(services)), m_scope(scope)
{
    setObjectName(QStringLiteral("itemGridPane"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Palette::background());
    background.setColor(QPalette::Base, Palette::background());
    setPalette(background);

    m_items = new ItemGridModel(this);
    // The delegate reads the selection and poster paths through these callbacks at paint time, so
    // a change of selection needs a repaint and no model change.
    m_delegate =
        new ItemTileDelegate({*m_items, m_services.posters, [this](const SavedItem &item) { return posterPath(item); },
                              [this](const SavedItem &item) { return m_selection.contains(item.id); }},
                             this);
    m_view = new TileListView(*m_delegate,
                              {[this](int row, bool toggle) { select(m_items->item(row).id, toggle); },
                               [this](int row) { open(m_items->item(row)); }, [this](int row) { startDrag(row); },
                               [this](int row, const QPoint &at) { showMenu(row, at); },
                               [this](QKeyEvent *event) { return handleKey(event); }},
                              this);
    m_view->setObjectName(QStringLiteral("itemGrid"));
    m_view->setModel(m_items);
    m_empty = new EmptyStateView(this);
    m_empty->hide();
    connect(m_empty, &EmptyStateView::actionTriggered, this, [this] {
        // The empty state has one button for several states, so its meaning comes from the state
        // that refresh() last stored.
        if (m_emptyState == GridEmptyState::NoMatching)
            showAllItems();
        else
            m_services.presentation.setLinkSheetPresented(true);
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Needs the pane's layout to be in place, as it adds the header there, and must come before
    // the body to sit above it.
    buildHeader();
    auto *body = new QGridLayout;
    // The grid and the empty state share one cell, which centres the message over the grid.
    body->addWidget(m_view, 0, 0);
    body->addWidget(m_empty, 0, 0, Qt::AlignCenter);
    layout->addLayout(body, 1);

    // The new collection receives the items the alert was opened for: the alert saves
    // before it closes, while `m_naming` still holds them.
    m_nameAlert = new CollectionNameAlert(
        {QStringLiteral("New Collection"), QStringLiteral("Create"), [] { return QString(); },
         [this](const QString &name) {
             return m_services.edits.createCollection(name, m_naming.value().value_or(QSet<QUuid>()));
         },
         [this](const QString &message) { showError(message); }},
        this);
    m_nameAlert->setObjectName(QStringLiteral("gridNewCollectionAlert"));
    bindDialog(*m_nameAlert, m_naming, [this] { m_nameAlert->resetName(); });
    m_errorAlert = new LibraryErrorAlert(m_errorMessage, this, m_services.model, m_services.edits);

    LibraryModel &model = m_services.model;
    connect(&model, &LibraryModel::libraryChanged, this, [this] {
        refresh();
        warmUpKeys();
    });
    connect(&model, &LibraryModel::isLibraryLoadedChanged, this, &ItemGridView::refresh);
    connect(&model, &LibraryModel::isWaitingForLibraryChanged, this, &ItemGridView::refresh);
    connect(&m_services.defaults, &PreferencesStore::changed, this, [this](const QString &key) {
        // The store reports changes of other preferences too, and those do not touch the grid.
        if (key == kSortKey)
            refresh();
    });
    connect(&m_services.posters, &PosterCache::posterReady, m_view->viewport(), qOverload<>(&QWidget::update));
    // The keys are made once the first screen is up: they would only hold its paint back.
    connect(m_view, &TileListView::firstPainted, this, &ItemGridView::warmUpKeys);
    // Comes last because it writes to the labels, the sort menu, the model and the empty state
    // created above.
    refresh();
}

// The first paint is checked as well as the warm-up, because warmUpKeys() starts nothing before
// it.
bool ItemGridView::keysReady() const
{
    return m_view->hasPainted() && m_warmUp.isFinished();
}

// Called on each library change and on the first paint. A change before that paint starts nothing;
// the paint then starts the work with the items the library holds at that moment.
void ItemGridView::warmUpKeys()
{
    if (m_view->hasPainted())
        m_warmUp.start(m_services.model.library().items);
}

ItemGridView::~ItemGridView() = default;

void ItemGridView::buildHeader()
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 4);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("gridTitle"));
    m_title->setFont(LibraryStyle::font(LibraryStyle::Role::PaneTitle));
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("gridSubtitle"));
    m_subtitle->setFont(LibraryStyle::font(LibraryStyle::Role::PaneSubtitle));
    ShellStyle::setTextColour(m_subtitle, Palette::secondaryText());
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch();

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("gridSearch"));
    m_search->setPlaceholderText(QStringLiteral("Creator or caption"));
    m_search->setClearButtonEnabled(true);
    useDrawnClearButton(*m_search);
    m_search->setMinimumWidth(180);
    connect(m_search, &QLineEdit::textChanged, this, &ItemGridView::refresh);
    header->addWidget(m_search);

    m_sort = new QToolButton(this);
    m_sort->setObjectName(QStringLiteral("sortMenu"));
    m_sort->setText(QStringLiteral("Sort"));
    m_sort->setIcon(symbolIcon(Symbol::ArrowUpArrowDown));
    m_sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sortMenu = new QMenu(QStringLiteral("Sort"), m_sort);
    auto *orders = new QActionGroup(m_sortMenu);
    // Lets the menu have no checked entry, which is the case when the stored sort text matches
    // none of them.
    orders->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const SortOrderEntry &entry : sortOrderEntries()) {
        QAction *action = m_sortMenu->addAction(symbolIcon(entry.symbol), entry.label);
        action->setCheckable(true);
        // refresh() compares this raw text, not the label, with the stored one to set the check
        // mark.
        action->setData(rawValue(entry.order));
        orders->addAction(action);
        // Only stores the choice. The grid is sorted again when the preference's change notice
        // arrives.
        connect(action, &QAction::triggered, this, [this, raw = rawValue(entry.order)] { setSortRaw(raw); });
    }
    m_sort->setMenu(m_sortMenu);
    header->addWidget(m_sort);

    m_saveFromLink = new QPushButton(symbolIcon(Symbol::Plus), QString(), this);
    m_saveFromLink->setObjectName(QStringLiteral("saveFromLinkButton"));
    m_saveFromLink->setToolTip(QStringLiteral("Save from a link"));
    m_saveFromLink->setAccessibleName(QStringLiteral("Save from a link"));
    connect(m_saveFromLink, &QPushButton::clicked, this,
            [this] { m_services.presentation.setLinkSheetPresented(true); });
    header->addWidget(m_saveFromLink);
    // The cast holds because the constructor installs a QVBoxLayout before it calls this.
    static_cast<QVBoxLayout *>(layout())->addLayout(header);
}

// Switches the grid to another scope and drops the selection, while the search text stays. Setting
// the current scope again changes nothing, so the selection survives it.
void ItemGridView::setScope(const GridScope &scope)
{
    if (scope == m_scope)
        return;
    m_scope = scope;
    // Cleared directly and not through setSelection(), because refresh() resets the model and
    // sends itemCommandsChanged itself.
    m_selection.clear();
    refresh();
}

QString ItemGridView::sortRaw() const
{
    return m_services.defaults.string(kSortKey).value_or(QStringLiteral("newest"));
}

void ItemGridView::setSortRaw(const QString &raw)
{
    // The stored order's change notice refreshes the grid.
    m_services.defaults.setString(kSortKey, raw);
}

// The text as typed, untrimmed, since gridEmptyState() also counts a search of spaces.
QString ItemGridView::search() const
{
    return m_search->text();
}

// Brings the pane in line with the scope, library, sort order and search. The rows are set first,
// because the subtitle, the empty state and the item commands are all read from the model
// afterwards.
void ItemGridView::refresh()
{
    const LibrarySnapshot &library = m_services.model.library();
    // Read once, so that the rows and the menu's check mark follow the same order.
    const QString sort = sortRaw();
    m_items->setRows(stashwick::visibleRows(m_scope, library, sort, search(), m_keys));
    m_title->setText(gridTitle(m_scope, library));
    const LibraryModel &model = m_services.model;
    m_subtitle->setText(gridSubtitle(m_items->rowCount(), model.isLibraryLoaded(), model.isWaitingForLibrary()));
    for (QAction *action : m_sortMenu->actions())
        action->setChecked(action->data().toString() == sort);

    // Kept in a member because the empty state's button looks at it when it is pressed.
    m_emptyState = gridEmptyState(m_scope, library,
                                  {m_items->rowCount(), m_items->rows().baseCount, model.isLibraryLoaded(), search(),
                                   model.isWaitingForLibrary()});
    if (m_emptyState == GridEmptyState::None) {
        m_empty->hide();
    } else {
        // The trayShown callback is optional: without one the tray counts as shown, and with one
        // its answer is used.
        const EmptyStateText text =
            emptyStateText(m_emptyState, !m_services.trayShown || m_services.trayShown(), model.copyElsewhere());
        m_empty->show(text.symbol, text.label, text.description, text.action);
    }
    // Sent even though the selection is the same, because the commands cover only selected items
    // that are shown, and those may have changed.
    emit itemCommandsChanged();
}

// Gives the selected items that are shown, in display order. A refresh does not prune m_selection,
// so an item hidden by a search is left out here and is selected again once the search is cleared.
QList<SavedItem> ItemGridView::selectedItems() const
{
    // The qualified name is needed: unqualified, it would find this member instead of the free
    // function.
    return stashwick::selectedItems(m_items->rows(), m_selection);
}

// The selection is replaced here so that the repaint and the commands' notice always go with it.
void ItemGridView::setSelection(QSet<QUuid> selection)
{
    m_selection = std::move(selection);
    m_view->viewport()->update();
    emit itemCommandsChanged();
}

void ItemGridView::select(const QUuid &itemID, bool toggle)
{
    setSelection(clickSelection(m_selection, itemID, toggle));
}

// The route is built over the visible rows and the scope's collection. An item that is no longer
// shown has no route, and then nothing opens.
void ItemGridView::open(const SavedItem &item)
{
    if (auto route = openRoute(m_items->rows(), item, scopeCollection(m_scope, m_services.model.library())))
        m_services.presentation.setViewer(std::move(route));
}

// Turns the selected identifiers into row positions, lets the free function of the same name
// choose the target, and makes that item the whole selection. The result says whether the key was
// used, which is reported separately from whether there is a target.
bool ItemGridView::moveSelection(ArrowKey key)
{
    QList<qsizetype> positions;
    // With nothing selected the walk over the visible rows is skipped and the list stays empty.
    if (!m_selection.isEmpty())
        for (int row = 0; row < m_items->rowCount(); ++row)
            if (m_selection.contains(m_items->item(row).id))
                positions << row;
    const KeyMove move = stashwick::moveSelection(key, positions, m_items->rowCount(), m_view->columns());
    if (move.target) {
        const SavedItem &target = m_items->item(int(*move.target));
        setSelection({target.id});
        // The selection is no concern of the view's own current item, so the view has to be told
        // to scroll.
        m_view->scrollTo(m_items->index(int(*move.target)), QAbstractItemView::EnsureVisible);
    }
    return move.handled;
}

// Takes the visible items only and replaces the selection, so items hidden by a search are not in
// it.
void ItemGridView::selectAll()
{
    const VisibleRows &visible = m_items->rows();
    QSet<QUuid> all;
    all.reserve(visible.size());
    for (qsizetype row = 0; row < visible.size(); ++row)
        all.insert(visible.at(row).id);
    setSelection(std::move(all));
}

void ItemGridView::clearSelection()
{
    setSelection({});
}

void ItemGridView::requestDelete()
{
    if (!m_selection.isEmpty())
        confirmDelete(m_selection);
}

void ItemGridView::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
}

// The commands for the chosen items, or none when no selected item is shown. Opening starts at the
// first chosen item in display order.
std::optional<ItemCommands> ItemGridView::itemCommands() const
{
    QList<SavedItem> chosen = selectedItems();
    if (chosen.isEmpty())
        return std::nullopt;
    // Copied before `chosen` is moved into the result below.
    const SavedItem first = chosen.first();
    // The commands can outlive the pane, so the closure holds a guarded pointer and does nothing
    // once the pane is gone.
    QPointer<ItemGridView> self(const_cast<ItemGridView *>(this));
    return ItemCommands{std::move(chosen), [self, first] {
                            if (self)
                                self->open(first);
                        }};
}

// Returns true when the key has been used here; false leaves it to the caller.
bool ItemGridView::handleKey(QKeyEvent *event)
{
    // Matched as the platform's standard shortcut, before the switch, which looks at the key alone
    // and not at its modifiers.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QList<SavedItem> chosen = selectedItems();
        if (chosen.isEmpty())
            return false;
        open(chosen.first());
        return true;
    }
    case Qt::Key_Left: return moveSelection(ArrowKey::Left);
    case Qt::Key_Right: return moveSelection(ArrowKey::Right);
    case Qt::Key_Up: return moveSelection(ArrowKey::Up);
    case Qt::Key_Down: return moveSelection(ArrowKey::Down);
    case Qt::Key_Delete:
    // The confirmation opens without blocking, so the selection is still unchanged when it is
    // tested here. The key counts as used only when there was something to delete.
    case Qt::Key_Backspace: requestDelete(); return !m_selection.isEmpty();
    case Qt::Key_Escape: clearSelection(); return true;
    default: return false;
    }
}

QSet<QUuid> ItemGridView::dragTargets(int row) const
{
    return actionTargets(m_selection, m_items->item(row).id);
}

// Starts a drag of the tile, or of the whole selection when the tile belongs to it. The preview
// shows the dragged tile's poster together with the number of items.
void ItemGridView::startDrag(int row)
{
    const SavedItem &item = m_items->item(row);
    const QSet<QUuid> targets = dragTargets(row);
    QImage poster;
    if (const auto path = posterPath(item)) {
        QImageReader reader(*path);
        // Applies the orientation stored in the image file, which QImageReader leaves out by
        // default.
        reader.setAutoTransform(true);
        poster = reader.read();
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(DraggedItems{targets}.toMimeData());
    drag->setPixmap(QPixmap::fromImage(dragPreview(poster, targets.size())));
    // Only copying is offered, so a drop target cannot ask for the items to be moved out of the
    // library.
    drag->exec(Qt::CopyAction);
}

void ItemGridView::showMenu(int row, const QPoint &globalPosition)
{
    std::unique_ptr<QMenu> menu = tileMenu(row);
    // exec() returns after the chosen action has run, so the menu and its submenus can be deleted
    // at the end of this function.
    menu->exec(globalPosition);
}

// Builds the menu for a tile. Opening, showing, copying and sharing act on that tile's item alone;
// deleting, adding to a collection and removing from one act on all the drag targets. The caller
// owns the menu, and deleting it also takes it off this pane's list of children.
std::unique_ptr<QMenu> ItemGridView::tileMenu(int row)
{
    // A copy, since the library can change and the rows be replaced while the menu is open.
    const SavedItem item = m_items->item(row);
    const QSet<QUuid> targets = dragTargets(row);
    const ItemCollection *collection = scopeCollection(m_scope, m_services.model.library());
    // The identifier is kept in place of the pointer, which belongs to the present library
    // snapshot.
    const std::optional<QUuid> collectionID = collection ? std::optional(collection->id) : std::nullopt;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("tileMenu"));
    for (const TileMenuEntry &entry : tileMenuEntries(item, targets.size(), collection != nullptr)) {
        switch (entry.action) {
        // `continue` goes on to the next entry, so separators and submenus skip the plain action
        // made below the switch.
        case TileAction::Separator: menu->addSeparator(); continue;
        case TileAction::AddToCollection: {
            auto *collections =
                new CollectionMenu(m_services.model, m_services.edits, m_naming, m_errorMessage, menu.get());
            collections->setItemIDs(targets);
            menu->addMenu(collections);
            continue;
        }
        case TileAction::Share:
            menu->addMenu(new ShareMenu(*m_services.sharing.handOff, m_services.model.fileURLs(item), menu.get()));
            continue;
        default: break;
        }
        QAction *action = menu->addAction(entry.title);
        connect(action, &QAction::triggered, this, [this, item, targets, collectionID, kind = entry.action] {
            switch (kind) {
            case TileAction::Open: open(item); break;
            case TileAction::ShowInFolder: showInFolder(item); break;
            case TileAction::CopyFile:
                // Our own copy, like Copy Link's: never offered back as a link the user copied.
                m_services.model.setHandledClipboardChange(
                    m_services.sharing.copyFiles(m_services.model.fileURLs(item)));
                break;
            case TileAction::OpenInDefaultApp: m_services.sharing.openFiles(m_services.model.fileURLs(item)); break;
            case TileAction::CopyLink: m_services.model.copyLink(item.source.url()); break;
            case TileAction::CopyCaption: m_services.model.copyString(item.caption.value_or(QString())); break;
            case TileAction::RemoveFromCollection:
                if (collectionID)
                    reportFailure(m_services.edits.removeFromCollection(targets, *collectionID), this,
                                  [this](const QString &message) { showError(message); });
                break;
            case TileAction::Delete: confirmDelete(targets); break;
            // These entries got no plain action above, so they do not arrive here; they are named
            // in place of a default case.
            case TileAction::AddToCollection:
            case TileAction::Share:
            case TileAction::Separator: break;
            }
        });
    }
    return menu;
}

void ItemGridView::deleteItems(const QSet<QUuid> &itemIDs)
{
    reportFailure(deleteAndDeselect(itemIDs), this, [this](const QString &message) { showError(message); });
}

// The set is taken by value so that the coroutine owns it while it waits; a reference could
// outlive the caller's set.
QCoro::Task<> ItemGridView::deleteAndDeselect(QSet<QUuid> itemIDs)
{
    // The pane may be destroyed during the wait, so it is reached only through this pointer
    // afterwards.
    const QPointer<ItemGridView> self(this);
    auto deleted = m_services.edits.deleteItems(itemIDs);
    co_await deleted;
    // A failed deletion throws past this and keeps the selection.
    if (self)
        self->setSelection(self->m_selection - itemIDs);
}

// Does nothing in a library scope or when the collection is gone, as there is then nothing to
// remove from.
void ItemGridView::removeFromCollection(const QSet<QUuid> &itemIDs)
{
    if (const ItemCollection *collection = scopeCollection(m_scope, m_services.model.library()))
        reportFailure(m_services.edits.removeFromCollection(itemIDs, collection->id), this,
                      [this](const QString &message) { showError(message); });
}

void ItemGridView::showInFolder(const SavedItem &item)
{
    if (const auto files = m_services.model.libraryFiles())
        m_services.saveFolder.reveal(item, files->fileURL(item));
}

// Asks before deleting and returns at once; the answer arrives in `finished`. m_deleting holds the
// items while the question is open and is reset on either answer.
void ItemGridView::confirmDelete(const QSet<QUuid> &itemIDs)
{
    m_deleting = itemIDs;
    const DestructiveConfirmation asked = destructiveConfirmation(
        QStringLiteral("Delete from Stashwick?"), QStringLiteral("Copies in Files stay where they are."),
        deleteTitle(itemIDs.size()), this);
    asked.dialog->setObjectName(QStringLiteral("deleteConfirmation"));
    asked.confirm->setObjectName(QStringLiteral("confirmDelete"));
    // The set is captured by value, because requestDelete() passes m_selection itself and that can
    // change before the answer.
    connect(asked.dialog, &QMessageBox::finished, this, [this, asked, itemIDs] {
        m_deleting.reset();
        if (asked.dialog->clickedButton() == asked.confirm)
            deleteItems(itemIDs);
    });
    m_deleteDialog = asked.dialog;
    asked.dialog->open();
}

// Clearing the field already refreshes the present scope. The section is then changed through the
// presentation, and m_scope is not set here.
void ItemGridView::showAllItems()
{
    m_search->clear();
    m_services.presentation.setSection(LibrarySection::items(LibraryFilter::All));
}

// Serves both the delegate and the drag preview; there is no path while no library files are
// available.
std::optional<QString> ItemGridView::posterPath(const SavedItem &item) const
{
    if (const auto files = m_services.model.libraryFiles())
        return files->posterURL(item);
    return std::nullopt;
}

} // namespace stashwick
