#include "menubar/MenuBarTibbit.h"

#include "tests/support/FakeScheduler.h"
#include "tests/support/ScriptedRandom.h"
#include "tests/support/model/ModelFixture.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace stashwick {
namespace {

using Mood = MenuBarTibbit::Mood;

struct Shown {
    double at;
    TibbitClip clip;
    int frame;
};

// Frames that say which clip and index they are: one pixel whose colour holds both.
std::vector<QImage> labelledFrames(TibbitClip clip)
{
    std::vector<QImage> frames;
    for (int i = 0; i < tibbit::frameCount(clip); ++i) {
        QImage frame(1, 1, QImage::Format_RGB32);
        frame.setPixel(0, 0, qRgb(int(clip), i, 0));
        frames.push_back(frame);
    }
    return frames;
}

class TibbitFixture : public ::testing::Test {
protected:
    TibbitFixture()
    {
        // The word 1 gives the shortest pause and the first fidget on the list.
        random = test::ScriptedRandom({1});
    }

    void make()
    {
        tibbit = std::make_unique<MenuBarTibbit>(
            scheduler, random,
            [this](TibbitClip clip, ClipFrames wanted, std::function<void(MenuBarTibbit::Frames)> arrived) {
                ++loads;
                MenuBarTibbit::Frames frames;
                if (!missing.contains(clip))
                    frames = given[clip] = labelledFrames(clip);
                if (frames && wanted == ClipFrames::FirstOnly)
                    frames->resize(1);
                if (deferred)
                    pending.emplace_back(clip, [arrived, frames] { arrived(frames); });
                else
                    arrived(frames);
            },
            [this] { return reduced; });
        QObject::connect(tibbit.get(), &MenuBarTibbit::imageChanged, [this] {
            const QRgb pixel = tibbit->image().pixel(0, 0);
            shown.push_back({scheduler.monotonicSeconds(), TibbitClip(qRed(pixel)), qGreen(pixel)});
        });
    }
    void makeLoaded()
    {
        make();
        tibbit->load();
        ASSERT_TRUE(tibbit->isLoaded());
        shown.clear();
    }
    // Hands over the frames of the oldest load still on the way.
    void arriveNext()
    {
        ASSERT_FALSE(pending.empty());
        const auto arrive = std::move(pending.front().second);
        pending.erase(pending.begin());
        arrive();
    }
    // Whether the mascot still holds any of the frames made for the clip's latest load.
    bool holds(TibbitClip clip) const
    {
        const std::vector<QImage> &frames = given.at(clip);
        return std::any_of(frames.begin(), frames.end(), [](const QImage &frame) { return !frame.isDetached(); });
    }

    // The clips shown since the given entry, a run of one clip counting once.
    std::vector<TibbitClip> clipsFrom(std::size_t first = 0) const
    {
        std::vector<TibbitClip> clips;
        for (std::size_t i = first; i < shown.size(); ++i)
            if (clips.empty() || clips.back() != shown[i].clip)
                clips.push_back(shown[i].clip);
        return clips;
    }
    std::set<int> framesOf(TibbitClip clip, std::size_t first = 0) const
    {
        std::set<int> frames;
        for (std::size_t i = first; i < shown.size(); ++i)
            if (shown[i].clip == clip)
                frames.insert(shown[i].frame);
        return frames;
    }
    std::pair<TibbitClip, int> current() const { return {shown.back().clip, shown.back().frame}; }

