/*
 * Checks the rules behind the library grid: which items a scope, filter and search leave, their
 * order, what an empty grid says, how many columns fit, and what arrow keys, clicks and opening an
 * item do. Short Spec rows become saved items with predictable identifiers, and each item's custom
 * title holds its row's name, so results can be compared as lists of names. The rules are plain
 * functions that take a library snapshot or a set of visible rows, and most tests are tables run
 * in a loop. Sorting and searching also use a key cache, which one test keeps across several
 * calls.
 */
#include "library/GridRules.h"
#include "library/ItemKeyCache.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestItems.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// The defaults give every row the same size and time, so rows that set neither are ordered by
// identifier alone, and a test names only the fields it is about.
struct Spec {
    const char *name;
    MediaKind kind = MediaKind::Video;
    std::optional<QString> creator;
    std::optional<QString> caption;
    std::int64_t bytes = 100;
    double createdAt = 1000;
    const char *id = nullptr; // the identifier's last digits; the name's position otherwise
};

QList<SavedItem> makeItems(const QList<Spec> &specs)
{
    QList<SavedItem> items;
    int number = 1;
    for (const Spec &spec : specs) {
        const QString tail = spec.id ? QString::fromLatin1(spec.id) : QString::number(number);
        // The tail is padded with zeros to the twelve digits of the last group: the first row ends
        // in 000000000001, and an id of "b" ends in 00000000000b. An id must therefore be
        // hexadecimal and at most twelve digits long.
        const QUuid id(QStringLiteral("00000000-0000-0000-0000-%1").arg(tail, 12, QLatin1Char('0')));
        SavedItem item = test::savedItem({.id = id,
                                          .kind = spec.kind,
                                          .creator = spec.creator,
                                          .caption = spec.caption,
                                          .byteCount = spec.bytes,
                                          .createdAt = TimePoint{spec.createdAt}});
        item.customTitle = QString::fromLatin1(spec.name); // a handle for the test, never searched here
        items << item;
        // Counts rows with their own id too, so a number is the row's position in the list.
        ++number;
    }
    return items;
}

// Works only on items from makeItems, which gives each one the custom title read here.
QStringList names(const QList<SavedItem> &items)
{
    QStringList shown;
    for (const SavedItem &item : items)
        shown << *item.customTitle;
    return shown;
}

QList<SavedItem> visibleItems(const GridScope &scope, const LibrarySnapshot &library, const QString &sortRaw,
                              const QString &search)
{
    // A new cache for each call, so no order or search key is carried over from another library.
    ItemKeyCache keys;
    return visibleRows(scope, library, sortRaw, search, keys).toList();
}

// The items as shown in their own order.
VisibleRows shownAsListed(const QList<SavedItem> &items)
{
    // Each row points at the item in the same position, and nothing counts as filtered out because
    // the base count equals the number of items.
    VisibleRows visible{items, {}, items.size()};
    for (qsizetype position = 0; position < items.size(); ++position)
        visible.rows << position;
    return visible;
}

LibrarySnapshot library(const QList<Spec> &specs)
{
    LibrarySnapshot snapshot;
    snapshot.items = makeItems(specs);
    return snapshot;
}

// One item of each kind, with an accent, mixed case, an absent caption and an absent creator.
// Their times are equal, so "newest" falls back to the identifiers and shows them in the order
// listed here.
const QList<Spec> kMixed{{"video", MediaKind::Video, QStringLiteral("Zoë"), QStringLiteral("Crème brûlée")},
                         {"photos", MediaKind::Photos, QStringLiteral("ana"), std::nullopt},
                         {"sound", MediaKind::Audio, std::nullopt, QStringLiteral("NIGHT drive")}};

struct VisibleCase {
    const char *name;
    GridScope scope;
    QString search;
    QStringList shown;
};

