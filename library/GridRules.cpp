/*
 * Decides what the item grid shows and how it responds, as free functions over a library snapshot
 * that hold no widget state. A scope, sort order and search become a list of positions into the
 * snapshot's items, and the selection, keyboard and viewer functions work on rows of that list. A
 * position indexes the library's items while a row indexes the shown ones, so the two must not be
 * mixed. The count taken before filtering travels with the rows, because the empty-state choice
 * needs it.
 */
#include "library/GridRules.h"

#include "library/ItemKeyCache.h"
#include "model/LibraryRules.h"
#include "views/SummaryLines.h"
#include "views/SupportTexts.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace stashwick {

namespace {

constexpr double kMinimumColumn = 150;
constexpr double kMaximumColumn = 220;
constexpr double kSpacing = 14;

} // namespace

// Null when the scope is not a collection or its collection is no longer in the library. The
// pointer leads into the snapshot, so it is valid only while that snapshot lives unchanged.
const ItemCollection *scopeCollection(const GridScope &scope, const LibrarySnapshot &library)
{
    if (scope.kind != GridScope::Kind::Collection)
        return nullptr;
    const auto found =
        std::find_if(library.collections.cbegin(), library.collections.cend(),
                     [&](const ItemCollection &collection) { return collection.id == scope.collectionID; });
    return found == library.collections.cend() ? nullptr : &*found;
}

// Positions come out in library order, not in the collection's own. Identifiers in the collection
// that match no item are dropped.
QList<qsizetype> basePositions(const GridScope &scope, const LibrarySnapshot &library)
{
    QList<qsizetype> positions;
    const ItemCollection *collection = scopeCollection(scope, library);
    // A collection that is gone gives no items; without this check the null pointer below would
    // mean the whole library.
    if (scope.kind != GridScope::Kind::Library && !collection)
        return positions;
    positions.reserve(collection ? collection->itemIDs.size() : library.items.size());
    for (qsizetype position = 0; position < library.items.size(); ++position)
        if (!collection || collection->itemIDs.contains(library.items[position].id))
            positions << position;
    return positions;
}

LibrarySortOrder sortOrderOrNewest(const QString &sortRaw)
{
    return librarySortOrderFromRawValue(sortRaw).value_or(LibrarySortOrder::Newest);
}

qsizetype VisibleRows::rowOf(const QUuid &itemID) const
{
    for (qsizetype row = 0; row < rows.size(); ++row)
        if (at(row).id == itemID)
            return row;
    return -1;
}

QList<SavedItem> VisibleRows::toList() const
{
    QList<SavedItem> list;
    list.reserve(rows.size());
    for (const qsizetype position : rows)
        list << items.at(position);
    return list;
}

VisibleRows visibleRows(const GridScope &scope, const LibrarySnapshot &library, const QString &sortRaw,
                        const QString &search, ItemKeyCache &keys)
{
    // The kind filter applies to the whole library only; a collection ignores any filter its scope
    // carries.
    const LibraryFilter filter = scope.kind == GridScope::Kind::Library ? scope.filter : LibraryFilter::All;
    const ItemKeyCache::Query query = keys.query(search.trimmed());
    VisibleRows visible{library.items, {}, 0};
    const QList<qsizetype> base = basePositions(scope, library);
    visible.baseCount = base.size();
    // The whole library's order is kept from one call to the next: the shown items are the
    // admitted ones, taken in that order.
    const QList<qsizetype> &ordered = keys.sortedPositions(library.items, sortOrderOrNewest(sortRaw));
    if (base.size() == library.items.size() && query.isEmpty() && filter == LibraryFilter::All) {
        visible.rows = ordered;
    } else {
        // When the base is the whole library the flags start out true and need no marking;
        // otherwise they start false and only the base positions are set.
        std::vector<bool> inBase(std::size_t(library.items.size()), base.size() == library.items.size());
        if (base.size() != library.items.size())
            for (const qsizetype position : base)
                inBase[std::size_t(position)] = true;
        visible.rows = keys.admitted(library.items, ordered, inBase, filter, query);
    }
    keys.keepOnly(library.items);
    return visible;
}

