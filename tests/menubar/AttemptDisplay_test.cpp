// What each state of the save attempt shows, as a table: the one description the panel's
// attempt card and the save sheet both draw.
#include "menubar/AttemptDisplay.h"

#include "tests/support/model/ModelFixture.h"

#include <gtest/gtest.h>

namespace stashwick {
namespace {

using R = AttemptRow;
using Step = AttemptStep;

// Reduces a prepared post to the identity of its source link. With nothing prepared it gives
// nullopt, so a post that is present where none was expected, or the other way round, still counts
// as a mismatch.
std::optional<QString> identity(const std::optional<SavePipeline::Prepared> &prepared)
{
    return prepared ? std::optional(prepared->source.identity()) : std::nullopt;
}

// Checks field by field with EXPECT rather than ASSERT, so one wrong state reports each field that
// differs instead of stopping at the first.
void expectDisplay(const AttemptDisplay &shown, const AttemptDisplay &expected)
{
    EXPECT_EQ(shown.step, expected.step);
    EXPECT_EQ(shown.rows, expected.rows);
    EXPECT_EQ(shown.title, expected.title);
    // Only the source's identity is compared here; a difference elsewhere in the prepared post
    // would pass unnoticed.
    EXPECT_EQ(identity(shown.prepared), identity(expected.prepared));
    // Exact equality is right for these doubles because the display is expected to hand the
    // reported fraction on unchanged, not to compute a new one.
    EXPECT_EQ(shown.fraction, expected.fraction);
    EXPECT_EQ(shown.percent, expected.percent);
    EXPECT_EQ(shown.canCancel, expected.canCancel);
    EXPECT_EQ(shown.saved, expected.saved);
    EXPECT_EQ(shown.failure, expected.failure);
    EXPECT_EQ(shown.retry, expected.retry);
}

class AttemptDisplayTest : public test::ModelTest {
protected:
    // The staging folder has to exist before the test body calls staged(post). A constructor
    // cannot use ASSERT_TRUE, which returns from the function, so this is an EXPECT.
    AttemptDisplayTest() { EXPECT_TRUE(QDir().mkpath(stagingFolder())); }
};

TEST_F(AttemptDisplayTest, EachStateShowsItsRowsTextsBarAndButtons)
{
    const SavePipeline::Prepared post = video(link("https://www.tiktok.com/@maker/video/1"));
    const SavePipeline::Prepared photoSet = photos(link("https://www.tiktok.com/@maker/photo/2"));
    const SavedItem item = staged(post).item;
    // A different link from the post's, so the retry expected in the failed case can only have
    // come from the Failed state itself.
    const SourceLink retry = link("https://www.tiktok.com/@maker/video/3");
    // Each expected value names just the fields its state fills in. The others keep their defaults
    // and are compared too, so the idle row also proves that there is no bar, no cancel button and
    // no failure text. The percentage is whole and stops at 100 while the fraction does not: 0.423
    // gives "42%", and 1.7 keeps its fraction of 1.7 but reads "100%". Committing has a fraction
    // of 1.0 and no percentage.
    const struct {
        const char *name;
        SaveState state;
        // Whether a transfer meter is there to show. In this table the transfer row needs both a
        // meter and a video: it is gone when this is false, and for a photo set even when this is
        // true.
        bool meter;
        AttemptDisplay expected;
    } cases[] = {
        {"idle", {SaveState::Idle{}}, true, {.title = "Save from a link"}},
        {"entering", {SaveState::Entering{"Not a link."}}, true, {.title = "Save from a link"}},
        {"resolving",
         {SaveState::Resolving{}},
         true,
         {.step = Step::Finding, .rows = {R::Finding}, .title = "Finding media…"}},
        {"importing", {SaveState::Importing{}}, true, {.step = Step::Adding, .rows = {R::Adding}, .title = "Adding…"}},
        {"ready",
         {SaveState::Ready{post}},
         true,
         {.step = Step::Ready, .rows = {R::Prepared, R::SaveButton}, .title = "Save", .prepared = post}},
        {"saving before the first report: a running bar, no percentage",
         {SaveState::Saving{post, std::nullopt}},
         true,
         {.step = Step::Saving,
          .rows = {R::Prepared, R::Progress, R::Transfer, R::SavingRow},
          .title = "Saving…",
          .prepared = post,
          .canCancel = true}},
        {"saving a video",
         {SaveState::Saving{post, 0.423}},
         true,
         {.step = Step::Saving,
          .rows = {R::Prepared, R::Progress, R::Transfer, R::SavingRow},
          .title = "Saving…",
          .prepared = post,
          .fraction = 0.423,
          .percent = "42%",
          .canCancel = true}},
        {"saving without a meter: no transfer line",
         {SaveState::Saving{post, 0.2}},
         false,
         {.step = Step::Saving,
          .rows = {R::Prepared, R::Progress, R::SavingRow},
          .title = "Saving…",
          .prepared = post,
          .fraction = 0.2,
          .percent = "20%",
          .canCancel = true}},
        {"saving a photo set: no transfer line",
         {SaveState::Saving{photoSet, 1.7}},
         true,
         {.step = Step::Saving,
          .rows = {R::Prepared, R::Progress, R::SavingRow},
          .title = "Saving…",
          .prepared = photoSet,
          .fraction = 1.7,
          .percent = "100%",
          .canCancel = true}},
        {"committing: a full bar that cannot be cancelled",
         {SaveState::Committing{post}},
         true,
         {.step = Step::Committing,
          .rows = {R::Prepared, R::Progress},
          .title = "Saving…",
          .prepared = post,
          .fraction = 1.0}},
        {"saved",
         {SaveState::Saved{item}},
         true,
         {.step = Step::Saved, .rows = {R::Saved, R::SavedButtons}, .title = "Saved", .saved = item}},
        {"failed with a link to retry",
         {SaveState::Failed{"No.", retry}},
         true,
         {.step = Step::Failed,
          .rows = {R::Failure, R::FailedButtons},
          .title = "Couldn't save",
          .failure = "No.",
          .retry = retry}},
        {"failed without one",
         {SaveState::Failed{"No.", std::nullopt}},
         true,
         {.step = Step::Failed, .rows = {R::Failure, R::FailedButtons}, .title = "Couldn't save", .failure = "No."}},
    };
    for (const auto &c : cases) {
        // The checks sit in a shared helper, so without this trace a failure would not say which
        // row of the table it belongs to.
        SCOPED_TRACE(c.name);
        expectDisplay(attemptDisplay(c.state, c.meter), c.expected);
    }
}

} // namespace
} // namespace stashwick
