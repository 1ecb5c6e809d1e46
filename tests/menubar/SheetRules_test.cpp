// The sheet's rules by the attempt's state, as tables.
#include "menubar/SheetRules.h"
#include "tests/support/TestItems.h"
#include "tests/support/model/ModelFixture.h"

namespace stashwick::test {
namespace {

// The using declarations make the fixture's static builders public here, so the tests call them
// without creating a fixture object.
struct Samples : ModelTest {
    using ModelTest::link;
    using ModelTest::photos;
    using ModelTest::sound;
    using ModelTest::video;
};

const char *kFirst = "https://www.tiktok.com/@maker/video/7300000000000000001";
// Differs from the first address only in the video number, so a match on the creator alone would
// wrongly count it as the same post.
const char *kSecond = "https://www.tiktok.com/@maker/video/7300000000000000002";

// Taking the variant by value lets each case pass a bare alternative such as Idle or Ready, which
// converts to Storage and is then moved into the state.
SaveState state(SaveState::Storage value)
{
    return {std::move(value)};
}

// Only the source and the kind vary, since the already-saved cases turn on those two. The size,
// byte count and time are filler.
SavedItem itemFrom(const SourceLink &source, MediaKind kind)
{
    return test::savedItem(
        {.source = source, .kind = kind, .width = 2, .height = 2, .byteCount = 64, .createdAt = TimePoint::now()});
}

TEST(SheetRules, TitleCloseButtonAndOpeningByState)
{
    const SavePipeline::Prepared prepared = Samples::video(Samples::link(kFirst));
    const SavedItem item = itemFrom(Samples::link(kFirst), MediaKind::Video);
    using Opening = SheetOpening;
    const struct {
        const char *name;
        SaveState state;
        const char *title;
        // "Close" goes with the states where work is running: resolving, saving, committing and
        // importing. The others, ready included, say "Done".
        const char *close;
        Opening opening; // the model not showing its attempt
        // Expected when the model already shows its attempt. Idle, saved and failed give
        // DismissThenEnter either way, as no attempt is under way. The remaining states give Enter
        // when not shown and Follow when shown, so an open sheet isn't entered twice.
        Opening whenShown;
    } cases[] = {
        {"idle", state(SaveState::Idle{}), "Save from a link", "Done", Opening::DismissThenEnter,
         Opening::DismissThenEnter},
        {"entering", state(SaveState::Entering{"x"}), "Save from a link", "Done", Opening::Enter, Opening::Follow},
        {"resolving", state(SaveState::Resolving{}), "Finding media\u2026", "Close", Opening::Enter, Opening::Follow},
        {"ready", state(SaveState::Ready{prepared}), "Save", "Done", Opening::Enter, Opening::Follow},
        {"saving", state(SaveState::Saving{prepared, 0.5}), "Saving\u2026", "Close", Opening::Enter, Opening::Follow},
        {"committing", state(SaveState::Committing{prepared}), "Saving\u2026", "Close", Opening::Enter,
         Opening::Follow},
        {"saved", state(SaveState::Saved{item}), "Saved", "Done", Opening::DismissThenEnter, Opening::DismissThenEnter},
        {"failed", state(SaveState::Failed{"No.", std::nullopt}), "Couldn't save", "Done", Opening::DismissThenEnter,
         Opening::DismissThenEnter},
        {"importing", state(SaveState::Importing{}), "Adding\u2026", "Close", Opening::Enter, Opening::Follow},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(sheetTitle(test.state), test.title) << test.name;
        EXPECT_EQ(closeButtonTitle(test.state), test.close) << test.name;
        EXPECT_EQ(sheetOpening(test.state, false), test.opening) << test.name;
        EXPECT_EQ(sheetOpening(test.state, true), test.whenShown) << test.name;
    }
}

TEST(SheetRules, PhotoPostTitlesCountTheirMembers)
{
    const struct {
        qsizetype total;
        // The number of videos within the total, not in addition to it. None gives "photos", as
        // many as the total gives "videos", and anything between gives both words: 1 of 3 is "Save
        // 3 photos & videos". The count shown is the total in each case, with thousands grouped.
        qsizetype videos;
        const char *title;
    } cases[] = {
        {3, 0, "Save 3 photos"},
        {2, 2, "Save 2 videos"},
        {3, 1, "Save 3 photos & videos"},
        {1200, 0, "Save 1,200 photos"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(photoPostSaveTitle(test.total, test.videos), test.title) << test.total << " " << test.videos;
    // A single video gets the plain title, without a count.
    EXPECT_EQ(saveButtonTitle(Samples::video(Samples::link(kFirst))), "Save");
    EXPECT_EQ(saveButtonTitle(Samples::photos(Samples::link(kFirst))), "Save 1 photos");
}

TEST(SheetRules, AlreadySavedNoteByMediaAndFormat)
{
    using Format = SavePipeline::Format;
    const SourceLink first = Samples::link(kFirst);
    const SavePipeline::Prepared video = Samples::video(first);
    const SavePipeline::Prepared photos = Samples::photos(first);
    const SavePipeline::Prepared sound = Samples::sound(first);
    const struct {
        const char *name;
        QList<SavedItem> items;
        SavePipeline::Prepared prepared;
        // The chosen format matters only for a video, where the saved item's kind must agree with
        // it: a saved video gives no note once audio is chosen. Photos match whatever the format,
        // and a sound matches a saved audio item even while the format says Video.
        Format format;
        bool note;
    } cases[] = {
        {"empty library", {}, video, Format::Video, false},
        {"video saved, video chosen", {itemFrom(first, MediaKind::Video)}, video, Format::Video, true},
        {"video saved, audio chosen", {itemFrom(first, MediaKind::Video)}, video, Format::Audio, false},
        {"audio saved, audio chosen", {itemFrom(first, MediaKind::Audio)}, video, Format::Audio, true},
        {"photos saved, any format", {itemFrom(first, MediaKind::Photos)}, photos, Format::Audio, true},
        {"sound saved as audio", {itemFrom(first, MediaKind::Audio)}, sound, Format::Video, true},
        {"another post", {itemFrom(Samples::link(kSecond), MediaKind::Video)}, video, Format::Video, false},
    };
    for (const auto &test : cases)
        EXPECT_EQ(isAlreadySaved(test.items, test.prepared, test.format), test.note) << test.name;
}

TEST(SheetRules, PercentageHasNoFractionDigits)
{
    // 42.3 gives 42 whether rounded or truncated, so this doesn't settle which of the two
    // percentText does.
    EXPECT_EQ(percentText(0.423), "42%");
    EXPECT_EQ(percentText(0.5), "50%");
    EXPECT_EQ(percentText(0.0), "0%");
    EXPECT_EQ(percentText(1.0), "100%");
}

// The second argument of each call is the moment that value() may keep. A change from not busy to
// busy stores it, so 2 gives way to 7. Turning not busy at 3 leaves 2 in place, and a repeated
// busy at 8 leaves 7, so the walk doesn't restart between saving and committing.
TEST(SheetRules, WalkStartsWhenTheAttemptTurnsBusyAndIsKeptAfter)
{
    WalkStart walk;
    walk.sheetShown(false, 1);
    // Showing the sheet while nothing is busy stores no start, so value() is still empty.
    EXPECT_FALSE(walk.value());
    walk.busyChanged(true, 2); // resolving
    EXPECT_EQ(walk.value(), 2);
    walk.busyChanged(false, 3); // ready
    EXPECT_EQ(walk.value(), 2);
    walk.busyChanged(true, 7); // saving
    EXPECT_EQ(walk.value(), 7);
    walk.busyChanged(true, 8); // committing: still busy
    EXPECT_EQ(walk.value(), 7);

    WalkStart shownBusy;
    // A sheet opened in the middle of an attempt sees no change to busy, so showing it has to set
    // the start itself.
    shownBusy.sheetShown(true, 5);
    EXPECT_EQ(shownBusy.value(), 5);
}

} // namespace
} // namespace stashwick::test
