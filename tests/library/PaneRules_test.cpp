/*
 * Checks the rules behind the library window's panes as plain function calls: the text and symbols
 * of history rows, the rows of the sidebar, the row a drag highlights, and what the window and its
 * detail show. Each test builds a small entry, item or snapshot in memory, passes it in and
 * compares the value that comes back. The only state carried between calls is what a test passes
 * on itself, such as the first collection's id as the drop target.
 */
#include "library/HistoryRules.h"
#include "library/SidebarRows.h"
#include "library/WindowRules.h"
#include "views/SupportTexts.h"

#include "tests/library/LibrarySeed.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;
using namespace stashwick::test;

namespace {

// The order of fallback is caption, creator, the entry's title, the creator hint and last the word
// "Link". The choice falls on the first text that isn't empty, and only then are its lines joined.
TEST(HistoryRules, TheRowTitleIsTheFirstTextWithACharacterJoinedOnOneLine)
{
    struct Case {
        const char *name;
        std::optional<QString> caption, creator, title, hint;
        bool withItem;
        QString shown;
    };
    // Runs of breaks become one space and those at the end vanish, so "First\n\nSecond\n" gives
    // "First Second". A text made of breaks alone still wins its turn and ends up empty: the title
    // of breaks does not fall through to "@h".
    const Case cases[] = {
        {"caption lines joined", "First\n\nSecond\n", "ana", "T", "@h", true, "First Second"},
        {"every kind of line break", QStringLiteral("A\r\nB\rC\u2028D\u2029E\u0085F\vG\fH"), "ana", "T", "@h", true,
         "A B C D E F G H"},
        {"a title of breaks alone", "", "", QStringLiteral("\r\n\u2028"), "@h", true, ""},
        {"empty caption falls to creator", "", "ana", "T", "@h", true, "ana"},
        {"then the entry's title", "", "", "Title", "@h", true, "Title"},
        {"then the creator hint", "", "", "", "@hint", true, "@hint"},
        {"spaces count as text", "   ", "ana", "T", "@h", true, "   "},
        {"only newlines give an empty title", "\n\n", "ana", "T", "@h", true, ""},
        {"no item: the title", "Cap", "ana", "Title", "@h", false, "Title"},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, "Link"},
    };
    for (const Case &c : cases) {
        SavedItem item = seededItem(MediaKind::Video, c.creator, c.caption, 0, 1);
        HistoryEntry entry = historyEntry(HistoryEntry::Outcome::saved, std::nullopt, c.title, std::nullopt, 0);
        // The hint goes in through the link's JSON form, where an absent hint is written as null.
        entry.source =
            SourceLink::fromJson(JsonReader(QJsonObject{{"url", "https://www.example.com/p/1"},
                                                        {"identity", "video:1"},
                                                        {"creatorHint", c.hint ? QJsonValue(*c.hint) : QJsonValue()}}));
        // Without an item its caption and creator can't take part, so the "no item" case shows
        // "Title" although "Cap" and "ana" are filled in.
        EXPECT_EQ(historyRowTitle(entry, c.withItem ? &item : nullptr), c.shown) << c.name;
    }
}

TEST(HistoryRules, OutcomesSymbolsDetailsAndTheItemLookUp)
{
    const SavedItem kept = seededItem(MediaKind::Video, "ana", "x", 0, 1);
    LibrarySnapshot library;
    // A second item with the same id but another caption shows which of two duplicates the look-up
    // keeps.
    SavedItem twin = kept;
    twin.caption = QStringLiteral("second copy");
    library.items = {kept, twin};
    const auto items = itemsByID(library);
    HistoryEntry failed = historyEntry(HistoryEntry::Outcome::failed, kept, {}, QStringLiteral("Private."), 0);
    EXPECT_EQ(historyItem(failed, items)->caption, kept.caption) << "the first of two wins";
    // An entry that names no item gives a null pointer, which callers have to expect.
    EXPECT_EQ(historyItem(historyEntry(HistoryEntry::Outcome::saved, std::nullopt, {}, {}, 0), items), nullptr);
    EXPECT_EQ(historyOutcomeText(HistoryEntry::Outcome::failed), "Couldn't save");
    EXPECT_EQ(historyOutcomeText(HistoryEntry::Outcome::notSaved), "Not saved");
    EXPECT_EQ(historyPlaceholderSymbol(HistoryEntry::Outcome::failed), Symbol::ExclamationmarkTriangle);
    EXPECT_EQ(historyPlaceholderSymbol(HistoryEntry::Outcome::notSaved), Symbol::Link);
    EXPECT_EQ(historyDetail(failed), "Private.");
    failed.message.reset();
    EXPECT_EQ(historyDetail(failed), std::nullopt);
    // The message "x" is dropped here because the outcome is saved; the failed entry above did
    // show its message.
    EXPECT_EQ(historyDetail(historyEntry(HistoryEntry::Outcome::saved, kept, {}, QStringLiteral("x"), 0)),
              std::nullopt);

    // A fixed noon is passed in as the present, so the results don't depend on the clock. One day
    // back reads "yesterday" rather than a count, 14 days turn into 2 weeks, and a count of one
    // takes the singular.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    EXPECT_EQ(relativeDateText(now.addDays(-1), now), "yesterday");
    EXPECT_EQ(relativeDateText(now.addSecs(-3 * 3600), now), "3 hours ago");
    EXPECT_EQ(relativeDateText(now.addDays(-14), now), "2 weeks ago");
    EXPECT_EQ(relativeDateText(now.addSecs(-60), now), "1 minute ago");
    EXPECT_EQ(relativeDateText(now.addSecs(-3600), now), "1 hour ago");
    EXPECT_EQ(relativeDateText(now.addSecs(-1), now), "1 second ago");
}

