/*
 * Tests making search and sort keys ahead of need, either by KeyWarmUp from the event loop or by
 * calling ItemKeyCache::makeKeys step by step. The expected rows come from byTheRules, which
 * filters and sorts without the cache, or from a second cache that makes its keys on demand. A
 * warm-up works on a cache it does not own, so the tests declare the cache first and let it live
 * longer. Nothing is made from the event loop until a test lets it run, which the tests use to
 * search, edit or destroy in between.
 */
#include "library/GridRules.h"
#include "library/ItemKeyCache.h"
#include "library/KeyWarmUp.h"

#include "tests/library/LibrarySeed.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/widgets/WaitUntil.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace stashwick;
using namespace stashwick::test;

namespace {

QList<QUuid> ids(const QList<SavedItem> &items)
{
    QList<QUuid> shown;
    for (const SavedItem &item : items)
        shown << item.id;
    return shown;
}

// What the grid would show, worked out with fresh keys by the library's own rules alone.
QList<QUuid> byTheRules(const QList<SavedItem> &items, LibrarySortOrder order, const QString &search,
                        LibraryFilter filter = LibraryFilter::All)
{
    // Filters and searches first and sorts only what is left. No ItemKeyCache is involved, so a
    // mistake in the cache under test cannot slip into the expected answer.
    QList<SavedItem> kept;
    for (const SavedItem &item : items)
        if (matches(filter, item, search))
            kept << item;
    std::sort(kept.begin(), kept.end(),
              [order](const SavedItem &a, const SavedItem &b) { return sortsBefore(order, a, b); });
    return ids(kept);
}

// The answer through the given cache, with the order passed as its raw string because visibleRows
// takes it that way.
QList<QUuid> shown(ItemKeyCache &keys, const QList<SavedItem> &items, LibrarySortOrder order, const QString &search)
{
    LibrarySnapshot library;
    library.items = items;
    return ids(visibleRows(GridScope::library(LibraryFilter::All), library, rawValue(order), search, keys).toList());
}

TEST(KeyWarmUp, MakesEveryKeyBetweenEventsAndAnswersAsTheRulesDo)
{
    const QList<SavedItem> items = manyItems(400);
    ItemKeyCache keys;
    KeyWarmUp warmUp(keys);
    // The spy is attached before start(), so a signal sent from within start() would be counted
    // too.
    QSignalSpy finished(&warmUp, &KeyWarmUp::finished);
    warmUp.start(items);
    EXPECT_FALSE(warmUp.isFinished()) << "the keys are made from the event loop, not within start()";
    ASSERT_TRUE(waitUntil([&] { return warmUp.isFinished(); }));
    EXPECT_EQ(finished.size(), 1);
    // One entry for each item, counted before any search here could have added the missing ones.
    EXPECT_EQ(keys.size(), items.size());
    for (const LibrarySortOrder order : kAllLibrarySortOrders)
        for (const QString &search : {QString(), QStringLiteral("maker1"), QStringLiteral("CAFE")})
            EXPECT_EQ(shown(keys, items, order, search), byTheRules(items, order, search))
                << rawValue(order).toStdString() << " / " << search.toStdString();
}

TEST(KeyWarmUp, ASearchBeforeTheWarmUpEndsAndAnEditDuringItAnswerByTheCurrentTexts)
{
    QList<SavedItem> items = manyItems(400);
    ItemKeyCache keys;
    KeyWarmUp warmUp(keys);
    warmUp.start(items);
    // No slice has run yet: the search makes what it needs.
    EXPECT_EQ(shown(keys, items, LibrarySortOrder::Creator, "maker1"),
              byTheRules(items, LibrarySortOrder::Creator, "maker1"));

    // Items edited after their keys were made, one at each end of the list.
    items.first().caption = QStringLiteral("Zebra crossing at noon");
    items.last().creator = QStringLiteral("aaron");
    // Started again without the event loop having run since the first start. The search above
    // already made keys from the old texts, so this run has to replace those of the two edited
    // items.
    warmUp.start(items);
    ASSERT_TRUE(waitUntil([&] { return warmUp.isFinished(); }));
    EXPECT_EQ(shown(keys, items, LibrarySortOrder::Newest, "zebra"), QList<QUuid>{items.first().id});
    // "aaron" was given to the last item so that it sorts ahead of the other creators; with its
    // old key it would not come first.
    EXPECT_EQ(shown(keys, items, LibrarySortOrder::Creator, "").first(), items.last().id);
}

TEST(KeyWarmUp, AnEmptyLibraryIsFinishedAtOnceAndAWarmUpCutShortLeavesNothingBehind)
{
    ItemKeyCache keys;
    {
        KeyWarmUp warmUp(keys);
        QSignalSpy finished(&warmUp, &KeyWarmUp::finished);
        // With nothing to make, the end is reported within start() itself: the state and the
        // signal are checked before any event is processed.
        warmUp.start({});
        EXPECT_TRUE(warmUp.isFinished());
        EXPECT_EQ(finished.size(), 1);
        // Its owner goes while slices are still to come.
        warmUp.start(manyItems(2000));
    }
    // A slice left queued would now run on a warm-up that is gone.
    QCoreApplication::processEvents();
}

TEST(ItemKeyCacheAhead, KeysMadeInStepsReachTheEndAndMatchTheLazyOnes)
{
    const QList<SavedItem> items = manyItems(50);
    ItemKeyCache ahead;
    qsizetype position = 0;
    QList<qsizetype> stops;
    while (position < items.size()) {
        // The count is lowered before it is tested, so the first six calls answer true and the
        // seventh false. The budget is renewed for each step.
        int budget = 7;
        // The returned position is where the next call must begin. Each call has to move it
        // forward, or this loop would not end.
        position = ahead.makeKeys(items, position, [&] { return --budget > 0; });
        stops << position;
    }
    // Seven items a step show that the callback is asked after an item is made, not before: the
    // seventh is done when it says stop. The last step has one item left and ends at 50.
    EXPECT_EQ(stops, (QList<qsizetype>{7, 14, 21, 28, 35, 42, 49, 50}));
    EXPECT_EQ(ahead.size(), items.size());
    // Starting at the end is allowed: there is nothing to make, and the same position comes back.
    EXPECT_EQ(ahead.makeKeys(items, items.size(), [] { return true; }), items.size());

    // This cache never sees makeKeys, so its keys come only from the searches and sorts
    // themselves.
    ItemKeyCache lazy;
    for (const QString &search : {QStringLiteral("maker"), QStringLiteral("12"), QStringLiteral("CAFÉ")})
        for (const LibrarySortOrder order : {LibrarySortOrder::Creator, LibrarySortOrder::Largest})
            EXPECT_EQ(shown(ahead, items, order, search), shown(lazy, items, order, search));
}

} // namespace

