// The sheet's mascot stage: where the walker is and what it shows, as a table over time, and
// the stage itself on a fake clock with the sheets the build draws.
#include "menubar/TibbitSheet.h"
#include "menubar/TibbitStage.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/FakeSound.h"
#include "tests/support/ScriptedRandom.h"
#include "tests/support/TempDir.h"
#include "tests/support/widgets/WaitUntil.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// A walk with no reaction and no standing time. The tests below change single fields of it, so
// whatever they don't set keeps its default.
StageTimeline walkFrom(double walkStart)
{
    StageTimeline timeline;
    timeline.clip = TibbitClip::Walk;
    timeline.frameCount = tibbit::frameCount(TibbitClip::Walk);
    timeline.walkStart = walkStart;
    return timeline;
}

// The walker covers 27 points a second and turns at both ends, so its place repeats every 2 * 304
// = 608 points. At 12 s it has walked 324, which is 608 - 324 = 284 on the way back; at 22.6 s it
// has walked 610.2, which is 2.2 into the next crossing. A time before the start stays at 0.
TEST(StagePose, TheWalkerCrossesTheStageAndComesBack)
{
    // The travel is the stage's width less the 96 points of one walk cell: 400 - 96 = 304.
    const double travel = stageTravel(400);
    ASSERT_EQ(travel, 304);
    const struct {
        double at;
        double offset;
        bool facingLeft;
    } cases[] = {
        {0, 0, false},   {1, 27, false},    {11, 297, false},   {11.26, 304.02 - 0.04, true},
        {12, 284, true}, {22.5, 0.5, true}, {22.6, 2.2, false}, {-5, 0, false},
    };
    for (const auto &test : cases) {
        const StagePose pose = stagePose(walkFrom(0), test.at, travel);
        EXPECT_NEAR(pose.offset, test.offset, 1e-6) << test.at;
        EXPECT_EQ(pose.facingLeft, test.facingLeft) << test.at;
        EXPECT_EQ(pose.frame, tibbit::frameAt(TibbitClip::Walk, test.at)) << test.at;
    }
    // A narrow stage: the walker marks time at the left edge.
    EXPECT_EQ(stageTravel(90), 0);
    // 96 is the widest stage that leaves no travel. The offset and the direction must hold still
    // there, while the walk cycle still gives a frame.
    const StagePose narrow = stagePose(walkFrom(0), 7, stageTravel(96));
    EXPECT_EQ(narrow.offset, 0);
    EXPECT_FALSE(narrow.facingLeft);
    EXPECT_TRUE(narrow.frame);
}

TEST(StagePose, AReactionStopsTheWalkerWhichSetsOffFromTheSamePlace)
{
    StageTimeline timeline = walkFrom(0);
    // The reaction begins at second 4 and is asked about at second 5. The place stays where the
    // walk was at 4, which is 108, while the frame is counted from the reaction's own start.
    timeline.reaction = StageTimeline::Reaction{TibbitClip::TapJump, 4, tibbit::frameCount(TibbitClip::TapJump)};
    const StagePose reacting = stagePose(timeline, 5, 304);
    EXPECT_EQ(reacting.source, StagePose::Source::Reaction);
    EXPECT_EQ(reacting.offset, 4 * 27);
    EXPECT_EQ(reacting.frame, tibbit::frameAt(TibbitClip::TapJump, 1));

    // After 1.4 s of reaction: standing time is taken off and the cycle starts again at 0.
    timeline.reaction.reset();
    // Place and frame run on separate counts. The place uses 5.4 - 1.4 = 4 s of walking, so the
    // walker doesn't jump ahead by the time it stood; the frame counts from setOff, so it is 0 at
    // 5.4.
    timeline.stood = 1.4;
    timeline.setOff = 5.4;
    const StagePose walking = stagePose(timeline, 5.4, 304);
    EXPECT_EQ(walking.source, StagePose::Source::Clip);
    EXPECT_NEAR(walking.offset, 4 * 27, 1e-9);
    EXPECT_EQ(walking.frame, 0);
    EXPECT_NEAR(stagePose(timeline, 6.4, 304).offset, 5 * 27, 1e-9);
}

