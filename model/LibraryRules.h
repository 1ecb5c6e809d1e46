// The library grid's choices, a filter by media kind with a text search and a sort order,
// and the two rules that apply them; shared by the grid, the sidebar, the navigation state
// and the menu commands.
#pragma once

#include "core/LibrarySnapshot.h"
#include "core/SavedItem.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace stashwick {

enum class LibraryFilter { All, Videos, Photos, Audio };
enum class LibrarySortOrder { Newest, Oldest, Largest, Creator };

inline constexpr std::array kAllLibraryFilters{LibraryFilter::All, LibraryFilter::Videos, LibraryFilter::Photos,
                                               LibraryFilter::Audio};
inline constexpr std::array kAllLibrarySortOrders{LibrarySortOrder::Newest, LibrarySortOrder::Oldest,
                                                  LibrarySortOrder::Largest, LibrarySortOrder::Creator};

// Raw values are the case names in lower case ("all", "newest", ...); the grid keeps the sort
// order's raw value under "library.sort". Any other text gives no value.
QString rawValue(LibraryFilter filter);
QString rawValue(LibrarySortOrder order);
std::optional<LibraryFilter> libraryFilterFromRawValue(const QString &raw);
std::optional<LibrarySortOrder> librarySortOrderFromRawValue(const QString &raw);

// Whether the item is shown under the filter: its kind fits, and an empty query (not
// trimmed) or its creator, caption or custom title contains the query, ignoring case and
// accents.
bool matches(LibraryFilter filter, const SavedItem &item, const QString &query);

// Whether `a` comes before `b`: a strict weak ordering for std::sort. Every order ends in
// newest first and then the identifier, so that the order is total and stable across runs.
bool sortsBefore(LibrarySortOrder order, const SavedItem &a, const SavedItem &b);

// Newest first, then the identifier's text: the tie rule every order ends in.
bool newerFirst(const SavedItem &a, const SavedItem &b);

// The same order with the creators compared by `compareCreators(a, b)` (below 0 when a's
// comes first), for a caller that keeps its own creator keys.
template <typename CompareCreators>
bool sortsBefore(LibrarySortOrder order, const SavedItem &a, const SavedItem &b, CompareCreators compareCreators)
{
    switch (order) {
    case LibrarySortOrder::Oldest:
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        break;
    case LibrarySortOrder::Largest:
        if (a.byteCount != b.byteCount)
            return a.byteCount > b.byteCount;
        break;
    case LibrarySortOrder::Creator:
        if (const int byCreator = compareCreators(a, b); byCreator != 0)
            return byCreator < 0;
        break;
    case LibrarySortOrder::Newest: break;
    }
    return newerFirst(a, b);
}

// The filters on offer: all, videos and photos, and audio only while the library holds a
// sound; shared by the sidebar and the menu commands.
QList<LibraryFilter> visibleFilters(const LibrarySnapshot &library);
// The name a filter goes by in the sidebar and the View menu.
QString filterTitle(LibraryFilter filter);

} // namespace stashwick