    test::FakeScheduler scheduler;
    test::ScriptedRandom random;
    bool reduced = false;
    std::set<TibbitClip> missing;
    int loads = 0;
    // Loads hand their frames over only when the test says so.
    bool deferred = false;
    std::vector<std::pair<TibbitClip, std::function<void()>>> pending;
    std::map<TibbitClip, std::vector<QImage>> given;
    std::unique_ptr<MenuBarTibbit> tibbit;
    std::vector<Shown> shown;
};

class MenuBarTibbitMood : public test::ModelTest {};

TEST_F(MenuBarTibbitMood, OfEverySaveState)
{
    const SavePipeline::Prepared prepared = video(link("https://www.tiktok.com/@maker/video/1"));
    ASSERT_TRUE(QDir().mkpath(stagingFolder()));
    const SavedItem item = staged(prepared).item;
    const struct {
        const char *name;
        SaveState state;
        Mood mood;
    } cases[] = {
        {"entering", {SaveState::Entering{}}, Mood::Resting},
        {"ready", {SaveState::Ready{prepared}}, Mood::Resting},
        {"saving", {SaveState::Saving{prepared, 0.5}}, Mood::Saving},
        {"committing", {SaveState::Committing{prepared}}, Mood::Saving},
        {"saved", {SaveState::Saved{item}}, Mood::Saved},
        {"failed", {SaveState::Failed{QStringLiteral("No."), std::nullopt}}, Mood::Failed},
        {"idle", {SaveState::Idle{}}, Mood::Resting},
        {"resolving", {SaveState::Resolving{}}, Mood::Finding},
        {"importing", {SaveState::Importing{}}, Mood::Saving},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MenuBarTibbit::moodFor(c.state), c.mood) << c.name;
}

TEST_F(TibbitFixture, LoadingReadsOnlyTheIdlePose)
{
    deferred = true;
    make();
    EXPECT_TRUE(tibbit->image().isNull());
    tibbit->load();
    tibbit->load();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front().first, TibbitClip::Idle);
    EXPECT_FALSE(tibbit->isLoaded());
    arriveNext();
    EXPECT_TRUE(tibbit->isLoaded());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().clip, TibbitClip::Idle);
    EXPECT_EQ(shown.front().frame, 0);
    // Resting shows the idle pose it already holds; nothing more is read.
    tibbit->load();
    scheduler.advance(5);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(pending.empty());
}

TEST_F(TibbitFixture, HoldsOnlyTheFramesOfTheClipOnShow)
{
    makeLoaded();
    EXPECT_TRUE(holds(TibbitClip::Idle));
    tibbit->setMood(Mood::Failed);
    scheduler.advance(1);
    EXPECT_FALSE(holds(TibbitClip::Idle));
    EXPECT_TRUE(holds(TibbitClip::Failure));
    // The failure plays again and again from the frames it holds.
    const int loadsSoFar = loads;
    scheduler.advance(20);
    EXPECT_EQ(loads, loadsSoFar);

    tibbit->setMood(Mood::Finding);
    scheduler.advance(1);
    EXPECT_FALSE(holds(TibbitClip::Failure));
    EXPECT_TRUE(holds(TibbitClip::Thinking));
    tibbit->setMood(Mood::Saving);
    scheduler.advance(1);
    EXPECT_FALSE(holds(TibbitClip::Thinking));
    EXPECT_TRUE(holds(TibbitClip::Walk));
}

TEST_F(TibbitFixture, FramesThatArriveLateShowWhereTheClipHasGotTo)
{
    makeLoaded();
    deferred = true;
    tibbit->setMood(Mood::Finding);
    scheduler.advance(0.52);
    EXPECT_TRUE(shown.empty());
    arriveNext();
    // Thinking plays at 30 frames a second: half a second in is frame 15, give or take a tick.
    EXPECT_EQ(current().first, TibbitClip::Thinking);
    EXPECT_NEAR(current().second, 15, 1);

    // A clip replaced before its frames came: they are dropped when they come.
    tibbit->setMood(Mood::Saving);
    tibbit->setMood(Mood::Saved);
    ASSERT_EQ(pending.size(), 2u);
    const std::size_t mark = shown.size();
    arriveNext();
    EXPECT_EQ(shown.size(), mark);
    EXPECT_FALSE(holds(TibbitClip::Walk));
    arriveNext();
    EXPECT_EQ(current(), std::pair(TibbitClip::Save, 0));

    // Frames that come after the mascot is gone touch nothing.
    tibbit->setMood(Mood::Failed);
    ASSERT_EQ(pending.size(), 1u);
    tibbit.reset();
    arriveNext();
}

TEST_F(TibbitFixture, AMoodSetBeforeLoadingEndsStartsOnlyWhenItEnds)
{
    deferred = true;
    make();
    tibbit->load();
    tibbit->setMood(Mood::Finding);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    deferred = false;
    arriveNext();
    scheduler.advance(1);
    EXPECT_EQ(current().first, TibbitClip::Thinking);
}

