// The library window's main pane for a filter or a collection: a title with the item
// count, a search field, the sort menu and "Save from a link", and the grid of tiles with
// its selection, keys, context menu, deletion and drag. It keeps no copy of the library:
// the visible list is rebuilt from the model's snapshot whenever that, the search, the
// sort or the scope changes.
#pragma once

#include "library/FileSharing.h"
#include "library/GridRules.h"
#include "library/ItemGridModel.h"
#include "library/ItemKeyCache.h"
#include "library/KeyWarmUp.h"
#include "model/LibraryEditing.h"
#include "model/LibraryModel.h"
#include "model/SaveFolder.h"
#include "platform/PreferencesStore.h"
#include "views/ItemCommandsPane.h"
#include "views/OptionalState.h"
#include "views/Presentation.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace stashwick {

class CollectionNameAlert;
class EmptyStateView;
class LibraryErrorAlert;
class ItemTileDelegate;
class PosterCache;
class TileListView;

class ItemGridView : public ItemCommandsPane {
    Q_OBJECT

public:
    static inline const QString kSortKey = QStringLiteral("library.sort");

    struct Services {
        LibraryModel &model;
        LibraryEditing &edits;
        Presentation &presentation;
        SaveFolder &saveFolder;
        PreferencesStore &defaults;
        PosterCache &posters;
        FileSharing sharing;
        // Whether the tray shows the icon; unset, it does.
        std::function<bool()> trayShown;
    };

    ItemGridView(Services services, GridScope scope, QWidget *parent = nullptr);
    ~ItemGridView() override;

    const GridScope &scope() const { return m_scope; }
    // A new scope clears the selection; the search, the sort and the scroll stay.
    void setScope(const GridScope &scope);

    const VisibleRows &visibleRows() const { return m_items->rows(); }
    // The visible items as a list of their own (a copy of each).
    QList<SavedItem> visibleItems() const { return m_items->rows().toList(); }
    // Whether every item's search and sort keys are made, so that no search or sort makes any.
    bool keysReady() const;
    const QSet<QUuid> &selection() const { return m_selection; }
    QList<SavedItem> selectedItems() const;
    QString sortRaw() const;
    void setSortRaw(const QString &raw);
    QString search() const;
    GridEmptyState emptyState() const { return m_emptyState; }
    const std::optional<QSet<QUuid>> &deleting() const { return m_deleting; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage.value(); }
    const std::optional<QSet<QUuid>> &naming() const { return m_naming.value(); }

    // Selection and keys.
    void select(const QUuid &itemID, bool toggle);
    void open(const SavedItem &item);
    bool moveSelection(ArrowKey key);
    void selectAll();
    void clearSelection();
    // Asks to delete the whole selection, hidden items included.
    void requestDelete();
    // Puts the keyboard focus into the search field.
    void focusSearch();
    // What the item commands act on; none while no visible item is selected.
    std::optional<ItemCommands> itemCommands() const override;

    // Item actions.
    void deleteItems(const QSet<QUuid> &itemIDs);
    // Takes the items out of the collection shown; nothing in a library pane.
    void removeFromCollection(const QSet<QUuid> &itemIDs);
    void showInFolder(const SavedItem &item);
    // The menu of the tile at `row`, built for its targets.
    std::unique_ptr<QMenu> tileMenu(int row);
    // The drag that starts on the tile at `row`: its payload and picture.
    QSet<QUuid> dragTargets(int row) const;

    TileListView &tileView() { return *m_view; }
    // The tray came or went: the empty library names the icon or the panel window to click.
    void trayChanged() { refresh(); }

private:
    void buildHeader();
    void refresh();
    // Makes the library's search and sort keys between events, once the grid has painted.
    void warmUpKeys();
    void setSelection(QSet<QUuid> selection);
    bool handleKey(QKeyEvent *event);
    void startDrag(int row);
    void showMenu(int row, const QPoint &globalPosition);
    void confirmDelete(const QSet<QUuid> &itemIDs);
    QCoro::Task<> deleteAndDeselect(QSet<QUuid> itemIDs);
    void showError(const QString &message) { m_errorMessage.set(message); }
    void showAllItems();
    std::optional<QString> posterPath(const SavedItem &item) const;

    Services m_services;
    GridScope m_scope;
    QSet<QUuid> m_selection;
    ItemKeyCache m_keys;
    KeyWarmUp m_warmUp{m_keys};
    GridEmptyState m_emptyState = GridEmptyState::None;
    std::optional<QSet<QUuid>> m_deleting;
    OptionalState<QSet<QUuid>> m_naming;
    OptionalState<QString> m_errorMessage;

    ItemGridModel *m_items = nullptr;
    ItemTileDelegate *m_delegate = nullptr;
    TileListView *m_view = nullptr;
    EmptyStateView *m_empty = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_sort = nullptr;
    QMenu *m_sortMenu = nullptr;
    QPushButton *m_saveFromLink = nullptr;
    QPointer<QMessageBox> m_deleteDialog;
    CollectionNameAlert *m_nameAlert = nullptr;
    LibraryErrorAlert *m_errorAlert = nullptr;
};

} // namespace stashwick