QString gridTitle(const GridScope &scope, const LibrarySnapshot &library)
{
    if (scope.kind == GridScope::Kind::Collection) {
        const ItemCollection *collection = scopeCollection(scope, library);
        return collection ? collection->name : QStringLiteral("Collection");
    }
    // The whole library is titled as such; a kind filter goes by its sidebar name.
    return scope.filter == LibraryFilter::All ? QStringLiteral("Library") : filterTitle(scope.filter);
}

QString itemCountText(qsizetype count)
{
    return countedNoun(count, QStringLiteral("item"), QStringLiteral("items"));
}

QString gridSubtitle(qsizetype count, bool isLibraryLoaded, bool isWaitingForLibrary)
{
    if (isLibraryLoaded)
        return itemCountText(count);
    return isWaitingForLibrary ? waitingForLibraryTitle() + u'\u2026' : QStringLiteral("Opening your library\u2026");
}

// The order of the checks matters: loading comes before counts, and a search that finds nothing is
// reported as no match even inside an empty collection.
GridEmptyState gridEmptyState(const GridScope &scope, const LibrarySnapshot &library, const GridEmptyFacts &facts)
{
    if (!facts.isLibraryLoaded)
        return facts.isWaitingForLibrary ? GridEmptyState::WaitingForLibrary : GridEmptyState::None;
    if (facts.visibleCount > 0)
        return GridEmptyState::None;
    if (!facts.search.isEmpty())
        return GridEmptyState::NoMatching;
    // With a kind filter on a library that has no items, baseCount is 0 and the answer falls
    // through to EmptyLibrary, as there is nothing to widen the filter to.
    if (scope.kind == GridScope::Kind::Library && scope.filter != LibraryFilter::All && facts.baseCount > 0)
        return GridEmptyState::NoMatching;
    if (scopeCollection(scope, library))
        return GridEmptyState::EmptyCollection;
    return GridEmptyState::EmptyLibrary;
}

EmptyStateText emptyStateText(GridEmptyState state, bool trayShown, const std::optional<CopyElsewhere> &elsewhere)
{
    switch (state) {
    case GridEmptyState::None: break;
    case GridEmptyState::NoMatching:
        return {QStringLiteral("No matching items"), Symbol::Line3HorizontalDecreaseCircle,
                QStringLiteral("Try a different filter or search."), QStringLiteral("Show All Items")};
    case GridEmptyState::EmptyLibrary:
        return {QStringLiteral("Save your first photo or video"), Symbol::SquareAndArrowDown,
                trayShown ? QStringLiteral("Copy a link, then click the Stashwick icon in the system tray.")
                          : QStringLiteral("Copy a link, then click the Stashwick panel window."),
                QStringLiteral("Save from a Link\u2026")};
    case GridEmptyState::EmptyCollection:
        return {QStringLiteral("Nothing here yet"),
                Symbol::Folder,
                QStringLiteral("Choose Add to Collection on items in your Library."),
                {}};
    case GridEmptyState::WaitingForLibrary:
        return {waitingForLibraryTitle(),
                Symbol::Clock,
                elsewhere ? waitingForLibraryReason(elsewhere)
                          : waitingForLibraryReason() +
                                QStringLiteral(" Your items appear here as soon as it lets go of it."),
                {}};
    }
    return {};
}

QList<SortOrderEntry> sortOrderEntries()
{
    return {{LibrarySortOrder::Newest, QStringLiteral("Newest First"), Symbol::CalendarBadgeClock},
            {LibrarySortOrder::Oldest, QStringLiteral("Oldest First"), Symbol::ClockArrowCirclepath},
            {LibrarySortOrder::Largest, QStringLiteral("Largest First"), Symbol::Externaldrive},
            {LibrarySortOrder::Creator, QStringLiteral("Creator Name"), Symbol::Person}};
}