TEST_F(TibbitFixture, FollowsASaveFromResolvingToDismissal)
{
    makeLoaded();
    tibbit->setMood(Mood::Finding);
    scheduler.advance(3.0);
    // Thinking plays over and over: one pass lasts 2.9 s, so by 3 s it started again.
    EXPECT_EQ(clipsFrom(), std::vector{TibbitClip::Thinking});
    EXPECT_GE(framesOf(TibbitClip::Thinking).size(), 80u);
    EXPECT_LT(current().second, 10);

    tibbit->setMood(Mood::Saving);
    std::size_t mark = shown.size();
    scheduler.advance(1.0);
    EXPECT_EQ(clipsFrom(mark), std::vector{TibbitClip::Walk});
    EXPECT_TRUE(framesOf(TibbitClip::Walk, mark).contains(23));

    tibbit->setMood(Mood::Saved);
    mark = shown.size();
    scheduler.advance(2.5);
    EXPECT_EQ(clipsFrom(mark), std::vector{TibbitClip::Save});
    EXPECT_EQ(current(), std::pair(TibbitClip::Save, 71));
    scheduler.advance(4.0);
    EXPECT_EQ(clipsFrom(mark), (std::vector{TibbitClip::Save, TibbitClip::Success}));
    scheduler.advance(1.3);
    EXPECT_EQ(current(), std::pair(TibbitClip::Success, 35));

    // Dismissed during the 4 s wait: the wait ends, then the mascot rests without a jump.
    tibbit->setMood(Mood::Resting);
    mark = shown.size();
    scheduler.advance(2.0);
    EXPECT_EQ(shown.size(), mark);
    scheduler.advance(2.0);
    ASSERT_GT(shown.size(), mark);
    EXPECT_EQ(clipsFrom(mark), std::vector{TibbitClip::Idle});
    EXPECT_EQ(shown[mark].frame, 0);
}

TEST_F(TibbitFixture, AFailureRepeatsUntilARetryCancelsItAtOnce)
{
    makeLoaded();
    tibbit->setMood(Mood::Failed);
    scheduler.advance(2.3);
    EXPECT_EQ(current(), std::pair(TibbitClip::Failure, 65));
    std::size_t mark = shown.size();
    scheduler.advance(5.9);
    EXPECT_EQ(shown.size(), mark);
    scheduler.advance(0.2);
    EXPECT_GT(shown.size(), mark);
    EXPECT_EQ(clipsFrom(mark), std::vector{TibbitClip::Failure});

    tibbit->setMood(Mood::Finding);
    EXPECT_EQ(current(), std::pair(TibbitClip::Thinking, 0));
    mark = shown.size();
    scheduler.advance(5);
    EXPECT_EQ(clipsFrom(mark), std::vector{TibbitClip::Thinking});
}

TEST_F(TibbitFixture, ANudgeWakesTheRestingMascot)
{
    makeLoaded();
    tibbit->nudge();
    EXPECT_EQ(current(), std::pair(TibbitClip::Attention, 0));
    scheduler.advance(1.7);
    EXPECT_EQ(clipsFrom(), (std::vector{TibbitClip::Attention, TibbitClip::Idle}));

    // Left alone into sleep, then opened: the surprised tap, and awake again.
    scheduler.advance(200);
    ASSERT_TRUE(tibbit->isAsleep());
    const std::size_t mark = shown.size();
    tibbit->nudge();
    EXPECT_FALSE(tibbit->isAsleep());
    EXPECT_EQ(current(), std::pair(TibbitClip::TapSurprise, 0));
    scheduler.advance(1.8);
    EXPECT_EQ(clipsFrom(mark), (std::vector{TibbitClip::TapSurprise, TibbitClip::Idle}));
}

