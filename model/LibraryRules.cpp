/*
 * Turns the grid's choices into stored text and back, decides which items a filter and query let
 * through, and orders them. Matching tests the cheap media kind first and only then searches the
 * item's texts under the user's locale. Sorting goes through the header's template, which falls
 * back to the date and then the identifier when its main key ties. The functions keep no state, so
 * the result depends only on the arguments and, for text, on the current locale.
 */
#include "model/LibraryRules.h"

#include "model/LocalizedText.h"

#include <algorithm>
#include <cstring>

namespace stashwick {

namespace {

// Both name lists must follow the order of their enum and of its list of cases: rawValue() indexes
// by the enum's number, while reading back pairs names and cases by position.
constexpr std::array kFilterNames{"all", "videos", "photos", "audio"};
constexpr std::array kSortOrderNames{"newest", "oldest", "largest", "creator"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromRawValue(const std::array<const char *, N> &names, const std::array<Enum, N> &cases,
                                 const QString &raw)
{
    // The comparison is exact, so "videos" gives a filter but "Videos" gives none.
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i]))
            return cases[i];
    return std::nullopt;
}

bool kindFits(LibraryFilter filter, MediaKind kind)
{
    switch (filter) {
    case LibraryFilter::All: return true;
    case LibraryFilter::Videos: return kind == MediaKind::Video;
    case LibraryFilter::Photos: return kind == MediaKind::Photos;
    case LibraryFilter::Audio: return kind == MediaKind::Audio;
    }
    return false;
}

// Whether `a`'s text (upper-case hexadecimal in the standard grouping) comes before `b`'s,
// without making the texts: the text reads the fields from the most significant digit on.
bool identifierTextBefore(const QUuid &a, const QUuid &b)
{
    if (a.data1 != b.data1)
        return a.data1 < b.data1;
    if (a.data2 != b.data2)
        return a.data2 < b.data2;
    if (a.data3 != b.data3)
        return a.data3 < b.data3;
    // The last eight bytes are compared as unsigned values in the order they are written, which
    // matches comparing their hexadecimal digits.
    return std::memcmp(a.data4, b.data4, sizeof a.data4) < 0;
}

// Below 0 when a's creator comes first; unnamed creators (absent or blank) go last.
int compareCreators(const SavedItem &a, const SavedItem &b)
{
    const QString left = a.creator.value_or(QString()).trimmed();
    const QString right = b.creator.value_or(QString()).trimmed();
    // Reached with exactly one blank name: the blank one goes last. Two blank names compare as 0,
    // which leaves the order to date and identifier.
    if (left.isEmpty() != right.isEmpty())
        return left.isEmpty() ? 1 : -1;
    return localizedStandardCompare(left, right);
}

} // namespace

QString rawValue(LibraryFilter filter)
{
    return QLatin1String(kFilterNames[std::size_t(filter)]);
}

QString rawValue(LibrarySortOrder order)
{
    return QLatin1String(kSortOrderNames[std::size_t(order)]);
}

std::optional<LibraryFilter> libraryFilterFromRawValue(const QString &raw)
{
    return fromRawValue(kFilterNames, kAllLibraryFilters, raw);
}

std::optional<LibrarySortOrder> librarySortOrderFromRawValue(const QString &raw)
{
    return fromRawValue(kSortOrderNames, kAllLibrarySortOrders, raw);
}

bool matches(LibraryFilter filter, const SavedItem &item, const QString &query)
{
    if (!kindFits(filter, item.kind))
        return false;
    // This must be answered here, because localizedStandardContains() returns false for an empty
    // search and would hide every item.
    if (query.isEmpty())
        return true;
    // Each field is searched separately, so a query cannot match across the end of one and the
    // start of another.
    for (const auto *field : {&item.creator, &item.caption, &item.customTitle})
        if (localizedStandardContains(field->value_or(QString()), query))
            return true;
    return false;
}

bool newerFirst(const SavedItem &a, const SavedItem &b)
{
    if (a.createdAt != b.createdAt)
        return a.createdAt > b.createdAt;
    return identifierTextBefore(a.id, b.id);
}

bool sortsBefore(LibrarySortOrder order, const SavedItem &a, const SavedItem &b)
{
    // The fourth argument selects the template in the header, so this is not a recursive call.
    return sortsBefore(order, a, b, compareCreators);
}

QList<LibraryFilter> visibleFilters(const LibrarySnapshot &library)
{
    QList<LibraryFilter> filters{LibraryFilter::All, LibraryFilter::Videos, LibraryFilter::Photos};
    const bool hasSound = std::any_of(library.items.cbegin(), library.items.cend(),
                                      [](const SavedItem &item) { return item.kind == MediaKind::Audio; });
    if (hasSound)
        filters << LibraryFilter::Audio;
    return filters;
}

QString filterTitle(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::All: return QStringLiteral("All");
    case LibraryFilter::Videos: return QStringLiteral("Videos");
    case LibraryFilter::Photos: return QStringLiteral("Carousels");
    case LibraryFilter::Audio: break;
    }
    return QStringLiteral("Audio");
}

} // namespace stashwick
