// A player on screen: its picture (unless it only plays sound) above our own control bar
// with play/pause, a scrubber, the six named speeds and, for pictures, full screen. A narrow
// bar folds its less needed controls into a "more" menu so that the scrubber stays usable.
#pragma once

#include "viewer/ControlFolding.h"

#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QImage;
class QLabel;
class QMenu;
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

// How far Left and Right move a video.
constexpr double kSkipSeconds = 5;

// Moves the player `seconds` on (back when negative), keeping within its start and known end.
void skipPlayback(Player &player, double seconds);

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
    // Shows `still` (a picture of the video, such as its poster) until the first frame comes,
    // wherever the picture is: in the view or in its small window.
    void showStill(const QImage &still);

    // Moves the picture into its own small window above the others; the player plays on.
    void enterPictureInPicture();
    // Brings the picture back from its window, which closes.
    void leavePictureInPicture();
    // The small window while the picture is in it.
    PictureInPictureWindow *pictureInPicture() const { return m_pictureInPicture; }
    // A viewer hidden by the desktop (minimized) leaves a picture in its own window playing;
    // any other hide stops the player.
    bool keepsPlayingThrough(const QHideEvent &event) const;
    // The controls the bar's width has folded away.
    const FoldedControls &folded() const { return m_folded; }

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showRate();
    void showTime();
    void showSoundOutput();
    void pickSpeed(int index);
    void pictureReturned();
    void toggleFullScreen();
    struct TimeTexts {
        QString full;   // "0:03 / 1:15"
        QString played; // "0:03"
    };
    TimeTexts timeTexts() const;
    // Where on the scrubber the player's clock stands.
    int timePlace() const;
    void seekToScrubber();
    ControlWidths controlWidths() const;
    void refold();
    void fillMoreMenu();

    Player &m_player;
    const bool m_audioOnly;
    SoundOutputNotice &m_notice;
    VideoSurface *m_surface = nullptr;
    QToolButton *m_playButton;
    QSlider *m_scrubber;
    QLabel *m_time;
    QComboBox *m_speeds;
    QToolButton *m_pictureInPictureButton = nullptr;
    QToolButton *m_fullScreenButton = nullptr;
    QToolButton *m_moreButton;
    QMenu *m_moreMenu;
    QMenu *m_speedSubmenu;
    QActionGroup *m_speedChoices;
    QAction *m_pictureInPictureChoice = nullptr;
    QAction *m_fullScreenChoice = nullptr;
    FoldedControls m_folded;
    QLabel *m_elsewhere = nullptr;
    QLabel *m_silence;
    PictureInPictureWindow *m_pictureInPicture = nullptr;
    bool m_scrubbing = false;
};

} // namespace stashwick
