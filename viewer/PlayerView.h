// A player on screen: its picture (unless it only plays sound) above our own control bar
// with play/pause, a scrubber, the six named speeds and, for pictures, full screen.
#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

namespace stashwick {

class PictureInPictureWindow;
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
    ~PlayerView() override;

    bool audioOnly() const { return m_audioOnly; }
    bool allowsPictureInPicture() const;
    bool showsFullScreenButton() const { return !m_audioOnly; }
    // The area the picture is drawn in; none for sound.
    VideoSurface *surface() const { return m_surface; }

    // Moves the picture into its own small window above the others; the player plays on.
    void enterPictureInPicture();
    // Brings the picture back from its window, which closes.
    void leavePictureInPicture();
    // The small window while the picture is in it.
    PictureInPictureWindow *pictureInPicture() const { return m_pictureInPicture; }
    // A viewer hidden by the desktop (minimized) leaves a picture in its own window playing;
    // any other hide stops the player.
    bool keepsPlayingThrough(const QHideEvent &event) const;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void showRate();
    void showTime();
    void showSoundOutput();
    void pickSpeed(int index);
    void pictureReturned();

    Player &m_player;
    const bool m_audioOnly;
    SoundOutputNotice &m_notice;
    VideoSurface *m_surface = nullptr;
    QToolButton *m_playButton;
    QSlider *m_scrubber;
    QLabel *m_time;
    QComboBox *m_speeds;
    QLabel *m_elsewhere = nullptr;
    QLabel *m_silence;
    PictureInPictureWindow *m_pictureInPicture = nullptr;
    bool m_scrubbing = false;
};

} // namespace stashwick
