/*
 * Puts a player on screen and lets the user steer it. The controls call the player, and its change
 * signals redraw the bar, so a change made elsewhere shows here as well. New times and new widths
 * both go through showTime(), which folds the row before it picks the text of the time. The
 * picture is in one place at a time: the view's surface gives up the player when the small window
 * opens and gets it back when that window reports its return. The player and the notice are held
 * by reference and must outlive the view.
 */
#include "viewer/PlayerView.h"

#include "viewer/PictureInPicture.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/Player.h"
#include "viewer/SoundOutputNotice.h"
#include "viewer/VideoSurface.h"
#include "views/SummaryLines.h"
#include "views/SymbolIcons.h"

#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace stashwick {

void togglePlayback(Player &player)
{
    if (player.isPlaying()) {
        player.pause();
        return;
    }
    const std::optional<double> duration = player.duration();
    // A position that is not a number compares false, so a player that is not ready yet simply
    // plays.
    if (duration && player.currentTime() >= *duration)
        player.seek(0);
    player.play();
}

void skipPlayback(Player &player, double seconds)
{
    const double now = player.currentTime();
    // A position not yet known counts as 0. With a length of 75, skipping 5 back from 2 stops at 0
    // and 5 on from 73 stops at 75; while the length is unknown only the start limits the move.
    double target = std::max(0.0, (std::isfinite(now) ? now : 0) + seconds);
    if (const std::optional<double> duration = player.duration())
        target = std::min(target, *duration);
    player.seek(target);
}

namespace {

// The scrubber counts thousandths of the duration rather than seconds, so its range stays the same
// whatever the length turns out to be.
constexpr int kScrubberSteps = 1000;

// A time bar that a click takes to where it was clicked, as people expect of a player: the
// handle comes under the pointer first, so it is then held and can be dragged on from there.
// A plain slider only steps a page towards the click.
class Scrubber : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
            const QPoint at = event->position().toPoint();
            // A press on the handle itself leaves it where it is; otherwise grabbing it off its
            // centre would make it jump.
            if (!handle.contains(at)) {
                const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
                // Half a handle is taken off so that the handle is centred under the pointer, and
                // its left edge can travel only the groove less its own width. In a groove 210
                // wide starting at 0, with a handle 10 wide, a click at 105 gives 100 of 200,
                // which is step 500. Clicks beyond either end give the minimum or maximum.
                setSliderPosition(QStyle::sliderValueFromPosition(minimum(), maximum(),
                                                                  at.x() - groove.x() - handle.width() / 2,
                                                                  groove.width() - handle.width(), option.upsideDown));
            }
        }
        QSlider::mousePressEvent(event);
    }
};

