#include "viewer/PlayerView.h"

#include "shell/views/SummaryLines.h"
#include "shell/views/SymbolIcons.h"
#include "viewer/PictureInPicture.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/Player.h"
#include "viewer/SoundOutputNotice.h"
#include "viewer/VideoSurface.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace stashwick {

void togglePlayback(Player &player)
{
    if (player.isPlaying()) {
        player.pause();
        return;
    }
    const std::optional<double> duration = player.duration();
    if (duration && player.currentTime() >= *duration)
        player.seek(0);
    player.play();
}

namespace {

constexpr int kScrubberSteps = 1000;

QToolButton *controlButton(const QString &name, Symbol symbol, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

PlayerView::PlayerView(Player &player, bool audioOnly, SoundOutputNotice &notice, QWidget *parent)
    : QWidget(parent), m_player(player), m_audioOnly(audioOnly), m_notice(notice)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!audioOnly) {
        m_surface = new VideoSurface(player.videoSink(), this);
        layout->addWidget(m_surface, 1);
        m_elsewhere = new QLabel(tr("Playing in Picture in Picture"), m_surface);
        m_elsewhere->setObjectName(QStringLiteral("pictureInPictureNotice"));
        m_elsewhere->setStyleSheet(QStringLiteral("color: white;"));
        m_elsewhere->hide();
        auto *centre = new QVBoxLayout(m_surface);
        centre->addWidget(m_elsewhere, 0, Qt::AlignCenter);
    }

    m_silence = new QLabel(SoundOutputNotice::text(), this);
    m_silence->setObjectName(QStringLiteral("noSoundOutputNotice"));
    m_silence->setWordWrap(true);
    m_silence->setContentsMargins(8, 2, 8, 2);
    m_silence->setStyleSheet(QStringLiteral("background: rgba(24, 24, 24, 235); color: white;"));
    m_silence->hide();
    layout->addWidget(m_silence);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("controlBar"));
    // Drawn light on dark over any picture and on the viewer's black area alike.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#controlBar { background: rgba(24, 24, 24, 235); } QLabel { color: white; }"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    m_playButton = controlButton(QStringLiteral("playPauseButton"), Symbol::PlayFill, tr("Play"), bar);
    m_scrubber = new QSlider(Qt::Horizontal, bar);
    m_scrubber->setObjectName(QStringLiteral("scrubber"));
    m_scrubber->setRange(0, kScrubberSteps);
    m_scrubber->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel(bar);
    m_time->setObjectName(QStringLiteral("timeLabel"));
    m_speeds = new QComboBox(bar);
    m_speeds->setObjectName(QStringLiteral("speedMenu"));
    m_speeds->setFocusPolicy(Qt::NoFocus);
    for (double speed : kPlaybackSpeeds)
        m_speeds->addItem(playbackSpeedName(speed), speed);
    row->addWidget(m_playButton);
    row->addWidget(m_scrubber, 1);
    row->addWidget(m_time);
    row->addWidget(m_speeds);
    if (allowsPictureInPicture()) {
        auto *pictureInPicture = controlButton(QStringLiteral("pictureInPictureButton"), Symbol::PictureInPictureEnter,
                                               tr("Picture in Picture"), bar);
        row->addWidget(pictureInPicture);
        connect(pictureInPicture, &QToolButton::clicked, this, &PlayerView::enterPictureInPicture);
    }
    if (!audioOnly) {
        auto *fullScreen = controlButton(QStringLiteral("fullScreenButton"), Symbol::ArrowUpLeftAndArrowDownRight,
                                         tr("Full Screen"), bar);
        row->addWidget(fullScreen);
        connect(fullScreen, &QToolButton::clicked, this, [this] {
            QWidget *top = window();
            top->isFullScreen() ? top->showNormal() : top->showFullScreen();
        });
    }
    layout->addWidget(bar);

    connect(m_playButton, &QToolButton::clicked, this, [this] { togglePlayback(m_player); });
    connect(m_speeds, &QComboBox::activated, this, &PlayerView::pickSpeed);
    connect(m_scrubber, &QSlider::sliderPressed, this, [this] { m_scrubbing = true; });
    connect(m_scrubber, &QSlider::sliderReleased, this, [this] {
        m_scrubbing = false;
        if (const std::optional<double> duration = m_player.duration())
            m_player.seek(*duration * m_scrubber->value() / kScrubberSteps);
    });
    connect(&player, &Player::rateChanged, this, &PlayerView::showRate);
    connect(&player, &Player::defaultRateChanged, this, &PlayerView::showRate);
    connect(&player, &Player::timeChanged, this, &PlayerView::showTime);
    connect(&player, &Player::durationChanged, this, &PlayerView::showTime);
    connect(&player, &Player::soundOutputChanged, this, &PlayerView::showSoundOutput);
    showRate();
    showTime();
    showSoundOutput();
}