TEST_F(TibbitFixture, ANudgeDuringASaveOnlyPutsOffSleep)
{
    makeLoaded();
    tibbit->setMood(Mood::Saving);
    scheduler.advance(100);
    std::size_t mark = shown.size();
    tibbit->nudge();
    scheduler.advance(1);
    EXPECT_EQ(clipsFrom(mark), std::vector{TibbitClip::Walk});

    // Back to rest 99 s after the nudge: without it the mascot would fall asleep at once.
    scheduler.advance(98);
    tibbit->setMood(Mood::Resting);
    mark = shown.size();
    scheduler.advance(15);
    EXPECT_FALSE(tibbit->isAsleep());
    EXPECT_FALSE(framesOf(TibbitClip::Stretch, mark).size());
}

TEST_F(TibbitFixture, LeftAloneItFidgetsThenStretchesAndSleeps)
{
    makeLoaded();
    scheduler.advance(300);
    std::vector<std::pair<double, TibbitClip>> starts;
    for (const Shown &s : shown)
        if (starts.empty() || starts.back().second != s.clip)
            starts.emplace_back(s.at, s.clip);

    const std::set<TibbitClip> fidgets = {TibbitClip::FootTap, TibbitClip::Thinking, TibbitClip::Attention};
    double longestCycle = 0;
    for (const TibbitClip clip : {TibbitClip::Idle, TibbitClip::FootTap, TibbitClip::Thinking, TibbitClip::Attention})
        longestCycle = std::max(longestCycle, 6 + tibbit::duration(clip)); // the random pauses are the shortest
    std::optional<TibbitClip> lastFidget;
    bool sawStretch = false;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto [at, clip] = starts[i];
        if (fidgets.contains(clip)) {
            // The cycle began (6 s of pause before it) at least 45 s after the last nudge.
            EXPECT_GE(at, 51.0);
            EXPECT_NE(lastFidget, clip) << "the same fidget twice in a row";
            EXPECT_EQ(starts[i - 1].second, TibbitClip::Idle);
            lastFidget = clip;
        } else if (clip == TibbitClip::Stretch) {
            // It falls asleep in the first cycle that begins two minutes after the last nudge.
            EXPECT_GE(at, 120.0);
            EXPECT_LE(at, 120.0 + longestCycle);
            ASSERT_LT(i + 1, starts.size());
            EXPECT_EQ(starts[i + 1].second, TibbitClip::Sleep);
            sawStretch = true;
        } else if (sawStretch) {
            EXPECT_EQ(clip, TibbitClip::Sleep);
        }
    }
    EXPECT_TRUE(lastFidget);
    EXPECT_TRUE(sawStretch);
    EXPECT_TRUE(tibbit->isAsleep());
    // Sleep plays at a tick rate of 10: about every third frame of its 96 in one pass.
    const auto firstSleep =
        std::find_if(shown.begin(), shown.end(), [](const Shown &s) { return s.clip == TibbitClip::Sleep; });
    ASSERT_NE(firstSleep, shown.end());
    const double passEnd = firstSleep->at + tibbit::duration(TibbitClip::Sleep);
    const auto changes = std::count_if(firstSleep, shown.end(), [passEnd](const Shown &s) { return s.at < passEnd; });
    EXPECT_GE(changes, 25);
    EXPECT_LE(changes, 34);
}

// Words spread over their whole range, so that pauses of every length and each fidget come up.
std::vector<std::uint64_t> spreadWords(int count)
{
    constexpr std::uint64_t kStep = 0x9E3779B97F4A7C15u;
    std::vector<std::uint64_t> words;
    std::uint64_t word = 0;
    for (int i = 0; i < count; ++i)
        words.push_back(word += kStep);
    return words;
}