QToolButton *controlButton(const QString &name, Symbol symbol, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol));
    button->setToolTip(tip);
    // It shows a symbol alone: a screen reader would have nothing to say of it.
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was.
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
    // For sound alone m_surface and m_elsewhere stay null, which the methods that deal with the
    // picture have to allow for.
    if (!audioOnly) {
        m_surface = new VideoSurface(&player, this);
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
    m_scrubber = new Scrubber(Qt::Horizontal, bar);
    m_scrubber->setObjectName(QStringLiteral("scrubber"));
    m_scrubber->setRange(0, kScrubberSteps);
    m_scrubber->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel(bar);
    m_time->setObjectName(QStringLiteral("timeLabel"));
    m_speeds = new QComboBox(bar);
    m_speeds->setObjectName(QStringLiteral("speedMenu"));
    m_speeds->setFocusPolicy(Qt::NoFocus);
    m_speedChoices = new QActionGroup(this);
    // The combo box and the menu offer the same speeds in the same order. The rate travels as data
    // beside the text, so the localized name never has to be read back as a number.
    for (double speed : kPlaybackSpeeds) {
        m_speeds->addItem(playbackSpeedName(speed), speed);
        QAction *choice = m_speedChoices->addAction(playbackSpeedName(speed));
        choice->setCheckable(true);
        choice->setData(speed);
    }
    row->addWidget(m_playButton);
    row->addWidget(m_scrubber, 1);
    row->addWidget(m_time);
    row->addWidget(m_speeds);
    // Where this is not offered, the button and the action stay null; controlWidths() then counts
    // the button as 0 wide and refold() passes over it.
    if (allowsPictureInPicture()) {
        m_pictureInPictureButton = controlButton(QStringLiteral("pictureInPictureButton"),
                                                 Symbol::PictureInPictureEnter, tr("Picture in Picture"), bar);
        row->addWidget(m_pictureInPictureButton);
        connect(m_pictureInPictureButton, &QToolButton::clicked, this, &PlayerView::enterPictureInPicture);
        m_pictureInPictureChoice = new QAction(m_pictureInPictureButton->icon(), tr("Picture in Picture"), this);
        connect(m_pictureInPictureChoice, &QAction::triggered, this, &PlayerView::enterPictureInPicture);
    }
    if (!audioOnly) {
        m_fullScreenButton = controlButton(QStringLiteral("fullScreenButton"), Symbol::ArrowUpLeftAndArrowDownRight,
                                           tr("Full Screen"), bar);
        row->addWidget(m_fullScreenButton);
        connect(m_fullScreenButton, &QToolButton::clicked, this, &PlayerView::toggleFullScreen);
        m_fullScreenChoice = new QAction(m_fullScreenButton->icon(), tr("Full Screen"), this);
        connect(m_fullScreenChoice, &QAction::triggered, this, &PlayerView::toggleFullScreen);
    }
    m_moreButton = new QToolButton(bar);
    m_moreButton->setObjectName(QStringLiteral("moreControlsButton"));
    m_moreButton->setText(QStringLiteral("\u22EF"));
    m_moreButton->setToolTip(tr("More"));
    m_moreButton->setAccessibleName(tr("More"));
    m_moreButton->setAutoRaise(true);
    m_moreButton->setFocusPolicy(Qt::NoFocus);
    m_moreButton->setPopupMode(QToolButton::InstantPopup);
    m_moreButton->setStyleSheet(
        QStringLiteral("QToolButton { color: white; } QToolButton::menu-indicator { image: none; }"));
    m_moreMenu = new QMenu(m_moreButton);
    m_moreMenu->setObjectName(QStringLiteral("moreControlsMenu"));
    m_moreButton->setMenu(m_moreMenu);
    m_speedSubmenu = new QMenu(tr("Speed"), m_moreMenu);
    m_speedSubmenu->setObjectName(QStringLiteral("speedChoices"));
    m_speedSubmenu->addActions(m_speedChoices->actions());
    // Hidden from the start, since refold() sets its visibility only when the fold changes.
    m_moreButton->hide();
    row->addWidget(m_moreButton);
    layout->addWidget(bar);

    connect(m_playButton, &QToolButton::clicked, this, [this] { togglePlayback(m_player); });
    // QComboBox::activated comes only from a pick by the user. The index that showRate() sets
    // therefore does not return here as a new choice, and the same holds for
    // QActionGroup::triggered and setChecked().
    connect(m_speeds, &QComboBox::activated, this, &PlayerView::pickSpeed);
    connect(m_speedChoices, &QActionGroup::triggered, this,
            [this](QAction *choice) { m_player.setDefaultRate(choice->data().toDouble()); });
    // From press to release the handle belongs to the pointer: showTime() keeps updating the text
    // but leaves the handle alone. The video moves at the press, if the handle did, and at the
    // release, not during the drag.
    connect(m_scrubber, &QSlider::sliderPressed, this, [this] {
        m_scrubbing = true;
        // A click away from the handle has moved it: the video goes there at once.
        if (m_scrubber->value() != timePlace())
            seekToScrubber();
    });
    connect(m_scrubber, &QSlider::sliderReleased, this, [this] {
        // Cleared before the seek, so that the time change that follows can move the handle again.
        m_scrubbing = false;
        seekToScrubber();
    });
    connect(&player, &Player::rateChanged, this, &PlayerView::showRate);
    connect(&player, &Player::defaultRateChanged, this, &PlayerView::showRate);
    connect(&player, &Player::timeChanged, this, &PlayerView::showTime);
    connect(&player, &Player::durationChanged, this, &PlayerView::showTime);
    connect(&player, &Player::soundOutputChanged, this, &PlayerView::showSoundOutput);
    // The signals tell only of changes, so the state the player is already in is shown once by
    // hand.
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

// A still for a view of sound alone is dropped, as there is neither a window nor a surface.
void PlayerView::showStill(const QImage &still)
{
    if (m_pictureInPicture)
        m_pictureInPicture->showStill(still);
    else if (m_surface)
        m_surface->showStill(still);
}

// Needs a view with a surface; the button and the menu action that lead here exist only when
// allowsPictureInPicture() holds. A second call makes no second window but brings the open one to
// the front.
void PlayerView::enterPictureInPicture()
{
    if (!m_pictureInPicture) {
        // What the view shows in place of a first frame not yet come goes along: the window
        // is not black while a slow start keeps that frame back.
        m_pictureInPicture = new PictureInPictureWindow(m_player, m_surface->still(), *this);
        connect(m_pictureInPicture, &PictureInPictureWindow::returned, this, &PlayerView::pictureReturned);
        m_surface->setPlayer(nullptr);
        m_elsewhere->show();
    }
    m_pictureInPicture->show();
    m_pictureInPicture->raise();
}

// This only closes the window. Handing the player back is left to pictureReturned(), which the
// window's signal runs, so every way of closing it ends alike.
void PlayerView::leavePictureInPicture()
{
    if (m_pictureInPicture)
        m_pictureInPicture->close();
}

void PlayerView::pictureReturned()
{
    // The member is emptied first, so that a showStill() or leavePictureInPicture() reached from
    // here on no longer takes the closing window for the picture's place.
    PictureInPictureWindow *window = std::exchange(m_pictureInPicture, nullptr);
    const QImage still = window->surface()->still();
    window->surface()->setPlayer(nullptr);
    // It is still inside its own close.
    window->deleteLater();
    m_surface->setPlayer(&m_player);
    m_surface->showStill(still);
    m_elsewhere->hide();
    // When the view's own hiding closed the window, the picture is taken back quietly: a viewer
    // that has just been hidden must not be brought forward.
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
    // Qt marks a hide as spontaneous when it comes from the window system; one caused by a hide()
    // call in the program is not, and so closes the small window.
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
    m_playButton->setAccessibleName(m_playButton->toolTip());
    // findData() gives -1 for a rate that is not among the offered speeds, and the combo box then
    // shows no choice rather than a wrong one.
    m_speeds->setCurrentIndex(m_speeds->findData(m_player.defaultRate()));
    for (QAction *choice : m_speedChoices->actions())
        choice->setChecked(choice->data().toDouble() == m_player.defaultRate());
}

// While the duration is unknown both forms are the same text, and a position that is not a number
// reads as 0.
PlayerView::TimeTexts PlayerView::timeTexts() const
{
    const double now = m_player.currentTime();
    const std::optional<double> duration = m_player.duration();
    const QString played = durationText(std::isfinite(now) ? now : 0);
    return {duration ? played + QStringLiteral(" / ") + durationText(*duration) : played, played};
}

int PlayerView::timePlace() const
{
    const double now = m_player.currentTime();
    const std::optional<double> duration = m_player.duration();
    // At 30 of 75 seconds this is step 400. An unknown or zero duration gives 0, which also keeps
    // the division from a zero divisor.
    return duration && *duration > 0 && std::isfinite(now) ? int(kScrubberSteps * now / *duration) : 0;
}

void PlayerView::seekToScrubber()
{
    // The reverse of timePlace(): step 400 of 75 seconds seeks to 30. One step is then 0.075
    // seconds, the finest move the scrubber can make. Without a known duration there is nowhere to
    // seek to.
    if (const std::optional<double> duration = m_player.duration())
        m_player.seek(*duration * m_scrubber->value() / kScrubberSteps);
}

void PlayerView::showTime()
{
    // The time grows once the duration is known.
    refold();
    // Read after refold(), which decides whether the short form is the one to show.
    const TimeTexts texts = timeTexts();
    m_time->setText(m_folded.timeShortened ? texts.played : texts.full);
    if (!m_scrubbing)
        m_scrubber->setValue(timePlace());
}

// take() is asked last, only for a player without sound output whose view is not yet saying so, so
// the one announcement is not used up needlessly. isVisibleTo() also holds for a view that is not
// on screen yet, as when the constructor calls this, where isVisible() would be false.
void PlayerView::showSoundOutput()
{
    // Said once a run: a view already saying it keeps the sentence, no other view takes it up.
    m_silence->setVisible(!m_player.hasSoundOutput() && (m_silence->isVisibleTo(this) || m_notice.take()));
}

void PlayerView::pickSpeed(int index)
{
    // Sets the default rate, which changes a playing video at once and otherwise applies from the
    // next play(). The menu entries catch up through defaultRateChanged.
    m_player.setDefaultRate(m_speeds->itemData(index).toDouble());
}

void PlayerView::toggleFullScreen()
{
    // The top-level window is what goes full screen, with all it holds, not this view alone.
    QWidget *top = window();
    top->isFullScreen() ? top->showNormal() : top->showFullScreen();
}

void PlayerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Folds the row anew for its width, and shows the time in the form that fits.
    showTime();
}