TEST(StagePose, OnePassClipsPlayInTheMiddleAndReducedMotionShowsStillFrames)
{
    // One second after since gives frame 30, so the clip runs at 30 frames a second. Long after
    // its end the frame is held at the last one rather than wrapping round. The offset is half the
    // travel, 304 / 2 = 152.
    StageTimeline saved;
    saved.clip = TibbitClip::Save;
    saved.frameCount = tibbit::frameCount(TibbitClip::Save);
    saved.since = 10;
    EXPECT_EQ(stagePose(saved, 11, 304).frame, 30);
    EXPECT_EQ(stagePose(saved, 11, 304).offset, 152);
    EXPECT_EQ(stagePose(saved, 60, 304).frame, tibbit::frameCount(TibbitClip::Save) - 1);

    // With reduced motion a walk shows its first frame and the one-pass clips show their last,
    // whatever the time.
    const struct {
        TibbitClip clip;
        int still;
    } cases[] = {{TibbitClip::Walk, 0}, {TibbitClip::Save, 71}, {TibbitClip::Failure, 65}};
    for (const auto &test : cases) {
        StageTimeline still;
        still.clip = test.clip;
        still.frameCount = tibbit::frameCount(test.clip);
        still.reducesMotion = true;
        for (const double at : {0.0, 3.0, 40.0}) {
            const StagePose pose = stagePose(still, at, 304);
            EXPECT_EQ(pose.frame, test.still) << tibbit::rawValue(test.clip).toStdString();
            EXPECT_EQ(pose.offset, 152);
            EXPECT_FALSE(pose.facingLeft);
        }
    }
    // No frames loaded: nothing to draw.
    StageTimeline empty = walkFrom(0);
    empty.frameCount = 0;
    EXPECT_FALSE(stagePose(empty, 1, 304).frame);
}

class TibbitStageTest : public ::testing::Test {
protected:
    // The clock starts at 50 so that a test can name a walk that began earlier, such as at 40.
    TibbitStageTest() { scheduler.advance(50); }

    // The tap sound is made first because the stage's services refer to it. The loader holds its
    // own copy of the locator, which is a local here and gone by the time the stage loads its
    // sheets.
    std::unique_ptr<TibbitStage> stage(TibbitClip clip, std::optional<double> walkStart = std::nullopt,
                                       const QString &folder = QStringLiteral(STASHWICK_RESOURCE_DIR))
    {
        const ResourceLocator resources(folder);
        tapSound = std::make_unique<TapSound>(sound, resources);
        auto made = std::make_unique<TibbitStage>(
            TibbitStage::Services{scheduler, random,
                                  [resources](TibbitClip c) { return TibbitFrames::load(c, resources); }, *tapSound,
                                  [this] { return reduced; }},
            clip, walkStart);
        // This width gives the same travel of 304 as the tables above.
        made->resize(400, TibbitStage::kHeight);
        return made;
    }

    FakeScheduler scheduler;
    // The first reaction left, every time.
    ScriptedRandom random{{1}};
    // Declared before tapSound, which plays through it, so that it is destroyed after it.
    FakeSound sound;
    std::unique_ptr<TapSound> tapSound;
    bool reduced = false;
};

