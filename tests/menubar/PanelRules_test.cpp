/*
 * Checks the rules that decide what the panel shows: its content, its card, the lines of its rows,
 * the transfer texts and the idle hint. Nearly all of them are called as plain functions, with
 * values going in and the result compared, so no panel is built. Most tests loop over a table of
 * cases, and a new case is a new row. Tests that need a prepared post or a saved item share a
 * fixture that makes them over the model. One test instead builds the transfer line itself and
 * moves a fake scheduler forward to see its text change.
 */
#include "menubar/IdleCard.h"
#include "menubar/MenuBarPanel.h"
#include "menubar/PanelRows.h"
#include "menubar/SheetRules.h"
#include "menubar/TransferLine.h"

#include "tests/support/FakeScheduler.h"
#include "tests/support/model/ModelFixture.h"
#include "views/SummaryLines.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

using Reading = TransferMeter::Reading;

TEST(PanelRules, ContentFirstMatchWins)
{
    // The order of the checks is what counts. Without agreement the terms win whatever the other
    // two flags say, and the third row sets unavailable and loaded together, so the library error
    // has to be checked before the cards.
    const struct {
        bool agreed, unavailable, loaded;
        PanelContent content;
    } cases[] = {
        {false, true, false, PanelContent::Agreement}, // the terms come before a library error
        {false, false, true, PanelContent::Agreement}, {true, true, true, PanelContent::LibraryUnavailable},
        {true, false, false, PanelContent::Loading},   {true, false, true, PanelContent::Cards},
    };
    for (const auto &c : cases)
        EXPECT_EQ(panelContent(c.agreed, c.unavailable, c.loaded), c.content) << c.agreed << c.unavailable << c.loaded;
}

class PanelStates : public test::ModelTest {
protected:
    PanelStates()
    {
        // EXPECT, not ASSERT: a fatal assertion returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QDir().mkpath(stagingFolder()));
        prepared = video(link("https://www.tiktok.com/@maker/video/1"));
        item = staged(prepared).item;
    }
    // This value lasts only until the constructor's body replaces it, so the tests see the post of
    // video 1, the same one that item was staged from.
    SavePipeline::Prepared prepared = video(link("https://www.tiktok.com/@maker/video/2"));
    std::optional<SavedItem> item;
};

TEST_F(PanelStates, CardAndClosingFollowTheState)
{
    const SourceLink retry = link("https://www.tiktok.com/@maker/video/3");
    // Only Saved and Failed may be dismissed by closing; work under way and a Ready post survive
    // it. The presented flag matters to the card alone: Resolving gives Attempt when it is true
    // and Idle when it is false.
    const struct {
        const char *name;
        SaveState state;
        bool presented;
        PanelCard card;
        bool closingDismisses;
    } cases[] = {
        {"entering while the sheet types", {SaveState::Entering{}}, true, PanelCard::Idle, false},
        {"idle", {SaveState::Idle{}}, true, PanelCard::Idle, false},
        {"resolving", {SaveState::Resolving{}}, true, PanelCard::Attempt, false},
        {"resolving, not on show", {SaveState::Resolving{}}, false, PanelCard::Idle, false},
        {"ready", {SaveState::Ready{prepared}}, true, PanelCard::Attempt, false},
        {"saving", {SaveState::Saving{prepared, 0.4}}, true, PanelCard::Attempt, false},
        {"committing", {SaveState::Committing{prepared}}, true, PanelCard::Attempt, false},
        {"saved", {SaveState::Saved{*item}}, true, PanelCard::Attempt, true},
        {"failed", {SaveState::Failed{QStringLiteral("No."), retry}}, true, PanelCard::Attempt, true},
        {"importing", {SaveState::Importing{}}, true, PanelCard::Attempt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelCard(c.presented, c.state), c.card);
        EXPECT_EQ(closingDismisses(false, c.state), c.closingDismisses);
        // Passing true overrides the state, so even the saved and failed rows expect false here.
        EXPECT_FALSE(closingDismisses(true, c.state)) << "the link sheet keeps its attempt";
    }
}