// Everything is measured by its natural size, not by its present width or visibility. A control
// folded away thus counts the same as one on show, and the outcome does not depend on the current
// fold.
ControlWidths PlayerView::controlWidths() const
{
    const QMargins margins = m_moreButton->parentWidget()->layout()->contentsMargins();
    const auto natural = [](const QWidget *control) { return control ? control->sizeHint().width() : 0; };
    // A time is measured with its widest digits, so that the row does not fold back and forth
    // as it counts.
    const auto timeWidth = [this](QString text) {
        static const QRegularExpression digit(QStringLiteral("\\d"));
        const QMargins around = m_time->contentsMargins();
        return m_time->fontMetrics().horizontalAdvance(text.replace(digit, QStringLiteral("0"))) +
               2 * m_time->margin() + around.left() + around.right();
    };
    const TimeTexts texts = timeTexts();
    return {natural(m_playButton),
            timeWidth(texts.full),
            timeWidth(texts.played),
            natural(m_speeds),
            natural(m_pictureInPictureButton),
            natural(m_fullScreenButton),
            natural(m_moreButton),
            m_moreButton->parentWidget()->layout()->spacing(),
            margins.left() + margins.right()};
}

// Runs at each time change and resize, so it stops early when the fold is unchanged and leaves the
// widgets and the menu untouched.
void PlayerView::refold()
{
    const FoldedControls folded = foldControls(width(), controlWidths());
    if (folded == m_folded)
        return;
    // Stored before the widgets change, because fillMoreMenu() reads it and a resize that follows
    // then finds the fold already current.
    m_folded = folded;
    m_speeds->setVisible(!folded.speeds);
    if (m_pictureInPictureButton)
        m_pictureInPictureButton->setVisible(!folded.pictureInPicture);
    if (m_fullScreenButton)
        m_fullScreenButton->setVisible(!folded.fullScreen);
    m_time->setVisible(!folded.time);
    m_moreButton->setVisible(folded.anyInMenu());
    fillMoreMenu();
}

// Builds the menu afresh from m_folded, so its entries keep the same order whichever control was
// folded first.
void PlayerView::fillMoreMenu()
{
    // The menu owns none of these: clearing it only takes them off.
    m_moreMenu->clear();
    if (m_folded.speeds)
        m_moreMenu->addMenu(m_speedSubmenu);
    if (m_folded.pictureInPicture)
        m_moreMenu->addAction(m_pictureInPictureChoice);
    if (m_folded.fullScreen)
        m_moreMenu->addAction(m_fullScreenChoice);
}

} // namespace stashwick