// In the tray a resting mascot holds each clip's first frame for the clip's length: it wakes
// the program only to change its pose, and once asleep not at all. It still fidgets,
// stretches and falls asleep when and as the whole mascot does.
TEST_F(TibbitFixture, InTheTrayARestingMascotWakesOnlyToChangeItsPose)
{
    constexpr double kLeftAlone = 400;
    const auto poseChanges = [this](double from) {
        std::vector<std::pair<double, TibbitClip>> changes;
        for (const Shown &s : shown)
            if (changes.empty() || changes.back().second != s.clip)
                changes.emplace_back(s.at - from, s.clip);
        return changes;
    };
    random = test::ScriptedRandom(spreadWords(200));
    makeLoaded();
    const double wholeStart = scheduler.monotonicSeconds();
    scheduler.advance(kLeftAlone);
    auto whole = poseChanges(wholeStart);
    // The idle clip's later frames; in the tray its first frame stays.
    if (!whole.empty() && whole.front().second == TibbitClip::Idle)
        whole.erase(whole.begin());

    tibbit.reset();
    random = test::ScriptedRandom(spreadWords(200));
    make();
    tibbit->showOnlyPosesAtRest();
    tibbit->load();
    shown.clear();
    const double trayStart = scheduler.monotonicSeconds();
    int wakesShowingNothing = 0;
    while (scheduler.secondsToNext() >= 0 && scheduler.monotonicSeconds() - trayStart < kLeftAlone) {
        const std::size_t before = shown.size();
        scheduler.runNext();
        wakesShowingNothing += shown.size() == before;
    }
    EXPECT_EQ(wakesShowingNothing, 0);
    EXPECT_TRUE(tibbit->isAsleep());
    EXPECT_EQ(scheduler.pendingCount(), 0) << "asleep, it waits for nothing";

    const auto tray = poseChanges(trayStart);
    ASSERT_EQ(tray.size(), whole.size());
    ASSERT_GE(tray.size(), 4u) << "a fidget, back to idle, a stretch and sleep";
    for (std::size_t i = 0; i < tray.size(); ++i) {
        EXPECT_EQ(tray[i].second, whole[i].second) << "change " << i;
        // The whole mascot ends each clip on a tick of its own, at most a fifteenth of a
        // second after the clip's length.
        EXPECT_NEAR(tray[i].first, whole[i].first, 0.1 + whole[i].first / 6 / 15) << "change " << i;
    }
}

TEST_F(TibbitFixture, ReducedMotionShowsStillFramesForTheClipsDuration)
{
    makeLoaded();
    reduced = true;
    tibbit->setMood(Mood::Saved);
    EXPECT_EQ(current(), std::pair(TibbitClip::Save, 71));
    scheduler.advance(2.4 + 4 + 0.1);
    EXPECT_EQ(current(), std::pair(TibbitClip::Success, 35));
    scheduler.advance(1.2 + 4);
    for (const Shown &s : shown)
        EXPECT_EQ(s.frame, tibbit::stillFrame(s.clip));

    tibbit->setMood(Mood::Resting);
    scheduler.advance(10);
    EXPECT_EQ(current(), std::pair(TibbitClip::Idle, 0));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(TibbitFixture, AStoppedRunNeverDrawsAndAWakeReplaysTheMood)
{
    makeLoaded();
    tibbit->setMood(Mood::Saved);
    scheduler.advance(1);
    tibbit->stopRun();
    EXPECT_FALSE(tibbit->hasRun());
    const std::size_t mark = shown.size();
    scheduler.advance(30);
    EXPECT_EQ(shown.size(), mark);

    tibbit->perform(tibbit->mood());
    EXPECT_TRUE(tibbit->hasRun());
    EXPECT_EQ(current(), std::pair(TibbitClip::Save, 0));
}

TEST_F(TibbitFixture, AClipWhoseSheetFailedKeepsTheLastFrame)
{
    missing = {TibbitClip::Walk};
    makeLoaded();
    tibbit->setMood(Mood::Finding);
    scheduler.advance(0.5);
    const auto before = current();
    tibbit->setMood(Mood::Saving);
    scheduler.advance(3);
    EXPECT_EQ(current(), before);
}

TEST_F(TibbitFixture, WithNoSheetAtAllTheImageStaysEmptyAndALaterLoadTriesAgain)
{
    for (TibbitClip clip : tibbit::kAllClips)
        missing.insert(clip);
    make();
    tibbit->load();
    EXPECT_TRUE(tibbit->isLoaded());
    EXPECT_TRUE(tibbit->image().isNull());
    // Every clip but the tap jump was tried for a first pose.
    EXPECT_GE(loads, 11);
    missing.clear();
    tibbit->load();
    EXPECT_FALSE(tibbit->image().isNull());
}

} // namespace
} // namespace stashwick
