/*
 * Checks the rules that decide which saved items a library list shows and in what order. Both
 * halves are table-driven: a row describes its items as small specifications, makeItem turns these
 * into real SavedItem values, and a parameterised test passes them to matches or sortsBefore and
 * compares the result with the row's expectation. Sorted items are translated back to the handles
 * of their specifications, so a failure reads as names rather than identifiers. Two plain tests at
 * the end cover what a table row can't: the comparison of an item with itself, and the text forms
 * of the filters and orders.
 */
#include "model/LibraryRules.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace stashwick;

namespace {

// A row names just the fields it is about and leaves the rest at these defaults. Designated
// initializers must follow the declaration order, so moving a field here breaks the rows that use
// it. Since the defaults are equal for all items, two items that set neither size nor time tie on
// both.
struct ItemSpec {
    QString name; // the test's handle for the item; also the end of its identifier
    MediaKind kind = MediaKind::Video;
    // Left unset, the item has no creator at all, which the rows keep apart from a creator made of
    // blanks.
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::optional<QString> customTitle;
    std::int64_t byteCount = 100;
    double createdAt = 1000;
};

// The identifier comes from idNumber alone; the handle in spec.name isn't copied into the item, so
// a caller that needs it back has to keep its own map.
SavedItem makeItem(const ItemSpec &spec, int idNumber = 1)
{
    // Pads the number with zeros to the twelve digits of a UUID's last group: 3 gives
    // 000000000003. Numbers of equal width compare as text just as they do by value, so a smaller
    // idNumber means an earlier identifier.
    const QUuid id(QStringLiteral("00000000-0000-0000-0000-%1").arg(idNumber, 12, 10, QLatin1Char('0')));
    SavedItem item = test::savedItem({.id = id,
                                      .kind = spec.kind,
                                      .creator = spec.creator,
                                      .caption = spec.caption,
                                      .byteCount = spec.byteCount,
                                      .createdAt = TimePoint{spec.createdAt}});
    item.customTitle = spec.customTitle;
    return item;
}

// One item, one filter and one search text, with the verdict expected from matches.
struct FilterCase {
    const char *name;
    LibraryFilter filter;
    ItemSpec item;
    QString query;
    bool shown;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay beside the
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const FilterCase &c, std::ostream *out)
{
    *out << c.name;
}

class LibraryFilterMatches : public testing::TestWithParam<FilterCase> {};

TEST_P(LibraryFilterMatches, ShowsTheItemOnlyWhenKindAndSearchFit)
{
    EXPECT_EQ(matches(GetParam().filter, makeItem(GetParam().item), GetParam().query), GetParam().shown);
}

// Rows with this query expect the kind alone to decide.
const QString kNone;
// The row's name becomes the end of the test's name, so it must be unique within the suite and
// hold no spaces or punctuation. Some rows rule out a shortcut. "ann" does occur in the creator of
// a video, yet the Audio filter still rejects it. A single space isn't found in "ann" or "sunset",
// so it must neither count as an empty query nor match a gap from joining the two texts. "ann "
// isn't found in "ann", so the query keeps its trailing space.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryFilterMatches,
    testing::Values(FilterCase{"AllTakesAudio", LibraryFilter::All, {.kind = MediaKind::Audio}, kNone, true},
                    FilterCase{"VideosTakesVideo", LibraryFilter::Videos, {.kind = MediaKind::Video}, kNone, true},
                    FilterCase{"VideosRejectsPhotos", LibraryFilter::Videos, {.kind = MediaKind::Photos}, kNone, false},
                    FilterCase{"PhotosTakesPhotos", LibraryFilter::Photos, {.kind = MediaKind::Photos}, kNone, true},
                    FilterCase{"AudioRejectsVideo", LibraryFilter::Audio, {.kind = MediaKind::Video}, kNone, false},
                    FilterCase{"KindIsTestedBeforeTheSearch",
                               LibraryFilter::Audio,
                               {.kind = MediaKind::Video, .creator = QStringLiteral("ann")},
                               QStringLiteral("ann"),
                               false},
                    FilterCase{"SearchInCreatorIgnoresCase",
                               LibraryFilter::All,
                               {.creator = QStringLiteral("@AnnSmith")},
                               QStringLiteral("annsm"),
                               true},
                    FilterCase{"SearchInCaptionIgnoresAccents",
                               LibraryFilter::All,
                               {.caption = QStringLiteral("Café by the sea")},
                               QStringLiteral("cafe"),
                               true},
                    FilterCase{"SearchAccentedQueryInPlainText",
                               LibraryFilter::All,
                               {.caption = QStringLiteral("creme brulee")},
                               QStringLiteral("CRÈME"),
                               true},
                    FilterCase{"SearchFindsTheCustomTitleAlone",
                               LibraryFilter::All,
                               {.creator = QStringLiteral("ann"),
                                .caption = QStringLiteral("sunset"),
                                .customTitle = QStringLiteral("Holiday 2024")},
                               QStringLiteral("holiday"),
                               true},
                    FilterCase{"SearchFindingNothingRejects",
                               LibraryFilter::All,
                               {.creator = QStringLiteral("ann"), .caption = QStringLiteral("sunset")},
                               QStringLiteral("dawn"),
                               false},
                    FilterCase{"SearchOfOneSpaceIsNotEmpty",
                               LibraryFilter::All,
                               {.creator = QStringLiteral("ann"), .caption = QStringLiteral("sunset")},
                               QStringLiteral(" "),
                               false},
                    FilterCase{"SearchOfOneSpaceFindsASpace",
                               LibraryFilter::All,
                               {.caption = QStringLiteral("sun set")},
                               QStringLiteral(" "),
                               true},
                    FilterCase{"SearchIsNotTrimmed",
                               LibraryFilter::All,
                               {.creator = QStringLiteral("ann")},
                               QStringLiteral("ann "),
                               false},
                    FilterCase{"SearchOverAnItemWithoutTexts", LibraryFilter::All, {}, QStringLiteral("a"), false}),
    [](const auto &info) { return std::string(info.param.name); });