TEST(ItemKeyCacheAhead, AMatchNeverRunsAcrossTwoFieldsOrTwoItemsAndTheKindFilterHolds)
{
    QList<SavedItem> items = manyItems(2);
    items[0].creator = QStringLiteral("ann");
    items[0].caption = QStringLiteral("sunset");
    items[0].customTitle = QStringLiteral("Holiday");
    items[1].creator = QStringLiteral("bob");
    items[1].caption = std::nullopt;
    ItemKeyCache keys;
    // A callback that never says stop takes the whole list in one call, so the searches below meet
    // keys made ahead.
    ASSERT_EQ(keys.makeKeys(items, 0, [] { return true; }), items.size());
    LibrarySnapshot library;
    library.items = items;
    const auto found = [&](LibraryFilter filter, const QString &search) {
        return ids(visibleRows(GridScope::library(filter), library, "newest", search, keys).toList());
    };
    // The first two join neighbouring fields of one item, creator to caption and caption to title.
    // The last two join the items: "holidaybob" the first one's title to the second one's creator,
    // "bobann" the two creators in reverse.
    for (const QString &across : {QStringLiteral("annsunset"), QStringLiteral("setholiday"),
                                  QStringLiteral("holidaybob"), QStringLiteral("bobann")})
        EXPECT_TRUE(found(LibraryFilter::All, across).isEmpty()) << across.toStdString();
    EXPECT_EQ(found(LibraryFilter::All, "HOLI"), QList<QUuid>{items[0].id});
    EXPECT_EQ(found(LibraryFilter::All, "bob"), QList<QUuid>{items[1].id});
    // The single letter occurs in both items, in "Holiday" and in "bob", so the kind filter
    // decides what is left of the result.
    for (const LibraryFilter filter : kAllLibraryFilters)
        EXPECT_EQ(found(filter, "o"), byTheRules(items, LibrarySortOrder::Newest, "o", filter))
            << rawValue(filter).toStdString();
}
