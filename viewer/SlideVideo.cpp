/*
 * Ties one player to one view for a carousel slide: playback starts in the constructor once the
 * speed and the still are set, and pauses when the slide is hidden unless the view says it plays
 * on.
 */
#include "viewer/SlideVideo.h"

#include "viewer/PlaybackPreferences.h"
#include "viewer/PlayerView.h"

#include <QVBoxLayout>

namespace stashwick {

SlideVideo::SlideVideo(const ViewerContext &context, const QString &path, const QImage &still, QWidget *parent)
    : QWidget(parent), m_player(context.makePlayer(path))
{
    setObjectName(QStringLiteral("slideVideo"));
    m_player->setDefaultRate(readPlaybackPreferences(context.preferences).speed);
    m_view = new PlayerView(*m_player, false, context.soundOutputNotice, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    showStill(still);
    m_player->play();
}

SlideVideo::~SlideVideo()
{
    // The view was built on *m_player. Left to ~QWidget it would be deleted after the members,
    // when the player is already gone, so it goes first.
    m_player->pause();
    delete m_view;
}

void SlideVideo::showStill(const QImage &still)
{
    m_view->showStill(still);
}

void SlideVideo::hideEvent(QHideEvent *event)
{
    if (!m_view->keepsPlayingThrough(*event))
        m_player->pause();
    QWidget::hideEvent(event);
}

} // namespace stashwick
