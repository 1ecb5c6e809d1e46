/*
 * Checks the state that says which library section shows, which viewer route is open and which
 * sheets are up, together with its change signals. A setter is expected to signal just when the
 * new value differs from the held one, and the getter must give the new value either way. The
 * table tests bring a fresh object to a starting value, attach a spy, set a second value and
 * count. The count is read as soon as the setter returns, so the signals have to be emitted inside
 * the call.
 */
#include "views/Presentation.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

// Random ids, new in each run, so tests may compare them with each other but not with a literal.
const QUuid kFirst = QUuid::createUuid();
const QUuid kSecond = QUuid::createUuid();

TEST(Presentation, StartsOnAllItemsWithNothingOpen)
{
    const Presentation presentation;
    // The later tests lean on these starting values: the naming flag has to begin false for its
    // first set to false to count as no change.
    EXPECT_EQ(presentation.section(), LibrarySection::items(LibraryFilter::All));
    EXPECT_FALSE(presentation.isLinkSheetPresented());
    EXPECT_FALSE(presentation.isNamingCollection());
    EXPECT_FALSE(presentation.viewer());
}

struct SectionCase {
    const char *name;
    LibrarySection from;
    LibrarySection to;
    bool notifies;
};

TEST(Presentation, SectionNotifiesOnlyOnAChange)
{
    const SectionCase cases[] = {
        {"same filter", LibrarySection::items(LibraryFilter::Videos), LibrarySection::items(LibraryFilter::Videos),
         false},
        {"other filter", LibrarySection::items(LibraryFilter::Videos), LibrarySection::items(LibraryFilter::Audio),
         true},
        {"same collection", LibrarySection::collection(kFirst), LibrarySection::collection(kFirst), false},
        {"other collection", LibrarySection::collection(kFirst), LibrarySection::collection(kSecond), true},
        {"items to history", LibrarySection::items(LibraryFilter::All), LibrarySection::history(), true},
        {"history again", LibrarySection::history(), LibrarySection::history(), false},
    };
    for (const auto &test : cases) {
        Presentation presentation;
        presentation.setSection(test.from);
        // The spy is attached after the starting section is set, so a signal from that first call
        // is not counted.
        QSignalSpy spy(&presentation, &Presentation::sectionChanged);
        presentation.setSection(test.to);
        EXPECT_EQ(spy.count(), test.notifies ? 1 : 0) << test.name;
        EXPECT_EQ(presentation.section(), test.to) << test.name;
    }
}

struct ViewerCase {
    const char *name;
    // An empty optional stands for a closed viewer, so opening and closing go through the same
    // setter as moving to another route.
    std::optional<ViewerRoute> from;
    std::optional<ViewerRoute> to;
    bool notifies;
};

TEST(Presentation, ViewerNotifiesOnlyOnAChange)
{
    // The other two routes each differ from this one in a single part, the index (0 to 1) or the
    // collection (none to kFirst), so a comparison that skipped either part would fail a row.
    const ViewerRoute route{{kFirst, kSecond}, 0, std::nullopt};
    const ViewerRoute nextIndex{{kFirst, kSecond}, 1, std::nullopt};
    const ViewerRoute inCollection{{kFirst, kSecond}, 0, kFirst};
    const ViewerCase cases[] = {
        {"none to none", std::nullopt, std::nullopt, false},
        {"equal route", route, route, false},
        {"index differs", route, nextIndex, true},
        {"collection differs", route, inCollection, true},
        {"closed", route, std::nullopt, true},
        {"opened", std::nullopt, route, true},
    };
    for (const auto &test : cases) {
        Presentation presentation;
        presentation.setViewer(test.from);
        QSignalSpy spy(&presentation, &Presentation::viewerChanged);
        presentation.setViewer(test.to);
        EXPECT_EQ(spy.count(), test.notifies ? 1 : 0) << test.name;
        EXPECT_EQ(presentation.viewer(), test.to) << test.name;
    }
}

TEST(Presentation, SheetFlagsNotifyOnlyOnAChange)
{
    Presentation presentation;
    QSignalSpy sheet(&presentation, &Presentation::isLinkSheetPresentedChanged);
    QSignalSpy naming(&presentation, &Presentation::isNamingCollectionChanged);
    presentation.setLinkSheetPresented(true);
    presentation.setLinkSheetPresented(true);
    // The flag is already false, so this call must stay silent; of the three naming calls just the
    // middle one changes anything, which gives the count of 1.
    presentation.setNamingCollection(false);
    presentation.setNamingCollection(true);
    presentation.setNamingCollection(true);
    EXPECT_EQ(sheet.count(), 1);
    EXPECT_EQ(naming.count(), 1);
}

} // namespace
} // namespace stashwick
