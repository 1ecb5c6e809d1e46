// A player on screen: its picture (unless it only plays sound) above our own control bar
// with play/pause, a scrubber, the six named speeds and, for pictures, full screen.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace stashwick {

class Player;
class SoundOutputNotice;
class VideoSurface;

// Pauses a playing player; otherwise plays, from the start when it stands at or past its
// known end.
void togglePlayback(Player &player);

class PlayerView : public QWidget {
    Q_OBJECT

public:
    // The first view in a run whose player has no sound output says so, through `notice`.
    PlayerView(Player &player, bool audioOnly, SoundOutputNotice &notice, QWidget *parent = nullptr);

    bool audioOnly() const { return m_audioOnly; }
    // Picture in picture has no counterpart on Linux desktops: the flag is kept for a video's
    // view and nothing offers it.
    bool allowsPictureInPicture() const { return !m_audioOnly; }
    bool showsFullScreenButton() const { return !m_audioOnly; }
    // The area the picture is drawn in; none for sound.
    VideoSurface *surface() const { return m_surface; }

private:
    void showRate();
    void showTime();
    void showSoundOutput();
    void pickSpeed(int index);

    Player &m_player;
    const bool m_audioOnly;
    SoundOutputNotice &m_notice;
    VideoSurface *m_surface = nullptr;
    QToolButton *m_playButton;
    QSlider *m_scrubber;
    QLabel *m_time;
    QComboBox *m_speeds;
    QLabel *m_silence;
    bool m_scrubbing = false;
};

} // namespace stashwick
