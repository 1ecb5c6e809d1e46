/*
 * Checks a table of animation clips, the mapping from elapsed seconds to a frame, and the random
 * choice of a reaction clip. The frame tests rest on the counts and durations in the table:
 * looping clips wrap around, the others stop at their last frame. The random tests replace the
 * generator with a script of 64-bit words, so each pick can be worked out by hand and the number
 * of words taken can be checked. Evenly spread words then turn fairness into exact counts rather
 * than a statistical estimate.
 */
#include "menubar/TibbitClip.h"

#include "tests/support/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace stashwick {
namespace {

using tibbit::frameAt;

// In the rows, the still frame is 0 for a looping clip and the last frame for one that plays once.
// Duration is frames over rate: Walk runs at 45 frames a second, the others at 30, so Save's 72
// frames last 2.4 seconds.
struct ClipFactsCase {
    TibbitClip clip;
    const char *rawValue;
    int frames;
    int still;
    bool loops;
    double duration;
};

TEST(TibbitClip, FactsOfEveryClipInTableOrder)
{
    const ClipFactsCase cases[] = {
        {TibbitClip::Walk, "walk", 24, 0, true, 24.0 / 45},
        {TibbitClip::Save, "save", 72, 71, false, 2.4},
        {TibbitClip::Failure, "failure", 66, 65, false, 2.2},
        {TibbitClip::Idle, "idle", 96, 0, true, 3.2},
        {TibbitClip::Sleep, "sleep", 96, 0, true, 3.2},
        {TibbitClip::Attention, "attention", 48, 47, false, 1.6},
        {TibbitClip::Success, "success", 36, 35, false, 1.2},
        {TibbitClip::TapJump, "tap-jump", 42, 41, false, 1.4},
        {TibbitClip::TapSurprise, "tap-surprise", 51, 50, false, 1.7},
        {TibbitClip::FootTap, "foot-tap", 81, 80, false, 2.7},
        {TibbitClip::Thinking, "thinking", 87, 86, false, 2.9},
        {TibbitClip::Stretch, "stretch", 96, 95, false, 3.2},
    };
    // An assertion that ends the test, because the loop indexes kAllClips by row. A new clip needs
    // a row at the same position here.
    ASSERT_EQ(std::size(cases), tibbit::kAllClips.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ClipFactsCase &c = cases[i];
        SCOPED_TRACE(c.rawValue);
        EXPECT_EQ(tibbit::kAllClips[i], c.clip);
        EXPECT_EQ(tibbit::rawValue(c.clip), QString::fromLatin1(c.rawValue));
        EXPECT_EQ(tibbit::clipFromRawValue(QString::fromLatin1(c.rawValue)), c.clip);
        EXPECT_EQ(tibbit::frameCount(c.clip), c.frames);
        EXPECT_EQ(tibbit::stillFrame(c.clip), c.still);
        EXPECT_EQ(tibbit::loops(c.clip), c.loops);
        EXPECT_NEAR(tibbit::duration(c.clip), c.duration, 1e-9);
    }
}

TEST(TibbitClip, OnlyRawValuesNameClips)
{
    // Lookup is exact: camel case, a capital, an empty text and a leading space all fail, with no
    // trimming or case folding.
    for (const char *text : {"tapJump", "footTap", "tapSurprise", "Walk", "", " walk"})
        EXPECT_FALSE(tibbit::clipFromRawValue(QString::fromLatin1(text))) << text;
}

TEST(TibbitClip, TimesThatAreNotPositiveShowTheFirstFrame)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (TibbitClip clip : tibbit::kAllClips) {
        // NaN compares false with everything, so a plain "t <= 0" check would let it through, and
        // converting NaN or infinity to an integer is undefined. Positive infinity also gives
        // frame 0, unlike the huge finite time tested below.
        for (double t : {0.0, -0.0, -1.0, nan, inf, -inf})
            EXPECT_EQ(frameAt(clip, t), 0) << tibbit::rawValue(clip).toStdString() << " at " << t;
    }
}

struct FrameCase {
    TibbitClip clip;
    double seconds;
    int frame;
};

TEST(TibbitClip, FrameForAnElapsedTime)
{
    // The frame is seconds times rate, truncated. Sleep at half a frame past its end reaches 96.5,
    // so 96, which wraps to 0. Save at 1e300 seconds exceeds any integer type, so the limit to
    // frame 71 must be applied before the conversion.
    const FrameCase cases[] = {
        {TibbitClip::Walk, 0.5, 22}, // 22.5 truncated
        {TibbitClip::Walk, 0.54, 0}, // 24 wraps around
        {TibbitClip::Walk, 1.0, 21}, // 45 modulo 24
        {TibbitClip::Idle, 4.0, 24}, // 120 modulo 96
        {TibbitClip::Sleep, 3.2 + 1.0 / 60, 0},
        {TibbitClip::Save, 1.0, 30},
        {TibbitClip::Save, 10.0, 71},
        {TibbitClip::Save, 1e300, 71},
        {TibbitClip::Success, 1.5, 35},
        {TibbitClip::Success, 100.0, 35},
        {TibbitClip::Stretch, 3.1, 93},
        {TibbitClip::Stretch, 3.3, 95},
        {TibbitClip::Stretch, 60.0, 95},
    };
    for (const FrameCase &c : cases)
        EXPECT_EQ(frameAt(c.clip, c.seconds), c.frame) << tibbit::rawValue(c.clip).toStdString() << " at " << c.seconds;
}

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

