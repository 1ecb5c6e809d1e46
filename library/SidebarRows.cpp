/*
 * Builds the sidebar's rows as plain values from a snapshot and a drop target, and works out how
 * that target moves during a drag. Nothing here touches a widget or keeps state, so equal input
 * gives equal rows.
 */
#include "library/SidebarRows.h"

#include "model/LibraryRules.h"

namespace stashwick {

Symbol filterRowSymbol(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::All: return Symbol::SquareGrid2x2;
    case LibraryFilter::Videos: return Symbol::PlayRectangle;
    case LibraryFilter::Photos: return Symbol::PhotoOnRectangle;
    case LibraryFilter::Audio: break;
    }
    // Audio leaves the switch and ends here, which gives every path a return value without a
    // default case.
    return Symbol::Waveform;
}

QList<SidebarRow> sidebarRows(const LibrarySnapshot &library, const std::optional<QUuid> &dropTarget)
{
    using Kind = SidebarRow::Kind;
    QList<SidebarRow> rows{{Kind::Header, QStringLiteral("Library"), std::nullopt, std::nullopt, 0}};
    for (const LibraryFilter filter : visibleFilters(library))
        rows << SidebarRow{Kind::Filter, filterTitle(filter), filterRowSymbol(filter), LibrarySection::items(filter),
                           0};
    rows << SidebarRow{Kind::Header, QStringLiteral("Collections"), std::nullopt, std::nullopt, 0};
    for (const ItemCollection &collection : library.collections) {
        // An empty drop target equals no id. A collection of 12 items has badge 12, and 0 while it
        // is the target.
        const bool targeted = dropTarget == collection.id;
        rows << SidebarRow{Kind::Collection, collection.name, targeted ? Symbol::FolderFill : Symbol::Folder,
                           LibrarySection::collection(collection.id), targeted ? 0 : collection.itemIDs.size()};
    }
    rows << SidebarRow{Kind::NewCollection, QStringLiteral("New Collection"), Symbol::Plus, std::nullopt, 0}
         << SidebarRow{Kind::History, QStringLiteral("History"), Symbol::ClockArrowCirclepath,
                       LibrarySection::history(), 0};
    return rows;
}

// Enter and leave may come in either order: if B is entered before A is left, the late leave of A
// finds B as the current target and keeps it.
std::optional<QUuid> dropTargetAfter(const std::optional<QUuid> &current, const QUuid &row, bool entered)
{
    if (entered)
        return row;
    return current == row ? std::nullopt : current;
}

} // namespace stashwick