PlayerView::~PlayerView()
{
    // The small window has no parent to take it along.
    delete m_pictureInPicture;
}

bool PlayerView::allowsPictureInPicture() const
{
    return offersPictureInPicture(m_audioOnly, m_player);
}

void PlayerView::enterPictureInPicture()
{
    if (!m_pictureInPicture) {
        m_pictureInPicture = new PictureInPictureWindow(m_player, *this);
        connect(m_pictureInPicture, &PictureInPictureWindow::returned, this, &PlayerView::pictureReturned);
        m_surface->setSink(nullptr);
        m_elsewhere->show();
    }
    m_pictureInPicture->show();
    m_pictureInPicture->raise();
}

void PlayerView::leavePictureInPicture()
{
    if (m_pictureInPicture)
        m_pictureInPicture->close();
}

void PlayerView::pictureReturned()
{
    PictureInPictureWindow *window = std::exchange(m_pictureInPicture, nullptr);
    window->surface()->setSink(nullptr);
    // It is still inside its own close.
    window->deleteLater();
    m_surface->setSink(m_player.videoSink());
    m_elsewhere->hide();
    if (!isVisible())
        return;
    QWidget *top = this->window();
    // A minimized window is restored before it can be raised.
    top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->raise();
    top->activateWindow();
}

bool PlayerView::keepsPlayingThrough(const QHideEvent &event) const
{
    return event.spontaneous() && m_pictureInPicture;
}

void PlayerView::hideEvent(QHideEvent *event)
{
    if (!keepsPlayingThrough(*event))
        leavePictureInPicture();
    QWidget::hideEvent(event);
}

void PlayerView::showRate()
{
    const bool playing = m_player.isPlaying();
    m_playButton->setIcon(symbolIcon(playing ? Symbol::PauseFill : Symbol::PlayFill));
    m_playButton->setToolTip(playing ? tr("Pause") : tr("Play"));
    m_speeds->setCurrentIndex(m_speeds->findData(m_player.defaultRate()));
}

void PlayerView::showTime()
{
    const double now = m_player.currentTime();
    const std::optional<double> duration = m_player.duration();
    const double shown = std::isfinite(now) ? now : 0;
    m_time->setText(duration ? durationText(shown) + QStringLiteral(" / ") + durationText(*duration)
                             : durationText(shown));
    if (!m_scrubbing)
        m_scrubber->setValue(duration && *duration > 0 ? int(kScrubberSteps * shown / *duration) : 0);
}

void PlayerView::showSoundOutput()
{
    // Said once a run: a view already saying it keeps the sentence, no other view takes it up.
    m_silence->setVisible(!m_player.hasSoundOutput() && (m_silence->isVisibleTo(this) || m_notice.take()));
}

void PlayerView::pickSpeed(int index)
{
    m_player.setDefaultRate(m_speeds->itemData(index).toDouble());
}

} // namespace stashwick
