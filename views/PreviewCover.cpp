/*
 * Keeps a cover in step with the prepared save it is given. setPrepared cancels and forgets the
 * previous fetch, then runs the preview on the worker pool; the watcher's finished signal brings
 * the bytes back to be decoded, and paintEvent draws whatever image is held, an empty one
 * included.
 */
#include "views/PreviewCover.h"

#include "platform/WorkerPool.h"
#include "views/PosterView.h"

#include <QPainter>
#include <QtConcurrent>

namespace stashwick {

PreviewCover::PreviewCover(Preview preview, QWidget *parent) : QWidget(parent), m_preview(std::move(preview)) {}

PreviewCover::~PreviewCover()
{
    // Cancelling comes before the wait, so a preview that heeds its token ends it early.
    m_token.cancel();
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

void PreviewCover::setPrepared(const SavePipeline::Prepared &prepared)
{
    if (prepared.source.identity() == m_identity && m_watcher.future().isValid())
        return;
    m_identity = prepared.source.identity();
    m_token.cancel();
    // Without this, every new save would leave one more finished handler connected.
    m_watcher.disconnect(this);
    m_token = CancellationToken();
    m_image = QImage();
    emit imageChanged();
    update();
    const CancellationToken token = m_token;
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this, token] {
        if (token.isCancelled())
            return;
        const std::optional<QByteArray> data = m_watcher.result();
        m_image = data ? QImage::fromData(*data) : QImage();
        emit imageChanged();
        update();
    });
    m_watcher.setFuture(
        QtConcurrent::run(workerPool(), [preview = m_preview, prepared, token]() -> std::optional<QByteArray> {
            try {
                return preview(prepared, token);
            } catch (const std::exception &) {
                return std::nullopt;
            }
        }));
}

void PreviewCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PosterView::paint(painter, rect(), m_image, true);
}

} // namespace stashwick