TEST(GridRules, VisibleItemsFollowTheFilterAndAnAccentAndCaseBlindTrimmedSearch)
{
    // Every row sorts by "newest". "ZOE" finds "Zoë" through the creator, and "creme" finds
    // "Crème" through the caption. A search of spaces is empty after trimming and lets everything
    // through. The last row gives nothing because "night" matches only the sound, which the Videos
    // filter has already removed.
    const VisibleCase cases[] = {
        {"all kinds", GridScope::library(LibraryFilter::All), "", {"video", "photos", "sound"}},
        {"videos only", GridScope::library(LibraryFilter::Videos), "", {"video"}},
        {"photos only", GridScope::library(LibraryFilter::Photos), "", {"photos"}},
        {"audio only", GridScope::library(LibraryFilter::Audio), "", {"sound"}},
        {"accents ignored", GridScope::library(LibraryFilter::All), "creme", {"video"}},
        {"case ignored", GridScope::library(LibraryFilter::All), "night", {"sound"}},
        {"creator matched", GridScope::library(LibraryFilter::All), "ZOE", {"video"}},
        {"trimmed", GridScope::library(LibraryFilter::All), "  drive \n", {"sound"}},
        {"spaces alone admit all", GridScope::library(LibraryFilter::All), "   ", {"video", "photos", "sound"}},
        {"filter and search together", GridScope::library(LibraryFilter::Videos), "night", {}},
    };
    for (const VisibleCase &c : cases)
        EXPECT_EQ(names(visibleItems(c.scope, library(kMixed), "newest", c.search)), c.shown) << c.name;
}

TEST(GridRules, ACollectionShowsItsMembersInStoredOrderAndAGoneOneShowsNothing)
{
    LibrarySnapshot snapshot = library(kMixed);
    // The members are listed as item 2, then item 0, while the expected positions below are 0, 2:
    // the library's order counts, not the collection's.
    const ItemCollection collection{QUuid::createUuid(), "Mine", {snapshot.items[2].id, snapshot.items[0].id}, {}};
    snapshot.collections = {collection};
    EXPECT_EQ(basePositions(GridScope::collection(collection.id), snapshot), (QList<qsizetype>{0, 2}));
    // The base is taken before the kind filter, so a Photos scope still has all three positions.
    EXPECT_EQ(basePositions(GridScope::library(LibraryFilter::Photos), snapshot), (QList<qsizetype>{0, 1, 2}));
    EXPECT_EQ(gridTitle(GridScope::collection(collection.id), snapshot), "Mine");
    EXPECT_TRUE(basePositions(GridScope::collection(QUuid::createUuid()), snapshot).isEmpty());
    // A collection that is no longer in the snapshot gets a general title.
    EXPECT_EQ(gridTitle(GridScope::collection(QUuid::createUuid()), snapshot), "Collection");
}

TEST(GridRules, VisibleRowsShareTheLibrarysItemsAndPointIntoThem)
{
    LibrarySnapshot snapshot = library(kMixed);
    const ItemCollection collection{QUuid::createUuid(), "Mine", {snapshot.items[2].id, snapshot.items[0].id}, {}};
    snapshot.collections = {collection};
    ItemKeyCache keys;
    const VisibleRows inCollection =
        visibleRows(GridScope::collection(collection.id), snapshot, "newest", "drive", keys);
    // Comparing the data pointers proves that the implicitly shared list was not detached;
    // constData() does not detach it either.
    EXPECT_EQ(inCollection.items.constData(), snapshot.items.constData()) << "shared, not copied";
    // Rows hold positions in the whole library, so the one match is 2 although it is the first row
    // shown.
    EXPECT_EQ(inCollection.rows, QList<qsizetype>{2});
    // Both members count, although the search hides one of them.
    EXPECT_EQ(inCollection.baseCount, 2);
    EXPECT_EQ(inCollection.at(0).id, snapshot.items[2].id);
    // rowOf goes the other way, from an identifier to the place in the grid: library position 2 is
    // row 0. An item hidden by the search gives -1.
    EXPECT_EQ(inCollection.rowOf(snapshot.items[2].id), 0);
    EXPECT_EQ(inCollection.rowOf(snapshot.items[0].id), -1);
    // The same keys, another scope and search: the kept order of the whole library, filtered.
    EXPECT_EQ(visibleRows(GridScope::collection(collection.id), snapshot, "newest", "", keys).rows,
              (QList<qsizetype>{0, 2}));
    EXPECT_EQ(visibleRows(GridScope::library(LibraryFilter::Photos), snapshot, "newest", "", keys).rows,
              QList<qsizetype>{1});

    // The library changes afterwards: the rows keep showing the items they were made from.
    const SavedItem shown = snapshot.items[2];
    // Writing to the snapshot detaches its list, so the rows keep the old one. Without that,
    // position 2 would lie past the end once the first item is removed.
    snapshot.items[2].caption = QStringLiteral("edited");
    snapshot.items.removeFirst();
    EXPECT_EQ(inCollection.toList(), QList<SavedItem>{shown});
}

