/*
 * Keeps a timeline of facts (clip, start times, frame count, running reaction) and works out what
 * to draw from it and the scheduler's clock at each paint, so no frame counter is stepped. Sheets
 * are decoded on the worker pool and handed back through a future watcher on the stage's own
 * thread, where the members are changed. One reaction is loaded ahead; a click moves it into play,
 * and its end starts loading the next. A separate chain of scheduled ticks does nothing but ask
 * for repaints.
 */
#include "menubar/TibbitStage.h"

#include "menubar/TibbitSheet.h"
#include "platform/WorkerPool.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace stashwick {

namespace {

using Frames = std::optional<std::vector<QImage>>;

// One pass of a clip as the stage waits for it.
double passSeconds(TibbitClip clip)
{
    // The rate is a double, so 45 frames give 1.5 seconds rather than a truncated 1.
    return tibbit::frameCount(clip) / tibbit::kFramesPerSecond;
}

double easeOut(double progress)
{
    // Without the clamp the curve would fall again after 1: progress 2 would give 0. Halfway, 0.5
    // gives 0.75.
    const double clamped = std::clamp(progress, 0.0, 1.0);
    return 1 - (1 - clamped) * (1 - clamped);
}

} // namespace

TibbitStage::TibbitStage(Services services, TibbitClip clip, std::optional<double> walkStart, QWidget *parent)
    : QWidget(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("tibbitStage"));
    setFixedHeight(kHeight);
    setLayoutDirection(Qt::LeftToRight);
    setAccessibleName(QString());
    // The clip must be set before isInteractive() is asked below, as that reads it from the
    // timeline.
    m_timeline.clip = clip;
    m_timeline.walkStart = walkStart;
    m_timeline.since = m_services.scheduler.monotonicSeconds();
    m_timeline.reducesMotion = reducesMotion();
    setAttribute(Qt::WA_TransparentForMouseEvents, !isInteractive());

    load(clip, [this](Frames frames) { framesArrived(std::move(frames)); });
    if (isInteractive())
        prepareReaction(std::nullopt);
    tick();
}

TibbitStage::~TibbitStage() = default;

bool TibbitStage::reducesMotion() const
{
    // With no function supplied, motion counts as not reduced.
    return m_services.reducesMotion && m_services.reducesMotion();
}

bool TibbitStage::isInteractive() const
{
    return m_timeline.clip == TibbitClip::Walk && !reducesMotion();
}

