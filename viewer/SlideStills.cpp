#include "viewer/SlideStills.h"

#include "pipeline/Images.h"
#include "pipeline/MediaChecks.h"
#include "viewer/CarouselRules.h"

#include <algorithm>
#include <utility>

namespace stashwick {

SlideStills::SlideStills(QStringList slides, QString poster, QObject *parent)
    : QObject(parent), m_slides(std::move(slides)), m_poster(std::move(poster))
{
    connect(&m_drawn, &QFutureWatcherBase::finished, this, &SlideStills::finishDrawing);
}

SlideStills::~SlideStills()
{
    // The drawing holds nothing of ours: it ends on its own, unheard.
    if (m_drawing)
        m_drawing->token.cancel();
}

void SlideStills::reach(int index)
{
    m_shown = index;
    std::erase_if(m_stills, [this](const auto &held) { return !inReach(held.first); });
    if (m_drawing && !inReach(m_drawing->index))
        m_drawing->token.cancel();
    // A save keeps the poster of the first slide only: a video's own when it comes first.
    if (needsStill(0) && inReach(0)) {
        const QImage poster(m_poster);
        if (!poster.isNull())
            m_stills[0] = poster;
    }
    drawNext();
}

QImage SlideStills::still(int index) const
{
    const auto held = m_stills.find(index);
    return held == m_stills.end() ? QImage() : held->second;
}

bool SlideStills::inReach(int index) const
{
    return std::ranges::count(CarouselRules::slidesInReach(m_shown, int(m_slides.size())), index) > 0;
}

bool SlideStills::needsStill(int index) const
{
    return index < m_slides.size() && CarouselRules::isVideoSlide(m_slides[index]) && !m_stills.contains(index);
}

void SlideStills::drawNext()
{
    // One at a time: a drawing stopped for a slide out of reach is waited for as well.
    if (m_drawing)
        return;
    for (const int index : CarouselRules::slidesInReach(m_shown, int(m_slides.size()))) {
        if (!needsStill(index))
            continue;
        m_drawing = Drawing{index, CancellationToken()};
        m_drawn.setFuture(offThread([path = m_slides[index], token = m_drawing->token] {
            return SavePipeline::firstFrame(path, SavePipeline::kThumbnailSide, token);
        }));
        return;
    }
}

void SlideStills::finishDrawing()
{
    const Drawing drawing = *std::exchange(m_drawing, std::nullopt);
    // Stopped for a slide gone out of reach: the still is not kept, whatever came.
    if (!drawing.token.isCancelled()) {
        WorkOutcome<std::optional<QImage>> outcome = m_drawn.result();
        const std::optional<QImage> still = outcome.failed() ? std::nullopt : outcome.take();
        m_stills[drawing.index] = still.value_or(QImage());
        if (still)
            emit drawn(drawing.index, *still);
    }
    drawNext();
}

} // namespace stashwick
