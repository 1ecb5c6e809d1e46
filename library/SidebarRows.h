// The sidebar's rows: the library's filters, one row per collection with its count, the
// "New Collection" button and "History".
#pragma once

#include "core/LibrarySnapshot.h"
#include "views/Presentation.h"
#include "views/SymbolIcons.h"

#include <QList>
#include <QString>
#include <optional>

namespace stashwick {

struct SidebarRow {
    enum class Kind { Header, Filter, Collection, NewCollection, History };

    Kind kind = Kind::Filter;
    QString text;
    std::optional<Symbol> symbol;
    // The section the row selects; none for the headers and the button.
    std::optional<LibrarySection> section;
    // The count badge; 0 shows none.
    qsizetype badge = 0;

    friend bool operator==(const SidebarRow &, const SidebarRow &) = default;
};

Symbol filterRowSymbol(LibraryFilter filter);

// Every row in order; the collection named by `dropTarget` shows the filled folder and no
// badge while a drag is over it.
QList<SidebarRow> sidebarRows(const LibrarySnapshot &library, const std::optional<QUuid> &dropTarget);

// Where the drop highlight goes when a drag enters (`entered`) or leaves the collection `row`:
// leaving clears it only when it still names that row.
std::optional<QUuid> dropTargetAfter(const std::optional<QUuid> &current, const QUuid &row, bool entered);

} // namespace stashwick