void TibbitStage::load(TibbitClip clip, std::function<void(Frames)> done)
{
    // The watcher is a child of the stage, so if the stage is destroyed first, `done` is never
    // called on it.
    auto *watcher = new QFutureWatcher<Frames>(this);
    connect(watcher, &QFutureWatcher<Frames>::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // The loader is copied into the job, which therefore touches no member of a stage that may be
    // gone by then.
    watcher->setFuture(QtConcurrent::run(workerPool(), [loader = m_services.loadFrames, clip]() -> Frames {
        try {
            return loader(clip);
        } catch (...) {
            // A failed load becomes an empty result here, so result() on the stage's thread has no
            // exception to rethrow.
            return std::nullopt;
        }
    }));
}

void TibbitStage::framesArrived(Frames frames)
{
    const double now = m_services.scheduler.monotonicSeconds();
    m_frames = frames.value_or(std::vector<QImage>());
    m_timeline.frameCount = int(m_frames.size());
    // Play is counted from the arrival of the frames, so a slow load doesn't skip the clip's
    // opening. The walk start is left as given.
    m_timeline.since = now;
    m_shownAt = now;
    if (!tibbit::loops(m_timeline.clip))
        m_passEnd = m_services.scheduler.after(passSeconds(m_timeline.clip), [this] {
            // The last frame stays; nothing needs drawing again.
            m_finished = true;
            m_tick.cancel();
            update();
        });
    update();
}

void TibbitStage::prepareReaction(std::optional<TibbitClip> excluding)
{
    const int task = ++m_reactionTask;
    const TibbitClip next = tibbit::randomReaction(excluding, m_services.random);
    load(next, [this, task, next](Frames frames) {
        // A late result must not replace a newer one. After a failed load nothing is waiting, and
        // clicks are ignored.
        if (task != m_reactionTask || !frames)
            return;
        m_waiting = Loaded{next, std::move(*frames)};
    });
}

std::optional<TibbitClip> TibbitStage::waitingReaction() const
{
    return m_waiting ? std::optional(m_waiting->clip) : std::nullopt;
}

void TibbitStage::click()
{
    if (!isInteractive() || m_timeline.reaction || !m_waiting)
        return;
    const double now = m_services.scheduler.monotonicSeconds();
    const TibbitClip clip = m_waiting->clip;
    m_reactionFrames = std::move(m_waiting->frames);
    m_waiting.reset();
    // The count is read from m_reactionFrames, so the frames have to be moved there first.
    m_timeline.reaction = StageTimeline::Reaction{clip, now, int(m_reactionFrames.size())};
    ++m_taps;
    // A new reaction task: anything the previous one was still loading is dropped.
    ++m_reactionTask;
    m_services.tapSound.play();
    m_reactionEnd = m_services.scheduler.after(passSeconds(clip), [this] { reactionEnded(); });
    update();
}

void TibbitStage::reactionEnded()
{
    // Copied because the reset below destroys the original, whose clip is still needed to keep the
    // next pick different.
    const StageTimeline::Reaction reaction = *m_timeline.reaction;
    const double now = m_services.scheduler.monotonicSeconds();
    // Standing time adds up over all reactions: one from 10.0 to 11.5 adds 1.5 seconds.
    m_timeline.stood += now - reaction.since;
    m_timeline.setOff = now;
    m_timeline.reaction.reset();
    m_reactionFrames.clear();
    prepareReaction(reaction.clip);
    update();
}

void TibbitStage::tick()
{
    m_timeline.reducesMotion = reducesMotion();
    update();
    if (m_timeline.reducesMotion || m_finished)
        return;
    // The walk plays at one and a half times 30 frames a second, hence 45 repaints.
    const double interval = m_timeline.clip == TibbitClip::Walk ? 1.0 / 45 : 1.0 / 30;
    m_tick = m_services.scheduler.after(interval, [this] { tick(); });
}

StagePose TibbitStage::pose() const
{
    StageTimeline timeline = m_timeline;
    timeline.reducesMotion = reducesMotion();
    return stagePose(timeline, m_services.scheduler.monotonicSeconds(), stageTravel(width()));
}

double TibbitStage::opacity() const
{
    if (!m_shownAt)
        return 0;
    return easeOut((m_services.scheduler.monotonicSeconds() - *m_shownAt) / kFadeSeconds);
}

QRectF TibbitStage::spriteBounds(const StagePose &pose) const
{
    // A scale-3 frame of 288 x 312 pixels is drawn into this same 96 x 104 rectangle.
    return {pose.offset, 0, double(tibbit::kCellWidth), double(tibbit::kCellHeight)};
}

void TibbitStage::paintEvent(QPaintEvent *)
{
    const StagePose shown = pose();
    if (!shown.frame)
        return;
    const std::vector<QImage> &frames = shown.source == StagePose::Source::Reaction ? m_reactionFrames : m_frames;
    const QImage &image = frames[std::size_t(*shown.frame)];
    QPainter painter(this);
    painter.setOpacity(opacity());
    // Hard pixel edges: the art is drawn for exactly this size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF bounds = spriteBounds(shown);
    if (shown.facingLeft) {
        // Mirrors about the sprite's own centre, so it stays in place: at offset 100 the centre is
        // 148, and the left edge at 100 lands on 196.
        painter.translate(bounds.center());
        painter.scale(-1, 1);
        painter.translate(-bounds.center());
    }
    painter.drawImage(bounds, image);
}

void TibbitStage::mousePressEvent(QMouseEvent *event)
{
    // Presses beside the sprite go to the base class, which passes them on to the parent.
    if (event->button() == Qt::LeftButton && spriteBounds(pose()).contains(event->position()))
        click();
    else
        QWidget::mousePressEvent(event);
}

} // namespace stashwick
