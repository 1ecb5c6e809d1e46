#include "viewer/SlideVideo.h"

#include "pipeline/Images.h"
#include "pipeline/MediaChecks.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/PlayerView.h"

#include <QVBoxLayout>

namespace stashwick {

SlideVideo::SlideVideo(const ViewerContext &context, const QString &path, const QImage &poster, QWidget *parent)
    : QWidget(parent), m_player(context.makePlayer(path))
{
    setObjectName(QStringLiteral("slideVideo"));
    m_player->setDefaultRate(readPlaybackPreferences(context.preferences).speed);
    m_view = new PlayerView(*m_player, false, context.soundOutputNotice, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    showStill(path, poster);
    m_player->play();
}

SlideVideo::~SlideVideo()
{
    // The drawing holds nothing of the slide's: it may finish on its own, unheard.
    m_drawing.cancel();
    m_player->pause();
    delete m_view;
}

void SlideVideo::showStill(const QString &path, const QImage &poster)
{
    if (!poster.isNull()) {
        m_view->showStill(poster);
        return;
    }
    // The first frame takes seconds on a busy computer; drawing the first picture here is a
    // decode too, which on the window's thread would hold everything else as long.
    connect(&m_firstPicture, &QFutureWatcherBase::finished, this, [this] {
        WorkOutcome<std::optional<QImage>> drawn = m_firstPicture.result();
        if (drawn.failed())
            return;
        if (const std::optional<QImage> still = drawn.take())
            m_view->showStill(*still);
    });
    m_firstPicture.setFuture(offThread(
        [path, token = m_drawing] { return SavePipeline::firstFrame(path, SavePipeline::kThumbnailSide, token); }));
}

void SlideVideo::hideEvent(QHideEvent *event)
{
    if (!m_view->keepsPlayingThrough(*event))
        m_player->pause();
    QWidget::hideEvent(event);
}

} // namespace stashwick