TEST_F(TibbitStageTest, AClickStartsTheWaitingReactionWithTheTapSoundOnlyWhenOneIsReady)
{
    auto walker = stage(TibbitClip::Walk, 40);
    // Nothing is ready yet: the click does nothing.
    walker->click();
    EXPECT_EQ(walker->taps(), 0);
    // Loading goes on in real time while the fake clock stands at 50, so the wait uses up none of
    // the fade: the opacity is still 0 afterwards.
    ASSERT_TRUE(waitUntil([&] { return walker->hasFrames() && walker->waitingReaction(); }));
    EXPECT_EQ(walker->waitingReaction(), TibbitClip::TapJump);
    EXPECT_EQ(walker->opacity(), 0);
    scheduler.advance(TibbitStage::kFadeSeconds);
    EXPECT_EQ(walker->opacity(), 1);
    // Ten seconds into the walk that began at 40.
    EXPECT_NEAR(walker->pose().offset, 10.25 * 27, 1e-6);

    const double before = walker->pose().offset;
    walker->click();
    EXPECT_TRUE(walker->isReacting());
    EXPECT_EQ(walker->taps(), 1);
    EXPECT_EQ(sound.played, QStringList{QString(STASHWICK_RESOURCE_DIR "/tibbit-tap.wav")});
    // A click during a reaction is dropped: it neither counts as a tap nor restarts the reaction.
    walker->click();
    EXPECT_EQ(walker->taps(), 1);
    scheduler.advance(1);
    EXPECT_EQ(walker->pose().offset, before);
    EXPECT_EQ(walker->pose().source, StagePose::Source::Reaction);

    // 1.4 s after the click the reaction is over. The time it took is left out of the walk, so the
    // walker goes on from the same place with its cycle at frame 0.
    scheduler.advance(0.4);
    EXPECT_FALSE(walker->isReacting());
    EXPECT_NEAR(walker->pose().offset, before, 1e-6);
    EXPECT_EQ(walker->pose().frame, 0);
    ASSERT_TRUE(waitUntil([&] { return walker->waitingReaction().has_value(); }));
    // The random source picks the same way each time, so a different clip here shows that the one
    // just played was left out of the choice.
    EXPECT_NE(walker->waitingReaction(), TibbitClip::TapJump);
}

TEST_F(TibbitStageTest, ReducedMotionStandsStillInTheMiddleAndIgnoresClicks)
{
    reduced = true;
    auto walker = stage(TibbitClip::Walk);
    ASSERT_TRUE(waitUntil([&] { return walker->hasFrames(); }));
    EXPECT_TRUE(walker->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(walker->waitingReaction());
    // This call doesn't pass through Qt's mouse handling, so click() itself has to refuse, not
    // just the widget attribute.
    walker->click();
    EXPECT_EQ(walker->taps(), 0);
    EXPECT_EQ(walker->pose().offset, 152);
    EXPECT_EQ(walker->pose().frame, 0);
    // Nothing ticks: time passing asks for no redraws.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(TibbitStageTest, TheSaveClipPlaysOnceAndStaysOnItsLastFrame)
{
    auto saved = stage(TibbitClip::Save);
    ASSERT_TRUE(waitUntil([&] { return saved->hasFrames(); }));
    EXPECT_TRUE(saved->testAttribute(Qt::WA_TransparentForMouseEvents));
    scheduler.advance(1);
    EXPECT_EQ(saved->pose().frame, 30);
    EXPECT_FALSE(saved->isFinished());
    // 2.4 s in all is exactly the clip's 72 frames at 30 a second, so this checks the very moment
    // it ends.
    scheduler.advance(1.4);
    EXPECT_TRUE(saved->isFinished());
    EXPECT_EQ(saved->pose().frame, 71);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    saved->click();
    EXPECT_EQ(saved->taps(), 0);
}

TEST_F(TibbitStageTest, MissingSheetsLeaveAnEmptyStageAndASilentClick)
{
    TempDir empty;
    auto walker = stage(TibbitClip::Walk, std::nullopt, empty.filePath("none"));
    QCoreApplication::processEvents();
    // hasFrames() never turns true here, so the wait looks for a fade or a scheduled call instead.
    ASSERT_TRUE(waitUntil([&] { return walker->opacity() > 0 || scheduler.pendingCount() > 0; }));
    scheduler.advance(1);
    EXPECT_FALSE(walker->hasFrames());
    EXPECT_FALSE(walker->pose().frame);
    EXPECT_FALSE(walker->waitingReaction());
    EXPECT_EQ(walker->height(), TibbitStage::kHeight);
    // The tap sound is played directly, since a click without a waiting reaction wouldn't reach
    // it. The folder has no sound file, so nothing must be played.
    tapSound->play();
    EXPECT_TRUE(sound.played.isEmpty());
}

} // namespace
} // namespace stashwick::test