TEST_F(PanelStates, PreparedRowLines)
{
    const SourceLink hinted = link("https://www.tiktok.com/@hinted/video/5");
    // Neither a caption nor, after the reset below, a creator is left, so the creator line can
    // come only from the link's hint.
    SavePipeline::Prepared anonymous = video(hinted, {720}, std::nullopt);
    std::get<ResolvedLinkVideo>(anonymous.media).creator.reset();

    PreparedLines lines = preparedLines(anonymous, SavePipeline::Format::Video, 720);
    // The hint's first character is dropped and an "@" put in its place, so the line carries
    // exactly one. The expectation is built from the hint itself and also holds for a link that
    // has none.
    EXPECT_EQ(lines.creator, hinted.creatorHint() ? std::optional("@" + hinted.creatorHint()->mid(1)) : std::nullopt);
    EXPECT_FALSE(lines.caption);
    ASSERT_TRUE(lines.summary);
    EXPECT_EQ(lines.summary, summaryLine(anonymous, 720));
    // Saved as sound, the video's summary takes no quality.
    EXPECT_EQ(preparedLines(anonymous, SavePipeline::Format::Audio, 720).summary, summaryLine(anonymous, std::nullopt));

    SavePipeline::Prepared withCaption = video(link("https://www.tiktok.com/@maker/video/6"));
    // Stored without the "@", which the row adds.
    std::get<ResolvedLinkVideo>(withCaption.media).creator = QStringLiteral("maker");
    lines = preparedLines(withCaption, SavePipeline::Format::Video, std::nullopt);
    EXPECT_EQ(lines.creator, "@maker");
    EXPECT_EQ(lines.caption, "A caption");

    const SavePipeline::Prepared tune = sound(link("https://www.tiktok.com/music/tune-7"));
    const auto &audio = std::get<ResolvedLinkAudio>(tune.media);
    // A sound's title stands in for the caption, and an empty title counts as none. The Video
    // format and the 720 passed here must not reach a sound's summary, as the last check shows.
    EXPECT_EQ(preparedLines(tune, SavePipeline::Format::Video, 720).caption,
              audio.title && !audio.title->isEmpty() ? audio.title : std::nullopt);
    EXPECT_EQ(preparedLines(tune, SavePipeline::Format::Video, 720).summary, summaryLine(tune, std::nullopt));
}

TEST_F(PanelStates, SavedRowLines)
{
    SavedItem saved = *item;
    saved.creator = QStringLiteral("maker");
    // With true the second line is the creator and the last field false; with false it is the
    // summary and the last field true.
    EXPECT_EQ(savedLines(saved, true), (SavedLines{shownTitle(saved), "@maker", false}));
    EXPECT_EQ(savedLines(saved, false), (SavedLines{shownTitle(saved), summaryLine(saved), true}));
    // A missing creator and one that is present but empty both fall back to the summary, rather
    // than leaving a bare "@".
    for (const std::optional<QString> &creator : {std::optional<QString>(), std::optional<QString>(QString())}) {
        saved.creator = creator;
        EXPECT_EQ(savedLines(saved, true).second, summaryLine(saved));
    }
}

TEST_F(PanelStates, RecentRowsAndTheirViewerRoute)
{
    LibrarySnapshot library;
    EXPECT_TRUE(recentItems(library).isEmpty());
    for (int i = 0; i < 10; ++i) {
        SavedItem next = *item;
        // The copies would otherwise share one id, and looking up the third item could not be told
        // from finding the first.
        next.id = QUuid::createUuid();
        library.items << next;
    }
    const QList<SavedItem> recent = recentItems(library);
    ASSERT_EQ(recent.size(), 4);
    EXPECT_EQ(recent[3].id, library.items[3].id);
    const std::optional<ViewerRoute> route = recentRoute(library, library.items[2].id);
    ASSERT_TRUE(route);
    // The route spans all ten items, not just the four recent ones, so the viewer can move past
    // the rows shown.
    EXPECT_EQ(route->itemIDs.size(), 10);
    EXPECT_EQ(route->index, 2);
    EXPECT_FALSE(route->collectionID);
    EXPECT_FALSE(recentRoute(library, QUuid::createUuid()));
    library.items.erase(library.items.begin() + 2, library.items.end());
    EXPECT_EQ(recentItems(library).size(), 2);
}

