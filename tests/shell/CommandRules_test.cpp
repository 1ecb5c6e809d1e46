#include "shell/CommandRules.h"
#include "tests/core/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace stashwick {
namespace {

using test::makeItem;

SavedItem localItem()
{
    SavedItem item = makeItem(QStringLiteral("x"));
    item.source = SourceLink::local(QUuid::createUuid());
    return item;
}

ItemCommands grid(QList<SavedItem> items)
{
    return {std::move(items), [] {}};
}

ItemCommands viewer(const SavedItem &item)
{
    return {{item}, nullptr};
}

TEST(CommandRules, EnableMatrix)
{
    const SavedItem item = makeItem(QStringLiteral("tiktok:1"));
    const SavedItem other = makeItem(QStringLiteral("tiktok:2"));
    const auto ready = [](CommandContext context) {
        context.hasAgreedToTerms = true;
        return context;
    };
    const struct {
        const char *name;
        CommandContext context;
        CommandStates states;
    } cases[] = {
        {"terms not accepted, nothing in focus", {}, {}},
        {"terms not accepted, item in focus",
         {false, false, false, grid({item}), true, true, {}},
         {false, false, false, true, true, true, true, false, true}},
        {"ready", ready({}), {true, true, true, false, false, false, false, true, false}},
        {"library unavailable", {true, true, false, std::nullopt, false, false, {}}, {}},
        {"busy", ready({.saveBusy = true}), {true, false, true, false, false, false, false, true, false}},
        {"two items selected",
         ready({.focus = grid({item, other})}),
         {true, true, true, true, false, false, false, true, false}},
        {"viewer on one item",
         ready({.focus = viewer(item), .viewerOpen = true}),
         {true, true, true, false, true, true, false, true, true}},
        {"local file",
         ready({.focus = grid({localItem()})}),
         {true, true, true, true, true, false, false, true, false}},
        {"item being copied",
         ready({.focus = grid({item}), .exporting = {item.id}}),
         {true, true, true, true, false, true, false, true, false}},
        {"empty selection",
         ready({.focus = ItemCommands{{}, nullptr}}),
         {true, true, true, false, false, false, false, true, false}},
    };
    for (const auto &test : cases)
        EXPECT_EQ(commandStates(test.context), test.states) << test.name;
}

TEST(CommandRules, FocusedItemIsTheOnlyOne)
{
    const SavedItem item = makeItem(QStringLiteral("tiktok:1"));
    EXPECT_EQ(focusedItem(grid({item})), item);
    EXPECT_EQ(focusedItem(grid({item, item})), std::nullopt);
    EXPECT_EQ(focusedItem(grid({})), std::nullopt);
    EXPECT_EQ(focusedItem(std::nullopt), std::nullopt);
}

TEST(CommandRules, FilterItemsListAudioOnlyWithASound)
{
    LibrarySnapshot library;
    library.items = {makeItem(QStringLiteral("a:1")), makeItem(QStringLiteral("a:2"), MediaKind::Photos)};
    const auto withoutSound = filterMenuEntries(visibleFilters(library));
    ASSERT_EQ(withoutSound.size(), 3);
    EXPECT_EQ(withoutSound[0], (FilterMenuEntry{LibraryFilter::All, "All", QKeySequence("Ctrl+1")}));
    EXPECT_EQ(withoutSound[1], (FilterMenuEntry{LibraryFilter::Videos, "Videos", QKeySequence("Ctrl+2")}));
    EXPECT_EQ(withoutSound[2], (FilterMenuEntry{LibraryFilter::Photos, "Carousels", QKeySequence("Ctrl+3")}));

    library.items << makeItem(QStringLiteral("a:3"), MediaKind::Audio);
    const auto withSound = filterMenuEntries(visibleFilters(library));
    ASSERT_EQ(withSound.size(), 4);
    EXPECT_EQ(withSound[3], (FilterMenuEntry{LibraryFilter::Audio, "Audio", QKeySequence("Ctrl+4")}));
}

} // namespace
} // namespace stashwick