// Columns have one gap fewer than their number, so adding one gap to the width lets each column
// count as 164. A width of 642 gives 656 / 164 = 4 columns, 641 gives 3, and a very narrow grid
// still gets 1.
int columnCount(double gridWidth)
{
    return std::max(int(std::floor((gridWidth + kSpacing) / (kMinimumColumn + kSpacing))), 1);
}

// Needs at least one column. A width of 650 with 4 columns shares out (650 - 42) / 4 = 152 each. A
// single column in a width of 300 is held to 220, and in a width of 100 it stays at 150, wider
// than the grid.
double columnWidth(double gridWidth, int columns)
{
    const double shared = (gridWidth - kSpacing * (columns - 1)) / columns;
    return std::clamp(shared, kMinimumColumn, kMaximumColumn);
}

// An empty grid returns the default result, while a key that has nowhere to go returns true with
// no target. The selection is given as rows in any order, and `columns` must be the count the grid
// is laid out with.
KeyMove moveSelection(ArrowKey key, QList<qsizetype> selected, qsizetype count, int columns)
{
    if (count == 0)
        return {};
    std::sort(selected.begin(), selected.end());
    // With nothing selected, whichever arrow is pressed picks the first row.
    if (selected.isEmpty())
        return {true, 0};
    const bool forward = key == ArrowKey::Right || key == ArrowKey::Down;
    // A multiple selection moves from its edge in the key's direction: from rows 2 and 5, Right
    // goes to 6 and Left to 1.
    const qsizetype current = forward ? selected.last() : selected.first();
    qsizetype target = current;
    switch (key) {
    case ArrowKey::Left: target = current - 1; break;
    case ArrowKey::Right: target = current + 1; break;
    case ArrowKey::Up: target = current - columns; break;
    case ArrowKey::Down:
        // With 10 items in 4 columns, Down from 7 has a shorter line below and lands on 9, the
        // last item, while Down from 8 is already on the last line and stays put.
        if (current / columns >= (count - 1) / columns)
            return {true, std::nullopt};
        target = std::min(count - 1, current + columns);
        break;
    }
    // Catches Left from the first item, Right from the last and Up from the top line.
    if (target < 0 || target >= count)
        return {true, std::nullopt};
    return {true, target};
}

QSet<QUuid> clickSelection(const QSet<QUuid> &selection, const QUuid &itemID, bool toggle)
{
    if (!toggle)
        return {itemID};
    QSet<QUuid> toggled = selection;
    // remove() returns false when the item was not selected, which is the case where it has to be
    // added.
    if (!toggled.remove(itemID))
        toggled.insert(itemID);
    return toggled;
}

// An action on a selected tile covers the whole selection; on an unselected tile it covers that
// tile alone.
QSet<QUuid> actionTargets(const QSet<QUuid> &selection, const QUuid &tileItemID)
{
    return selection.contains(tileItemID) ? selection : QSet<QUuid>{tileItemID};
}

// The result follows the order on screen, and selected items that the filter or search hides are
// left out.
QList<SavedItem> selectedItems(const VisibleRows &visible, const QSet<QUuid> &selection)
{
    QList<SavedItem> chosen;
    if (selection.isEmpty())
        return chosen;
    for (const qsizetype position : visible.rows)
        if (const SavedItem &item = visible.items.at(position); selection.contains(item.id))
            chosen << item;
    return chosen;
}

std::optional<ViewerRoute> openRoute(const VisibleRows &visible, const SavedItem &item,
                                     const ItemCollection *collection)
{
    // The item as it is shown: an item edited since is not opened from an older copy.
    const qsizetype position = visible.rowOf(item.id);
    if (position < 0 || visible.at(position) != item)
        return std::nullopt;
    ViewerRoute route;
    route.itemIDs.reserve(visible.size());
    for (const qsizetype shown : visible.rows)
        route.itemIDs << visible.items.at(shown).id;
    // The row serves as the index because the identifiers above are listed in row order.
    route.index = position;
    if (collection)
        route.collectionID = collection->id;
    return route;
}

} // namespace stashwick
