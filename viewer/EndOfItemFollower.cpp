/*
 * Waits for the player's end signal and reads the preferences anew each time, so a changed setting
 * counts from the next end on.
 */
#include "viewer/EndOfItemFollower.h"

#include "viewer/PlaybackPreferences.h"
#include "viewer/Player.h"

#include <QPointer>

namespace stashwick {

EndOfItemFollower::EndOfItemFollower(Player &player, const PreferencesStore &preferences, std::function<void()> onEnded,
                                     QObject *parent)
    : QObject(parent), m_player(player), m_preferences(preferences), m_onEnded(std::move(onEnded))
{
    m_connection = connect(&player, &Player::ended, this, &EndOfItemFollower::itemEnded);
}

void EndOfItemFollower::itemEnded()
{
    switch (endOfItemAction(readPlaybackPreferences(m_preferences), bool(m_onEnded))) {
    case EndOfItem::PlayNext:
        // Disconnected before the call, so a further end cannot move the viewer on twice.
        disconnect(m_connection);
        m_onEnded();
        break;
    case EndOfItem::Replay:
        // The guarded pointer lets the callback do nothing if the player is gone by then.
        m_player.seekToStart([player = QPointer<Player>(&m_player)] {
            if (player)
                player->play();
        });
        break;
    case EndOfItem::Stay: break;
    }
}

} // namespace stashwick