// Flattens rows to text for comparison, with the badge in brackets. A badge of 0 adds nothing, so
// an empty collection reads "Trips" and one with two items "Trips (2)".
QStringList rowTexts(const QList<SidebarRow> &rows)
{
    QStringList texts;
    for (const SidebarRow &row : rows)
        texts << row.text + (row.badge ? QStringLiteral(" (%1)").arg(row.badge) : QString());
    return texts;
}

TEST(SidebarRows, FiltersCollectionsWithCountsTheButtonAndHistory)
{
    LibrarySnapshot library;
    // An empty library still lists Videos and Carousels, but Audio appears only once an audio item
    // is there, as the second list below shows.
    EXPECT_EQ(rowTexts(sidebarRows(library, std::nullopt)),
              (QStringList{"Library", "All", "Videos", "Carousels", "Collections", "New Collection", "History"}));

    const SavedItem video = seededItem(MediaKind::Video, "a", {}, 0, 1);
    const SavedItem sound = seededItem(MediaKind::Audio, "a", {}, 0, 1);
    library.items = {video, sound};
    const ItemCollection first{QUuid::createUuid(), "Trips", {video.id, sound.id}, {}};
    const ItemCollection twin{QUuid::createUuid(), "Trips", {}, {}};
    library.collections = {first, twin};
    const QList<SidebarRow> rows = sidebarRows(library, std::nullopt);
    EXPECT_EQ(rowTexts(rows), (QStringList{"Library", "All", "Videos", "Carousels", "Audio", "Collections", "Trips (2)",
                                           "Trips", "New Collection", "History"}));
    // Both collections are called "Trips", so only the id in the section tells the rows apart.
    // Index 6 is the first collection: the Library heading, four filters and the Collections
    // heading come before it.
    EXPECT_EQ(rows[6].section, LibrarySection::collection(first.id));
    EXPECT_EQ(rows[7].section, LibrarySection::collection(twin.id));
    EXPECT_EQ(rows[6].symbol, Symbol::Folder);

    // As the drop target, the same row trades its count of 2 for a badge of 0 and its folder for
    // the filled one.
    const QList<SidebarRow> targeted = sidebarRows(library, first.id);
    EXPECT_EQ(targeted[6].badge, 0);
    EXPECT_EQ(targeted[6].symbol, Symbol::FolderFill);
}

// The arguments are the row highlighted now, the row the event is about, and whether the drag
// entered it; the result is the row to highlight next.
TEST(SidebarRows, LeavingARowClearsTheHighlightOnlyWhileItStillNamesThatRow)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    EXPECT_EQ(dropTargetAfter(std::nullopt, a, true), a);
    EXPECT_EQ(dropTargetAfter(a, b, true), b);
    // Moving from a to b may report the entry into b before the exit from a. The late exit must
    // leave b highlighted, so a row can clear only its own highlight.
    EXPECT_EQ(dropTargetAfter(b, a, false), b) << "the next row heard first";
    EXPECT_EQ(dropTargetAfter(a, a, false), std::nullopt);
}

TEST(WindowRules, ContentAndDetailFollowTheModelAndTheNavigationState)
{
    EXPECT_EQ(windowContent(false, true), WindowContent::Agreement);
    // The second flag is set in the line above as well, yet there the agreement comes first; the
    // library's being unavailable shows only once the first flag is true.
    EXPECT_EQ(windowContent(true, true), WindowContent::Unavailable);
    EXPECT_EQ(windowContent(true, false), WindowContent::Library);

    const QUuid collection = QUuid::createUuid();
    const ViewerRoute route{{QUuid::createUuid()}, 0, std::nullopt};
    // An open route outranks the sidebar's selection: History is selected, but the viewer is
    // shown.
    EXPECT_EQ(windowDetail(route, LibrarySection::history()).kind, WindowDetail::Kind::Viewer);
    EXPECT_EQ(windowDetail(std::nullopt, LibrarySection::items(LibraryFilter::Photos)),
              (WindowDetail{WindowDetail::Kind::Grid, GridScope::library(LibraryFilter::Photos)}));
    EXPECT_EQ(windowDetail(std::nullopt, LibrarySection::collection(collection)),
              (WindowDetail{WindowDetail::Kind::Grid, GridScope::collection(collection)}));
    EXPECT_EQ(windowDetail(std::nullopt, LibrarySection::history()).kind, WindowDetail::Kind::History);
    EXPECT_EQ(unavailableLibraryDescription(),
              "Your saved files haven't been changed. Contact support@quorvane.com and we'll help you recover them.");
}

} // namespace