struct SortCase {
    const char *sort;
    QList<Spec> items;
    QStringList order;
};

TEST(GridRules, EachSortOrderEndsInTheTieRuleAndAnUnknownOrderSortsNewestFirst)
{
    // The listed order matches neither expected order, so leaving the rows unsorted fails for both
    // "newest" and "oldest".
    const QList<Spec> times{{"old", MediaKind::Video, {}, {}, 100, 10},
                            {"new", MediaKind::Video, {}, {}, 100, 30},
                            {"mid", MediaKind::Video, {}, {}, 100, 20}};
    // Equal times fall to the identifier text ascending, whatever the order.
    const QList<Spec> ties{{"b", MediaKind::Video, QStringLiteral("x"), {}, 100, 5, "b"},
                           {"a", MediaKind::Video, QStringLiteral("x"), {}, 100, 5, "a"}};
    // Two items have 10 bytes; the one with time 40 comes before the one with time 30, so equal
    // sizes fall to the newer item first.
    const QList<Spec> sizes{{"small", MediaKind::Video, {}, {}, 10, 30},
                            {"large", MediaKind::Video, {}, {}, 900, 10},
                            {"sameSizeNewer", MediaKind::Video, {}, {}, 10, 40}};
    // Numbers inside names count as numbers, so 2 comes before 10, and the blanks around "user2"
    // are ignored. The item without a creator goes last although it is the newest. Sorting by
    // newest would give exactly the reverse order.
    const QList<Spec> creators{{"none", MediaKind::Video, std::nullopt, {}, 1, 50},
                               {"user10", MediaKind::Video, QStringLiteral("user10"), {}, 1, 40},
                               {"user2", MediaKind::Video, QStringLiteral(" user2 "), {}, 1, 30},
                               {"Alice", MediaKind::Video, QStringLiteral("alice"), {}, 1, 20}};
    const SortCase cases[] = {
        {"newest", times, {"new", "mid", "old"}},
        {"oldest", times, {"old", "mid", "new"}},
        {"largest", sizes, {"large", "sameSizeNewer", "small"}},
        {"creator", creators, {"Alice", "user2", "user10", "none"}},
        {"newest", ties, {"a", "b"}},
        {"oldest", ties, {"a", "b"}},
        {"largest", ties, {"a", "b"}},
        {"creator", ties, {"a", "b"}},
        {"sideways", times, {"new", "mid", "old"}},
    };
    for (const SortCase &c : cases)
        EXPECT_EQ(names(visibleItems(GridScope::library(LibraryFilter::All), library(c.items), c.sort, "")), c.order)
            << c.sort;
}

struct EmptyCase {
    const char *name;
    GridScope scope;
    // The rows give the number shown, the number before filtering, whether the library is loaded,
    // the search text and, where present, whether another copy is being waited for.
    GridEmptyFacts facts;
    GridEmptyState state;
};

