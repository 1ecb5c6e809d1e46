/*
 * Plays one item: the context's factory makes the player, a PlayerView shows it, and playback
 * starts as the last step of construction. For a video, a change in the subtitle source or in the
 * subtitles preference leads to showSubtitleLine(), which replaces the line only when its
 * transcript differs. Keys act straight on the player, and hiding the page pauses it unless the
 * view says otherwise.
 */
#include "viewer/VideoPage.h"

#include "model/LibraryFiles.h"
#include "model/LibraryModel.h"
#include "platform/PreferencesStore.h"
#include "viewer/EndOfItemFollower.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/PlayerView.h"
#include "viewer/SubtitleLine.h"
#include "viewer/SubtitleSource.h"
#include "viewer/VideoSurface.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace stashwick {

VideoPage::VideoPage(const ViewerContext &context, SavedItem item, const QString &path, bool audioOnly,
                     std::function<void()> onEnded, QWidget *parent)
    : QWidget(parent), m_context(context), m_item(std::move(item)), m_audioOnly(audioOnly),
      m_player(context.makePlayer(path))
{
    setObjectName(audioOnly ? QStringLiteral("soundPage") : QStringLiteral("videoPage"));
    setFocusPolicy(Qt::StrongFocus);
    // Set before the rate signal is connected below, so restoring the speed does not count as the
    // user picking one.
    m_player->setDefaultRate(readPlaybackPreferences(context.preferences).speed);
    m_view = new PlayerView(*m_player, audioOnly, context.soundOutputNotice, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // The speed in effect is remembered at once, and again each time the user picks one.
    rememberPlaybackSpeed(context.preferences, m_player->defaultRate());
    connect(m_player.get(), &Player::defaultRateChanged, this,
            [this](double rate) { rememberPlaybackSpeed(m_context.preferences, rate); });
    new EndOfItemFollower(*m_player, context.preferences, std::move(onEnded), this);

    if (!audioOnly) {
        // The saved poster stands in until the first frame is decoded, which on a busy computer
        // takes seconds: a picture at once rather than black.
        if (const std::optional<LibraryFiles> files = context.model.libraryFiles())
            m_view->showStill(QImage(files->posterURL(m_item)));
        connect(&context.subtitles, &SubtitleSource::changed, this, &VideoPage::showSubtitleLine);
        connect(&context.preferences, &PreferencesStore::changed, this, [this](const QString &key) {
            if (key == kShowSubtitlesKey)
                showSubtitleLine();
        });
        // The two signals tell only of later changes; a transcript that is there already is shown
        // by this call.
        showSubtitleLine();
    }
    m_player->play();
}

// The line sits on the view's surface, so it is deleted before the view, which would otherwise
// take it along and leave m_line dangling. Left to QWidget's destructor, the view would outlive
// m_player, as members go before child widgets do.
VideoPage::~VideoPage()
{
    // The views watch the player: they go first.
    delete m_line;
    delete m_view;
}

void VideoPage::showSubtitleLine()
{
    const std::optional<Transcript> transcript =
        showsSubtitles(m_context.preferences) ? m_context.subtitles.transcript(m_item.id) : std::nullopt;
    // Also ends the call when both are empty, and keeps the line in place when the signal did not
    // change this item's transcript.
    if (transcript == m_lineTranscript)
        return;
    delete m_line;
    m_line = nullptr;
    m_lineTranscript = transcript;
    if (!transcript)
        return;
    m_line = new SubtitleLine(*m_player, *transcript, m_context.scheduler, m_view->surface());
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    m_line->show();
}

void VideoPage::keyPressEvent(QKeyEvent *event)
{
    // With a modifier held, these keys go on to the base class, which ignores them so that a
    // parent widget can have them.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Space: togglePlayback(*m_player); return;
        case Qt::Key_Left: skipPlayback(*m_player, -kSkipSeconds); return;
        case Qt::Key_Right: skipPlayback(*m_player, kSkipSeconds); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void VideoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus();
}

// showEvent() does not start the player again, so a page paused here is still paused when it comes
// back.
void VideoPage::hideEvent(QHideEvent *event)
{
    if (!m_view->keepsPlayingThrough(*event))
        m_player->pause();
    QWidget::hideEvent(event);
}

} // namespace stashwick