struct SortCase {
    const char *name;
    LibrarySortOrder order;
    // The position in this list also sets the identifier: the last item gets number 1, the one
    // before it 2.
    std::vector<ItemSpec> items; // given in an order the sort must change
    QStringList expected;        // names, first to last
};

void PrintTo(const SortCase &c, std::ostream *out)
{
    *out << c.name;
}

class LibrarySortOrderSorts : public testing::TestWithParam<SortCase> {};

// Sorts the row's items with sortsBefore as the comparison and checks the order of their handles.
TEST_P(LibrarySortOrderSorts, PutsTheItemsInOrder)
{
    std::vector<SavedItem> items;
    // SavedItem has no place for the handle, so this leads from the identifier back to it after
    // the sort has moved the items.
    QHash<QUuid, QString> names;
    for (const ItemSpec &spec : GetParam().items) {
        // Identifiers grow against the list order, so that an identifier tie-break shows.
        items.push_back(makeItem(spec, int(GetParam().items.size() - items.size())));
        // Has to follow the push_back, as it reads the identifier of the item just added. With
        // three items the numbers run 3, 2, 1, because the size is taken before each one is added.
        names.insert(items.back().id, spec.name);
    }
    const LibrarySortOrder order = GetParam().order;
    // std::sort doesn't keep equal items in their given order, so the expected lists hold reliably
    // only if sortsBefore settles ties itself, in the end by identifier.
    std::sort(items.begin(), items.end(),
              [order](const SavedItem &a, const SavedItem &b) { return sortsBefore(order, a, b); });
    QStringList sorted;
    for (const SavedItem &item : items)
        sorted << names.value(item.id);
    EXPECT_EQ(sorted, GetParam().expected);
}