TEST(GridRules, TheEmptyStateIsTheFirstThatApplies)
{
    LibrarySnapshot snapshot;
    const ItemCollection collection{QUuid::createUuid(), "Mine", {}, {}};
    snapshot.collections = {collection};
    const GridScope all = GridScope::library(LibraryFilter::All);
    const GridScope videos = GridScope::library(LibraryFilter::Videos);
    // Anything shown rules out an empty state, and waiting comes before any reason tied to the
    // scope or search. A search of spaces still counts as a search here, though it would hide
    // nothing. With four items before the filter the state is NoMatching; with none, the same
    // filter gives EmptyLibrary. A collection that is gone also falls through to EmptyLibrary.
    const EmptyCase cases[] = {
        {"items shown", all, {3, 3, true, "x"}, GridEmptyState::None},
        {"not loaded yet", all, {0, 0, false, ""}, GridEmptyState::None},
        {"waiting for another copy", all, {0, 0, false, "", true}, GridEmptyState::WaitingForLibrary},
        {"waiting, in a collection",
         GridScope::collection(collection.id),
         {0, 0, false, "x", true},
         GridEmptyState::WaitingForLibrary},
        {"a search of spaces over nothing", all, {0, 0, true, "  "}, GridEmptyState::NoMatching},
        {"a filter hides everything", videos, {0, 4, true, ""}, GridEmptyState::NoMatching},
        {"a filter over an empty library", videos, {0, 0, true, ""}, GridEmptyState::EmptyLibrary},
        {"an empty collection",
         GridScope::collection(collection.id),
         {0, 0, true, ""},
         GridEmptyState::EmptyCollection},
        {"a gone collection",
         GridScope::collection(QUuid::createUuid()),
         {0, 0, true, ""},
         GridEmptyState::EmptyLibrary},
        {"an empty library", all, {0, 0, true, ""}, GridEmptyState::EmptyLibrary},
    };
    for (const EmptyCase &c : cases)
        EXPECT_EQ(gridEmptyState(c.scope, snapshot, c.facts), c.state) << c.name;
    EXPECT_EQ(emptyStateText(GridEmptyState::EmptyLibrary, true).action, QStringLiteral("Save from a Link\u2026"));
    // An empty collection has text but offers no action.
    EXPECT_TRUE(emptyStateText(GridEmptyState::EmptyCollection, true).action.isEmpty());
    // Linux desktops have a tray, not a menu bar; where there is none the panel is a window.
    EXPECT_EQ(emptyStateText(GridEmptyState::EmptyLibrary, true).description,
              "Copy a link, then click the Stashwick icon in the system tray.");
    EXPECT_EQ(emptyStateText(GridEmptyState::EmptyLibrary, false).description,
              "Copy a link, then click the Stashwick panel window.");
}

