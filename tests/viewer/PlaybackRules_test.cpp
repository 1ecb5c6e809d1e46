/*
 * Checks the rules that decide how playback runs: which stored preferences count, which speeds are
 * offered and kept, what follows the end of an item and what the play toggle does. Stored values
 * are written to a PreferencesStore on a file in a temporary directory and read back from the same
 * store. The end and toggle rules are tables of inputs with the outcome expected; for the toggle,
 * a FakePlayer's fields are set first and its state and recorded seeks read afterwards. Each test
 * builds its own store or player, so none depends on another's order.
 */
#include "platform/PreferencesStore.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/FakePlayer.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/PlayerView.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

struct Stored {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char *name;
    std::function<void(PreferencesStore &)> store;
    // The whole set is compared, so a stored value that leaks into another setting fails too.
    PlaybackPreferences expected;
};

class PlaybackPreferencesTest : public ::testing::TestWithParam<Stored> {};

TEST_P(PlaybackPreferencesTest, ReadsOnlyValuesOfTheirOwnType)
{
    TempDir dir;
    PreferencesStore store(dir.filePath("preferences.json"));
    GetParam().store(store);
    EXPECT_EQ(readPlaybackPreferences(store), GetParam().expected);
}

PlaybackPreferences prefs(bool autoReplay, bool playNext, double speed)
{
    return {autoReplay, playNext, speed};
}

// Each row starts from an empty store and writes one key at most, so the first row gives the
// defaults: replay on, play next off, speed 1. A value of the wrong type leaves its default: the
// text "false" does not turn replay off, and an integer 2 does not count as the speed 2. A number
// that is not offered falls back to 1 and not to its nearest neighbour, so 1.6 gives 1 and not
// 1.5.
INSTANTIATE_TEST_SUITE_P(
    Stored, PlaybackPreferencesTest,
    ::testing::Values(
        Stored{"nothing", [](PreferencesStore &) {}, prefs(true, false, 1)},
        Stored{"replayOff", [](PreferencesStore &s) { s.setBoolean(kAutoReplayKey, false); }, prefs(false, false, 1)},
        Stored{"replayAsText", [](PreferencesStore &s) { s.setString(kAutoReplayKey, "false"); },
               prefs(true, false, 1)},
        Stored{"replayAsNumber", [](PreferencesStore &s) { s.setInteger(kAutoReplayKey, 0); }, prefs(true, false, 1)},
        Stored{"playNextOn", [](PreferencesStore &s) { s.setBoolean(kPlayNextKey, true); }, prefs(true, true, 1)},
        Stored{"playNextAsNumber", [](PreferencesStore &s) { s.setInteger(kPlayNextKey, 1); }, prefs(true, false, 1)},
        Stored{"speedOneAndAHalf", [](PreferencesStore &s) { s.setNumber(kPlayerSpeedKey, 1.5); },
               prefs(true, false, 1.5)},
        Stored{"speedHalf", [](PreferencesStore &s) { s.setNumber(kPlayerSpeedKey, 0.5); }, prefs(true, false, 0.5)},
        Stored{"speedTwo", [](PreferencesStore &s) { s.setNumber(kPlayerSpeedKey, 2.0); }, prefs(true, false, 2)},
        Stored{"speedNotOffered", [](PreferencesStore &s) { s.setNumber(kPlayerSpeedKey, 1.6); },
               prefs(true, false, 1)},
        Stored{"speedTooFast", [](PreferencesStore &s) { s.setNumber(kPlayerSpeedKey, 2.5); }, prefs(true, false, 1)},
        Stored{"speedZero", [](PreferencesStore &s) { s.setNumber(kPlayerSpeedKey, 0); }, prefs(true, false, 1)},
        Stored{"speedNegative", [](PreferencesStore &s) { s.setNumber(kPlayerSpeedKey, -1); }, prefs(true, false, 1)},
        Stored{"speedAsInteger", [](PreferencesStore &s) { s.setInteger(kPlayerSpeedKey, 2); }, prefs(true, false, 1)},
        Stored{"speedAsText", [](PreferencesStore &s) { s.setString(kPlayerSpeedKey, "1.5"); }, prefs(true, false, 1)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlaybackSpeeds, AreTheSixNamedRatesAndOnlyThoseAreRemembered)
{
    QStringList names;
    for (double speed : kPlaybackSpeeds)
        names << playbackSpeedName(speed);
    // Compared as a list, so the order of the speeds is fixed along with their names.
    EXPECT_EQ(names, QStringList({"0.5×", "0.75×", "1×", "1.25×", "1.5×", "2×"}));

    TempDir dir;
    PreferencesStore store(dir.filePath("preferences.json"));
    // Both refused speeds come first, while the key is still absent: a refusal must write nothing,
    // not even the default.
    rememberPlaybackSpeed(store, 1.1);
    rememberPlaybackSpeed(store, 0);
    EXPECT_FALSE(store.contains(kPlayerSpeedKey));
    rememberPlaybackSpeed(store, 1.25);
    EXPECT_EQ(store.number(kPlayerSpeedKey), 1.25);
    // The type matters as much as the number, since a speed stored as an integer is ignored when
    // read.
    EXPECT_EQ(store.value(kPlayerSpeedKey)->index(), 2u) << "stored as a double";
}

TEST(EndOfItemAction, PlayNextGoesFirstAndOnlyWithANextItem)
{
    struct Case {
        bool autoReplay, playNext, hasNext;
        EndOfItem expected;
    };
    // Play next wins over replay when both are on and there is a next item. Without one, it counts
    // as off and the replay setting decides between Replay and Stay.
    for (const Case &c : {Case{true, true, true, EndOfItem::PlayNext}, Case{false, true, true, EndOfItem::PlayNext},
                          Case{true, true, false, EndOfItem::Replay}, Case{false, true, false, EndOfItem::Stay},
                          Case{true, false, true, EndOfItem::Replay}, Case{false, false, true, EndOfItem::Stay}}) {
        EXPECT_EQ(endOfItemAction({c.autoReplay, c.playNext, 1}, c.hasNext), c.expected)
            << c.autoReplay << c.playNext << c.hasNext;
    }
}

TEST(TogglePlayback, PausesResumesAndRewindsOnlyAtAKnownEnd)
{
    struct Case {
        const char *name;
        bool playing;
        double time;
        // Empty when the length is not known; the end cannot be told then.
        std::optional<double> length;
        bool playsAfter;
        std::vector<double> seeks;
    };
    // At 10 or 11 of 10 seconds the toggle seeks to 0 before it plays on. At 11 with no known
    // length it plays without a seek, as it does at 3 of 10.
    for (const Case &c :
         {Case{"playing pauses", true, 3, 10.0, false, {}}, Case{"paused resumes in place", false, 3, 10.0, true, {}},
          Case{"at the end rewinds", false, 10, 10.0, true, {0}},
          Case{"past the end rewinds", false, 11, 10.0, true, {0}},
          Case{"unknown length plays on", false, 11, std::nullopt, true, {}}}) {
        // A new player for each case, so that the recorded seeks are those of this one toggle.
        FakePlayer player("a.mp4");
        player.playing = c.playing;
        player.time = c.time;
        player.length = c.length;
        togglePlayback(player);
        EXPECT_EQ(player.playing, c.playsAfter) << c.name;
        EXPECT_EQ(player.seeks, c.seeks) << c.name;
    }
}

} // namespace
} // namespace stashwick::test