// In the creator row, "user2" precedes "user10" because 2 is less than 10, although character by
// character "1" comes before "2"; "amy" precedes "Bob" although capitals have lower character
// codes. Blanks around a name don't count, so " user2\n" sorts as "user2" and "ann " ties with
// "ann". A creator of blanks and a missing one share the end, newest first: time 5, then time 1.
// The identifier rows leave time and size at their defaults, so numbers 3, 2, 1 must come out as
// 1, 2, 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySortOrderSorts,
    testing::Values(
        SortCase{"NewestByTimeDescending",
                 LibrarySortOrder::Newest,
                 {{.name = "old", .createdAt = 1}, {.name = "new", .createdAt = 3}, {.name = "mid", .createdAt = 2}},
                 {"new", "mid", "old"}},
        SortCase{"OldestByTimeAscending",
                 LibrarySortOrder::Oldest,
                 {{.name = "new", .createdAt = 3}, {.name = "old", .createdAt = 1}, {.name = "mid", .createdAt = 2}},
                 {"old", "mid", "new"}},
        SortCase{"LargestThenNewest",
                 LibrarySortOrder::Largest,
                 {{.name = "small", .byteCount = 10},
                  {.name = "bigOld", .byteCount = 50, .createdAt = 1},
                  {.name = "bigNew", .byteCount = 50, .createdAt = 2}},
                 {"bigNew", "bigOld", "small"}},
        SortCase{"CreatorNumbersByValueAndBlankLast",
                 LibrarySortOrder::Creator,
                 {{.name = "noneOld", .createdAt = 1},
                  {.name = "blankNew", .creator = QStringLiteral(" \n "), .createdAt = 5},
                  {.name = "user10", .creator = QStringLiteral("user10")},
                  {.name = "user2", .creator = QStringLiteral(" user2\n")},
                  {.name = "Bob", .creator = QStringLiteral("Bob")},
                  {.name = "amy", .creator = QStringLiteral("amy")}},
                 {"amy", "Bob", "user2", "user10", "blankNew", "noneOld"}},
        SortCase{"CreatorSameNameNewestFirst",
                 LibrarySortOrder::Creator,
                 {{.name = "annOld", .creator = QStringLiteral("ann"), .createdAt = 1},
                  {.name = "annNew", .creator = QStringLiteral("ann "), .createdAt = 2}},
                 {"annNew", "annOld"}},
        SortCase{"SameTimeByIdentifier",
                 LibrarySortOrder::Newest,
                 {{.name = "idThree"}, {.name = "idTwo"}, {.name = "idOne"}},
                 {"idOne", "idTwo", "idThree"}},
        SortCase{"SameTimeAndSizeByIdentifier",
                 LibrarySortOrder::Largest,
                 {{.name = "idTwo"}, {.name = "idOne"}},
                 {"idOne", "idTwo"}}),
    [](const auto &info) { return std::string(info.param.name); });

// std::sort requires a strict ordering: a comparison that answers true for equal items, as one
// built on "less or equal" would, makes its behaviour undefined. Each order is checked, since each
// may compare different fields.
TEST(LibrarySortOrder, NoItemComesBeforeItself)
{
    const SavedItem item = makeItem({.creator = QStringLiteral("ann")});
    for (const LibrarySortOrder order : kAllLibrarySortOrders)
        EXPECT_FALSE(sortsBefore(order, item, item)) << rawValue(order).toStdString();
}

// Collecting the texts while walking the lists of all values checks three things at once: the
// spelling, the order of the lists, and that reading a text gives back its value. A value added to
// either list must be added to the expected texts here too.
TEST(LibraryRawValues, RoundTripInCaseOrderAndRejectOtherText)
{
    QStringList filters, orders;
    for (const LibraryFilter filter : kAllLibraryFilters) {
        filters << rawValue(filter);
        EXPECT_EQ(libraryFilterFromRawValue(rawValue(filter)), filter);
    }
    for (const LibrarySortOrder order : kAllLibrarySortOrders) {
        orders << rawValue(order);
        EXPECT_EQ(librarySortOrderFromRawValue(rawValue(order)), order);
    }
    EXPECT_EQ(filters, QStringList({"all", "videos", "photos", "audio"}));
    EXPECT_EQ(orders, QStringList({"newest", "oldest", "largest", "creator"}));
    // Reading is exact: a capital letter is enough to make the text unknown, and unknown or null
    // text gives no value instead of a default.
    EXPECT_EQ(libraryFilterFromRawValue(QStringLiteral("Videos")), std::nullopt);
    EXPECT_EQ(librarySortOrderFromRawValue(QString()), std::nullopt);
}

} // namespace
