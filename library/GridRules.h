// What the item grid shows and how its selection moves, as plain functions over the library
// snapshot and the grid's own state, so that each rule is checked without pixels.
#pragma once

#include "core/LibrarySnapshot.h"
#include "library/GridScope.h"
#include "model/LibraryModel.h"
#include "views/Presentation.h"
#include "views/SymbolIcons.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace stashwick {

class ItemKeyCache;

// The scope's collection; none for a library scope or a collection that is gone.
const ItemCollection *scopeCollection(const GridScope &scope, const LibrarySnapshot &library);
// The positions in the library's items of the scope's items, in stored order, before search
// and sort.
QList<qsizetype> basePositions(const GridScope &scope, const LibrarySnapshot &library);
// The stored sort text's order; newest when it names none.
LibrarySortOrder sortOrderOrNewest(const QString &sortRaw);

// The items a grid shows, as positions in the library's items, which it shares rather than
// copies: working out what to show costs a list of positions, however large the items.
struct VisibleRows {
    QList<SavedItem> items;  // the library's items
    QList<qsizetype> rows;   // the shown ones, in display order, as positions in `items`
    qsizetype baseCount = 0; // the scope's items before search and filter

    qsizetype size() const { return rows.size(); }
    const SavedItem &at(qsizetype row) const { return items.at(rows.at(row)); }
    // The display row of the item; -1 when it is not shown.
    qsizetype rowOf(const QUuid &itemID) const;
    QList<SavedItem> toList() const;
};
// The base items that the scope's filter and the trimmed search admit, in the chosen order,
// with the items' search and sort keys kept in `keys` from one call to the next.
VisibleRows visibleRows(const GridScope &scope, const LibrarySnapshot &library, const QString &sortRaw,
                        const QString &search, ItemKeyCache &keys);

QString gridTitle(const GridScope &scope, const LibrarySnapshot &library);
// "12 items", in the user's locale.
QString itemCountText(qsizetype count);
// Under the grid's title: the count of the items shown once the library has loaded; before,
// what the load is doing, never a count of the library it has not read yet.
QString gridSubtitle(qsizetype count, bool isLibraryLoaded, bool isWaitingForLibrary);

enum class GridEmptyState { None, NoMatching, EmptyLibrary, EmptyCollection, WaitingForLibrary };

struct GridEmptyFacts {
    qsizetype visibleCount = 0;
    qsizetype baseCount = 0;
    bool isLibraryLoaded = false;
    QString search; // untrimmed: a search of spaces still counts
    bool isWaitingForLibrary = false;
};
GridEmptyState gridEmptyState(const GridScope &scope, const LibrarySnapshot &library, const GridEmptyFacts &facts);

struct EmptyStateText {
    QString label;
    Symbol symbol;
    QString description;
    QString action; // empty when the state offers no button
};
// `trayShown`: the desktop's tray shows the icon, else the panel is a window of its own.
// `elsewhere`: the copy a wait for the library is about, where it runs beyond this one's locks.
EmptyStateText emptyStateText(GridEmptyState state, bool trayShown,
                              const std::optional<CopyElsewhere> &elsewhere = std::nullopt);

struct SortOrderEntry {
    LibrarySortOrder order;
    QString label;
    Symbol symbol;
};
QList<SortOrderEntry> sortOrderEntries();

// How many columns the adaptive grid shows in a width (150-wide columns, 14 apart).
int columnCount(double gridWidth);
// The width of each column: the space shared out, at most 220.
double columnWidth(double gridWidth, int columns);

enum class ArrowKey { Left, Right, Up, Down };

struct KeyMove {
    bool handled = false;
    std::optional<qsizetype> target; // the position that becomes the whole selection
};
// An arrow key over `count` visible items whose selected positions are `selected`.
KeyMove moveSelection(ArrowKey key, QList<qsizetype> selected, qsizetype count, int columns);

// A click: with `toggle` (Ctrl held) the item flips in or out; else it alone is selected.
QSet<QUuid> clickSelection(const QSet<QUuid> &selection, const QUuid &itemID, bool toggle);
// What a tile's menu or drag acts on: the selection when it holds the tile, else the tile.
QSet<QUuid> actionTargets(const QSet<QUuid> &selection, const QUuid &tileItemID);
// The visible items that are selected, in display order.
QList<SavedItem> selectedItems(const VisibleRows &visible, const QSet<QUuid> &selection);
// The viewer's route for opening `item` among the visible items; none when it is not shown.
std::optional<ViewerRoute> openRoute(const VisibleRows &visible, const SavedItem &item,
                                     const ItemCollection *collection);

} // namespace stashwick
