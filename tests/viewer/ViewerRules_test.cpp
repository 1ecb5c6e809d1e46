/*
 * Checks how the viewer keeps its place when items in its route have gone from the library, and
 * what it writes as title and position. Routes and library snapshots are put together by hand from
 * Library's four items, so no folder or model is needed. A route goes through ViewerRules::items()
 * first, and its survivors are then given to currentIndex() and stepped().
 */
#include "tests/viewer/ViewerFixture.h"
#include "viewer/ViewerRules.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

SavedItem named(const char *creator)
{
    SavedItem item = ViewerTest::video(QString::fromUtf8(creator));
    return item;
}

struct Library {
    // `x` can be put into a route but is left out of the snapshots, so it stands for an identifier
    // the library doesn't know.
    SavedItem p = named("p"), q = named("q"), r = named("r"), x = named("x");
    LibrarySnapshot without(std::initializer_list<const SavedItem *> gone) const
    {
        LibrarySnapshot snapshot;
        for (const SavedItem *item : {&p, &q, &r}) {
            // Items are matched by address, so `gone` has to point at members of this same object.
            if (std::find(gone.begin(), gone.end(), item) == gone.end())
                snapshot.items << *item;
        }
        return snapshot;
    }
    ViewerRoute route(std::initializer_list<const SavedItem *> items, qsizetype index) const
    {
        ViewerRoute route;
        for (const SavedItem *item : items)
            route.itemIDs << item->id;
        route.index = index;
        // A fresh id lets the stepping test see that the collection is carried over.
        route.collectionID = QUuid::createUuid();
        return route;
    }
};

QStringList creators(const QList<SavedItem> &items)
{
    QStringList names;
    for (const SavedItem &item : items)
        names << *item.creator;
    return names;
}

TEST(ViewerRules, CurrentIndexFollowsTheItemOrItsPlaceAmongSurvivors)
{
    const Library l;
    struct Case {
        const char *name;
        ViewerRoute route;
        LibrarySnapshot library;
        QStringList items;
        std::optional<qsizetype> current;
    };
    // The expected index is the number of survivors before the old place, held to the last one.
    // With x, q, p, r at 1, x and q are missing, so none survives before it and p at 0 is shown;
    // keeping index 1 would jump to r.
    const std::vector<Case> cases{
        {"all present", l.route({&l.p, &l.q, &l.r}, 1), l.without({}), {"p", "q", "r"}, 1},
        {"shown one deleted: the next", l.route({&l.p, &l.q, &l.r}, 1), l.without({&l.q}), {"p", "r"}, 1},
        {"last one deleted: new last", l.route({&l.p, &l.q, &l.r}, 2), l.without({&l.r}), {"p", "q"}, 1},
        {"one gone before it: still the next, not the last",
         l.route({&l.x, &l.q, &l.p, &l.r}, 1),
         l.without({&l.q}),
         {"p", "r"},
         0},
        {"missing identifier skipped", l.route({&l.p, &l.x, &l.r}, 0), l.without({}), {"p", "r"}, 0},
        {"one left", l.route({&l.p, &l.q}, 1), l.without({&l.q, &l.r}), {"p"}, 0},
        {"none left", l.route({&l.x}, 0), l.without({}), {}, std::nullopt},
    };
    for (const Case &c : cases) {
        const QList<SavedItem> items = ViewerRules::items(c.route, c.library);
        EXPECT_EQ(creators(items), c.items) << c.name;
        EXPECT_EQ(ViewerRules::currentIndex(c.route, items), c.current) << c.name;
    }
}

TEST(ViewerRules, SteppingRebuildsTheRouteFromTheSurvivorsAndStopsAtTheEnds)
{
    const Library l;
    const ViewerRoute route = l.route({&l.p, &l.q, &l.r}, 1);
    const QList<SavedItem> items = ViewerRules::items(route, l.without({&l.q}));
    const qsizetype current = *ViewerRules::currentIndex(route, items); // R, at 1 of P, R

    const std::optional<ViewerRoute> back = ViewerRules::stepped(route, items, current, -1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->itemIDs, QList<QUuid>({l.p.id, l.r.id}));
    EXPECT_EQ(back->index, 0);
    EXPECT_EQ(back->collectionID, route.collectionID);

    EXPECT_FALSE(ViewerRules::stepped(route, items, current, +1)) << "past the last item";
    EXPECT_FALSE(ViewerRules::stepped(route, items, 0, -1)) << "before the first item";
}

TEST(ViewerRules, TitleAndPosition)
{
    SavedItem item = named("maker");
    EXPECT_EQ(ViewerRules::title(item), "@maker");
    // The creator is set but empty here, a different case from reset() below; both fall back.
    item.creator = QString();
    EXPECT_EQ(ViewerRules::title(item), "Saved item");
    item.creator.reset();
    EXPECT_EQ(ViewerRules::title(item), "Saved item");
    EXPECT_EQ(ViewerRules::position(3, 12), "4 / 12");
    EXPECT_EQ(ViewerRules::position(999, 1200), "1000 / 1200") << "no grouping";
}

} // namespace
} // namespace stashwick::test
