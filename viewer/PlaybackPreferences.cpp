/*
 * Turns stored settings into the values the players use, and stores a picked speed. A setting that
 * yields nothing usable falls back to its default, so callers get a complete struct.
 * isPlaybackSpeed() guards both directions: a rate outside kPlaybackSpeeds is neither taken from
 * the store nor written to it here.
 */
#include "viewer/PlaybackPreferences.h"

#include "platform/PreferencesStore.h"

#include <QLocale>
#include <algorithm>

namespace stashwick {

PlaybackPreferences readPlaybackPreferences(const PreferencesStore &store)
{
    PlaybackPreferences preferences;
    preferences.autoReplay = store.boolean(kAutoReplayKey).value_or(true);
    preferences.playNext = store.boolean(kPlayNextKey).value_or(false);
    // A stored integer is not a speed: only a number stored as a double counts.
    const std::optional<PreferencesStore::Value> stored = store.value(kPlayerSpeedKey);
    const double *speed = stored ? std::get_if<double>(&*stored) : nullptr;
    // The pointer is tested before it is read, so a missing value gives 1.0, and so does a stored
    // 1.1.
    preferences.speed = speed && isPlaybackSpeed(*speed) ? *speed : 1.0;
    return preferences;
}

bool isPlaybackSpeed(double rate)
{
    return std::find(kPlaybackSpeeds.begin(), kPlaybackSpeeds.end(), rate) != kPlaybackSpeeds.end();
}

QString playbackSpeedName(double rate)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString number = locale.toString(rate, 'f', 2);
    const QString decimal = locale.decimalPoint();
    if (number.contains(decimal)) {
        // "1.50" becomes "1.5"; "1.00" becomes "1." and then loses its decimal point too, leaving
        // "1".
        while (number.endsWith(locale.zeroDigit()))
            number.chop(locale.zeroDigit().size());
        if (number.endsWith(decimal))
            number.chop(decimal.size());
    }
    return number + QChar(0x00D7);
}

void rememberPlaybackSpeed(PreferencesStore &store, double rate)
{
    if (isPlaybackSpeed(rate))
        store.setNumber(kPlayerSpeedKey, rate);
}

bool showsSubtitles(const PreferencesStore &store)
{
    return store.boolean(kShowSubtitlesKey).value_or(true);
}

EndOfItem endOfItemAction(const PlaybackPreferences &preferences, bool hasNextItem)
{
    // Without a next item, playNext has no say and autoReplay decides.
    if (hasNextItem && preferences.playNext)
        return EndOfItem::PlayNext;
    return preferences.autoReplay ? EndOfItem::Replay : EndOfItem::Stay;
}

} // namespace stashwick