TEST(TransferLineTexts, ForEachReading)
{
    // Time left is the missing bytes divided by the rate, rounded up: (11 - 10) / 0.3 is 3.3,
    // shown as "4s left", though a rate that low is itself not shown. It is absent without a
    // total, and once the count reaches or passes the total. Sizes use steps of 1000, so 120001
    // bytes read "120.0 kB".
    const struct {
        const char *name;
        std::optional<Reading> reading;
        TransferTexts texts;
    } cases[] = {
        {"before the first byte", std::nullopt, {"Preparing…", std::nullopt}},
        {"no total, no rate", Reading{1500000, std::nullopt, std::nullopt}, {"1.5 MB", std::nullopt}},
        {"no total, a rate", Reading{1500000, std::nullopt, 250000.7}, {"1.5 MB  ·  250.0 kB/s", std::nullopt}},
        {"a total and a rate", Reading{1000000, 3000000, 1000000}, {"1.0 MB of 3.0 MB  ·  1.0 MB/s", "2s left"}},
        {"a crawl below a byte a second", Reading{10, 11, 0.3}, {"10 bytes of 11 bytes", "4s left"}},
        {"all bytes in", Reading{3000000, 3000000, 1000}, {"3.0 MB of 3.0 MB  ·  1.0 kB/s", std::nullopt}},
        {"more than announced", Reading{3100000, 3000000, 1000}, {"3.1 MB of 3.0 MB  ·  1.0 kB/s", std::nullopt}},
        {"a part of a second left rounds up",
         Reading{700, 1000, 1000},
         {"700 bytes of 1.0 kB  ·  1.0 kB/s", "1s left"}},
        {"exactly two minutes", Reading{0 + 1, 120001, 1000}, {"1 byte of 120.0 kB  ·  1.0 kB/s", "2m left"}},
    };
    for (const auto &c : cases) {
        const TransferTexts texts = transferTexts(c.reading);
        EXPECT_EQ(texts.progress, c.texts.progress) << c.name;
        EXPECT_EQ(texts.timeLeft, c.texts.timeLeft) << c.name;
    }
}

// The line reads the meter twice a second: a count that arrives shows within half a second.
TEST(TransferLineTexts, TheLineReadsTheMeterTwiceASecond)
{
    test::FakeScheduler scheduler;
    // The meter's clock stands still, so the expected texts hold a size and no rate. Only the
    // scheduler moves the line on.
    auto meter = std::make_shared<TransferMeter>([] { return 0.0; });
    TransferLine line(meter, scheduler);
    const auto shown = [&] { return line.findChild<QLabel *>("transferProgress")->text(); };
    EXPECT_EQ(shown(), "Preparing\u2026");
    meter->record(1500000, std::nullopt);
    // Just short of the half second the old text must still stand; the next 0.01 completes it. The
    // second record further down shows that the reading repeats.
    scheduler.advance(0.49);
    EXPECT_EQ(shown(), "Preparing\u2026");
    scheduler.advance(0.01);
    EXPECT_EQ(shown(), "1.5 MB");
    meter->record(2500000, std::nullopt);
    scheduler.advance(0.5);
    EXPECT_EQ(shown(), "2.5 MB");
}

TEST(TransferLineTexts, TimeLeftInAtMostTwoUnits)
{
    // Only the largest unit and the one right below it are shown, and a zero is left out: 3601 is
    // 1h 0m 1s and gives "1h", not "1h 1s". Hours do not turn into days: 90061 is 25 hours, 1
    // minute and 1 second, so "25h 1m".
    const struct {
        std::int64_t seconds;
        const char *text;
    } cases[] = {{1, "1s"},    {59, "59s"},     {60, "1m"},   {61, "1m 1s"},
                 {3600, "1h"}, {3661, "1h 1m"}, {3601, "1h"}, {90061, "25h 1m"}};
    for (const auto &c : cases)
        EXPECT_EQ(remainingTimeText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// Where there is no tray there is no icon to click: the panel window says what is true there.
TEST(PanelTexts, TheIdleHintNamesTheTrayOnlyWhereThereIsOne)
{
    // Both kinds that a tray click opens share one sentence. The loop covers only the kinds
    // listed, so a new one needs its own row.
    const struct {
        PanelKind kind;
        const char *hint;
    } cases[] = {
        {PanelKind::Popup, "Copy a link, then click the Stashwick icon in the system tray."},
        {PanelKind::TransientWindow, "Copy a link, then click the Stashwick icon in the system tray."},
        {PanelKind::StandingWindow, "Copy a link, then click this window to save it."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idleHint(c.kind), QString::fromUtf8(c.hint)) << int(c.kind);
}

} // namespace
} // namespace stashwick
