// The subtitle over a playing video: the text of the cue at the player's time, looked up ten
// times a second, at the bottom of its parent. Clicks pass through to the player.
#pragma once

#include "core/Transcript.h"
#include "platform/Scheduler.h"

#include <QWidget>

class QLabel;

namespace stashwick {

class Player;

class SubtitleLine : public QWidget {
    Q_OBJECT

public:
    static constexpr double kTickSeconds = 0.1;

    // Placed over `parent`, which it follows in size.
    SubtitleLine(Player &player, Transcript transcript, Scheduler &scheduler, QWidget *parent);

    // The text on show; empty when no cue covers the time.
    QString shownText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void place();

    Player &m_player;
    const Transcript m_transcript;
    Scheduler &m_scheduler;
    QLabel *m_label;
    ScheduledCall m_next;
};

} // namespace stashwick