// The library has not been read while it loads: no count of it is shown before.
TEST(GridRules, TheSubtitleCountsOnlyALoadedLibrary)
{
    struct Case {
        const char *name;
        qsizetype count;
        bool loaded;
        bool waiting;
        const char *subtitle;
    };
    // In the last two rows the count is 0, but the text must say why there is no count yet and not
    // show "0 items", which is kept for a library that was loaded and is empty.
    const Case cases[] = {
        {"loaded", 100, true, false, "100 items"},
        {"loaded and empty", 0, true, false, "0 items"},
        {"still opening", 0, false, false, "Opening your library\u2026"},
        {"waiting for another copy", 0, false, true, "Waiting for your library\u2026"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gridSubtitle(c.count, c.loaded, c.waiting), QString::fromUtf8(c.subtitle)) << c.name;
}

TEST(GridRules, ColumnsAreHowMany150WideColumnsFitWith14Between)
{
    // A number n of columns needs n * 150 + (n - 1) * 14: two need 314, so 313 still gives one,
    // and three need 478. At 1000 six fit in 970, while seven would need 1134. Widths too small
    // for one column still give 1, which keeps later divisions by the count valid.
    const std::pair<double, int> cases[] = {{0, 1}, {149, 1}, {313, 1}, {314, 2}, {478, 3}, {1000, 6}};
    for (const auto &[width, columns] : cases)
        EXPECT_EQ(columnCount(width), columns) << width;
    // Six columns have five gaps, so (1000 - 70) / 6 = 155 each.
    EXPECT_EQ(columnWidth(1000, columnCount(1000)), (1000 - 5 * 14) / 6.0);
    // A column stops growing at 220, however much room is left.
    EXPECT_EQ(columnWidth(2000, 1), 220);
}

struct MoveCase {
    const char *name;
    ArrowKey key;
    // Positions in the grid, in any order.
    QList<qsizetype> selected;
    qsizetype count;
    int columns;
    // Handled without a target means that the key is taken but the selection stays as it is.
    KeyMove move;
};

TEST(GridRules, ArrowKeysMoveAsTheGridIsLaidOut)
{
    using K = ArrowKey;
    // Ten items in four columns make rows 0 to 3, 4 to 7 and 8 to 9. Down from 5 goes to 5 + 4 =
    // 9; down from 6 would be 10, which does not exist, so it lands on the last item. From 8,
    // already in the last row, nothing moves. With several selected, Right starts from the highest
    // position, 6, and Left from the lowest, 3, whatever order they are listed in.
    const MoveCase cases[] = {
        {"down into a short last row", K::Down, {5}, 10, 4, {true, 9}},
        {"down from above the gap", K::Down, {6}, 10, 4, {true, 9}},
        {"down on the last row", K::Down, {8}, 10, 4, {true, std::nullopt}},
        {"right at the end", K::Right, {9}, 10, 4, {true, std::nullopt}},
        {"up on the first row", K::Up, {2}, 10, 4, {true, std::nullopt}},
        {"left runs across rows", K::Left, {4}, 10, 4, {true, 3}},
        {"right starts from the last selected", K::Right, {1, 6, 3}, 10, 4, {true, 7}},
        {"left starts from the first selected", K::Left, {6, 3}, 10, 4, {true, 2}},
        {"nothing selected picks the first", K::Up, {}, 10, 4, {true, 0}},
        {"unmeasured grid moves one by one", K::Down, {2}, 10, 1, {true, 3}},
        {"an empty grid ignores the key", K::Down, {}, 0, 4, {false, std::nullopt}},
    };
    for (const MoveCase &c : cases) {
        const KeyMove move = moveSelection(c.key, c.selected, c.count, c.columns);
        EXPECT_EQ(move.handled, c.move.handled) << c.name;
        EXPECT_EQ(move.target, c.move.target) << c.name;
    }
}

TEST(GridRules, ClicksTargetsAndTheViewerRoute)
{
    const QList<SavedItem> items = makeItems({{"a"}, {"b"}, {"c"}});
    const QUuid a = items[0].id, b = items[1].id, c = items[2].id;
    // The last argument chooses between replacing the selection and toggling one item in it. A
    // plain click on one of several selected items leaves only that one selected.
    EXPECT_EQ(clickSelection({a, b}, c, false), QSet<QUuid>{c});
    EXPECT_EQ(clickSelection({a, b}, b, false), QSet<QUuid>{b});
    EXPECT_EQ(clickSelection({a}, a, true), QSet<QUuid>{});
    EXPECT_EQ(clickSelection({a}, b, true), (QSet<QUuid>{a, b}));
    // An action on a selected item applies to the whole selection; on an unselected item it
    // applies to that item alone.
    EXPECT_EQ(actionTargets({a, b}, b), (QSet<QUuid>{a, b}));
    EXPECT_EQ(actionTargets({a, b}, c), QSet<QUuid>{c});
    const VisibleRows visible = shownAsListed(items);
    // The result follows the grid's order and not the set's, and an identifier that is not in the
    // grid is dropped.
    EXPECT_EQ(names(selectedItems(visible, {c, a, QUuid::createUuid()})), (QStringList{"a", "c"}));
    EXPECT_TRUE(selectedItems(visible, {}).isEmpty());

    const ItemCollection collection{QUuid::createUuid(), "Mine", {}, {}};
    const auto route = openRoute(visible, items[1], &collection);
    ASSERT_TRUE(route);
    // The route holds the identifiers of all rows, the position of the opened item among them and
    // the collection it was opened from.
    EXPECT_EQ(*route, (ViewerRoute{{a, b, c}, 1, collection.id}));
    EXPECT_EQ(openRoute(visible, items[0], nullptr)->collectionID, std::nullopt);
    // Same identifier, other caption: no route is made, so the item must match the one in the rows
    // completely and not only by its identifier.
    SavedItem changed = items[1];
    changed.caption = QStringLiteral("edited since");
    EXPECT_FALSE(openRoute(visible, changed, nullptr));
    EXPECT_FALSE(openRoute({}, items[0], nullptr));
}

} // namespace
