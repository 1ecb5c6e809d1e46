// What a page's player does each time its item plays to the end, by the playback
// preferences read at that moment: move the viewer on (once; later ends are not followed),
// play again from the start, or stay at the end.
#pragma once

#include <QObject>
#include <functional>

namespace stashwick {

class Player;
class PreferencesStore;

class EndOfItemFollower : public QObject {
    Q_OBJECT

public:
    // `onEnded` is empty when the viewer has no next item. It is called from the player's
    // signal, so it must not destroy the page there and then.
    EndOfItemFollower(Player &player, const PreferencesStore &preferences, std::function<void()> onEnded,
                      QObject *parent = nullptr);

private:
    void itemEnded();

    Player &m_player;
    const PreferencesStore &m_preferences;
    std::function<void()> m_onEnded;
    QMetaObject::Connection m_connection;
};

} // namespace stashwick