// Words spread evenly over the whole 64-bit range, so that an unbiased index comes out
// equally often for each value.
std::vector<std::uint64_t> evenWords(int count)
{
    std::vector<std::uint64_t> words;
    const std::uint64_t step = kTop / count;
    for (int i = 0; i < count; ++i)
        words.push_back(step * i + step / 2);
    return words;
}

TEST(RandomIndex, CountOfOneIsAlwaysZero)
{
    test::ScriptedRandom random({0, 1, kTop / 2, kTop});
    // With a count of one the high word of the product is 0 for any word, and 2^64 mod 1 is 0, so
    // nothing is redrawn.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tibbit::randomIndex(1, random), 0u);
}

TEST(RandomIndex, EveryValueEquallyOftenOverEvenWords)
{
    const std::vector<std::uint64_t> words = evenWords(3000);
    test::ScriptedRandom random(words);
    std::map<std::uint64_t, int> counts;
    for (std::size_t i = 0; i < words.size(); ++i)
        ++counts[tibbit::randomIndex(3, random)];
    EXPECT_EQ(counts, (std::map<std::uint64_t, int>{{0, 1000}, {1, 1000}, {2, 1000}}));
}

TEST(RandomIndex, TakesTheHighWordOfTheProduct)
{
    // Times 3, these words give 3 * 2^64 - 3, 1.5 * 2^64 and 2^64 + 2, whose high words are 2, 1
    // and 1. Taking the remainder would give 0 for the first. The third is the smallest word that
    // yields 1.
    test::ScriptedRandom random({kTop, std::uint64_t(1) << 63, kTop / 3 + 1});
    EXPECT_EQ(tibbit::randomIndex(3, random), 2u);
    EXPECT_EQ(tibbit::randomIndex(3, random), 1u);
    EXPECT_EQ(tibbit::randomIndex(3, random), 1u);
    EXPECT_EQ(random.taken(), 3u);
}

TEST(RandomIndex, DrawsAgainOnlyInTheBiasedRemainder)
{
    // For a count of 3 the threshold is 2^64 mod 3 = 1: only a product whose low word is 0
    // is redrawn, and the word 0 gives exactly that.
    test::ScriptedRandom random({0, kTop});
    EXPECT_EQ(tibbit::randomIndex(3, random), 2u);
    EXPECT_EQ(random.taken(), 2u);

    // A low word below the count but not below the threshold is kept.
    test::ScriptedRandom kept({1});
    EXPECT_EQ(tibbit::randomIndex(3, kept), 0u);
    EXPECT_EQ(kept.taken(), 1u);
}

TEST(RandomIndex, AnEmptyScriptPicksTheFirstOfAnyCount)
{
    // The fake's fallback word must never fall in the redrawn remainder, or a test that
    // gives no words would draw forever.
    test::ScriptedRandom random;
    for (const std::uint64_t count : {1u, 2u, 3u, 5u, 7u, 1000u})
        EXPECT_EQ(tibbit::randomIndex(count, random), 0u) << count;
}

TEST(RandomIndex, ReachesTheUpperEndOfAHugeRange)
{
    // A double can't hold 2^53 + 1 exactly, so the index must be computed in integers throughout
    // to reach the top value, 2^53.
    const std::uint64_t count = (std::uint64_t(1) << 53) + 1;
    test::ScriptedRandom random({kTop, kTop / 2});
    EXPECT_EQ(tibbit::randomIndex(count, random), std::uint64_t(1) << 53);
    EXPECT_EQ(tibbit::randomIndex(count, random), std::uint64_t(1) << 52);
}

struct ReactionCase {
    const char *name;
    std::optional<TibbitClip> excluding;
    std::vector<TibbitClip> expected;
};

TEST(TibbitClip, RandomReactionDrawsEvenlyFromTheRestOfTheList)
{
    const std::vector<TibbitClip> all = {TibbitClip::TapJump, TibbitClip::TapSurprise, TibbitClip::FootTap,
                                         TibbitClip::Thinking, TibbitClip::Stretch};
    const ReactionCase cases[] = {
        {"nothing excluded", std::nullopt, all},
        {"a clip outside the list", TibbitClip::Walk, all},
        {"the jump excluded",
         TibbitClip::TapJump,
         {TibbitClip::TapSurprise, TibbitClip::FootTap, TibbitClip::Thinking, TibbitClip::Stretch}},
        {"the stretch excluded",
         TibbitClip::Stretch,
         {TibbitClip::TapJump, TibbitClip::TapSurprise, TibbitClip::FootTap, TibbitClip::Thinking}},
    };
    for (const ReactionCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int perClip = 200;
        // A multiple of the number of choices: 1000 words for five clips, 800 when one is
        // excluded. Each clip then comes up exactly 200 times.
        const std::vector<std::uint64_t> words = evenWords(perClip * int(c.expected.size()));
        test::ScriptedRandom random(words);
        std::map<TibbitClip, int> counts;
        for (std::size_t i = 0; i < words.size(); ++i)
            ++counts[tibbit::randomReaction(c.excluding, random)];
        std::map<TibbitClip, int> expected;
        for (TibbitClip clip : c.expected)
            expected[clip] = perClip;
        // Comparing whole maps also catches a clip that should not appear, since an extra key
        // makes them unequal.
        EXPECT_EQ(counts, expected);
    }
}

} // namespace
} // namespace stashwick
