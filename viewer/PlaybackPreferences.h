// How the viewer's players start and what they do at the end of an item. Read afresh each
// time a player starts and at each end, so a change in the settings takes effect at the next
// end of an item.
#pragma once

#include <QString>
#include <array>

namespace stashwick {

class PreferencesStore;

inline const QString kAutoReplayKey = QStringLiteral("player.autoReplay");
inline const QString kPlayNextKey = QStringLiteral("player.playNext");
inline const QString kPlayerSpeedKey = QStringLiteral("player.speed");
inline const QString kShowSubtitlesKey = QStringLiteral("player.showSubtitles");

// The six rates the speed menu offers, slowest first; each is exact as a double.
inline constexpr std::array<double, 6> kPlaybackSpeeds{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

struct PlaybackPreferences {
    bool autoReplay = true;
    bool playNext = false;
    double speed = 1.0; // always one of kPlaybackSpeeds

    friend bool operator==(const PlaybackPreferences &, const PlaybackPreferences &) = default;
};

PlaybackPreferences readPlaybackPreferences(const PreferencesStore &store);

// Whether the rate is exactly one of the six speeds.
bool isPlaybackSpeed(double rate);
// "1.5×": the rate in the user's locale with at most two fraction digits.
QString playbackSpeedName(double rate);
// Stores a rate the user picked, when it is one of the six; anything else is not remembered.
void rememberPlaybackSpeed(PreferencesStore &store, double rate);
// "player.showSubtitles", true when nothing usable is stored.
bool showsSubtitles(const PreferencesStore &store);

// What a player does when its item has played to the end. Play next goes before replay,
// and only when the viewer has a next item.
enum class EndOfItem { PlayNext, Replay, Stay };
EndOfItem endOfItemAction(const PlaybackPreferences &preferences, bool hasNextItem);

} // namespace stashwick
