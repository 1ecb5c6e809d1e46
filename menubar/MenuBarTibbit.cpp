#include "menubar/MenuBarTibbit.h"

#include "menubar/TrayFrameStore.h"
#include "platform/BackgroundWork.h"
#include "platform/Random.h"
#include "platform/ResourceLocator.h"
#include "platform/Scheduler.h"
#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <optional>

namespace stashwick {

namespace {

// The clips tried for the first pose, in order; every clip the tray shows (never the tap jump).
constexpr std::array kFirstPoseOrder = {TibbitClip::Idle,      TibbitClip::Walk,       TibbitClip::Thinking,
                                        TibbitClip::Save,      TibbitClip::Failure,    TibbitClip::Success,
                                        TibbitClip::Attention, TibbitClip::FootTap,    TibbitClip::Sleep,
                                        TibbitClip::Stretch,   TibbitClip::TapSurprise};

// A resting mascot falls asleep after this long without a nudge, and fidgets after the shorter.
constexpr double kSleepAfter = 120;
constexpr double kFidgetAfter = 45;

// The reading ahead of the other sheets, which the loader's first read starts. Nothing is left
// to show what it reads once the loader ends (the program's quit ends it with the mascot), and
// the application object, whose Qt the reading uses, may end right after: the loader's last copy
// abandons it, so that its end waits for one sheet at most.
struct ReadAhead {
    BackgroundWork work;
    std::atomic_bool started = false;
    ~ReadAhead() { work.abandon(); }
};

} // namespace

MenuBarTibbit::MenuBarTibbit(Scheduler &scheduler, Random &random, FrameLoader loadFrames,
                             MotionPreference reducesMotion, QObject *parent)
    : QObject(parent), m_scheduler(scheduler), m_random(random), m_loadFrames(std::move(loadFrames)),
      m_reducesMotion(std::move(reducesMotion)), m_lastNudge(scheduler.wallTime())
{
}

MenuBarTibbit::~MenuBarTibbit() = default;

MenuBarTibbit::FrameLoader MenuBarTibbit::sheetLoader(const ResourceLocator &resources)
{
    auto store = std::make_shared<TrayFrameStore>(resources);
    auto readAhead = std::make_shared<ReadAhead>();
    return [store, readAhead](TibbitClip clip, ClipFrames wanted, std::function<void(Frames)> arrived) {
        // A clip read before unpacks in a millisecond or two: on the spot, rather than
        // waking a worker thread that then lingers and ends while the program is idle.
        if (auto kept = store->kept(clip, wanted)) {
            arrived(std::move(kept));
            return;
        }
        std::optional<BackgroundWork> thenReadAhead;
        if (!readAhead->started.exchange(true))
            thenReadAhead = readAhead->work;
        workerPool()->start([store, thenReadAhead, clip, wanted, arrived = std::move(arrived)] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [arrived, frames = store->frames(clip, wanted)] { arrived(frames); },
                Qt::QueuedConnection);
            // Once the first pose is on its way, the other sheets are read in the background, so
            // that the idle mascot's first fidgets decode nothing. At the start, which this is,
            // the processors have more to do: the tray icon, whose showing this reading would
            // otherwise slow down, goes first.
            if (thenReadAhead)
                thenReadAhead->run(
                    [&store](const std::function<bool()> &abandoned) { store->readAhead(kFirstPoseOrder, abandoned); });
        });
    };
}

MenuBarTibbit::Mood MenuBarTibbit::moodFor(const SaveState &state)
{
    if (state.is<SaveState::Resolving>())
        return Mood::Finding;
    if (state.is<SaveState::Saving>() || state.is<SaveState::Committing>() || state.is<SaveState::Importing>())
        return Mood::Saving;
    if (state.is<SaveState::Saved>())
        return Mood::Saved;
    if (state.is<SaveState::Failed>())
        return Mood::Failed;
    return Mood::Resting;
}

void MenuBarTibbit::setMood(Mood mood)
{
    const Mood old = m_mood;
    m_mood = mood;
    if (mood != Mood::Resting) {
        m_asleep = false;
        m_lastNudge = m_scheduler.wallTime();
    }
    if (!m_loaded)
        return;
    // A reaction notices the change itself and goes to rest once its current step ends.
    if (mood == Mood::Resting && (old == Mood::Saved || old == Mood::Failed))
        return;
    perform(mood);
}

void MenuBarTibbit::nudge()
{
    m_lastNudge = m_scheduler.wallTime();
    if (!m_loaded || m_mood != Mood::Resting)
        return;
    const TibbitClip clip = m_asleep ? TibbitClip::TapSurprise : TibbitClip::Attention;
    m_asleep = false;
    startRun([this, clip] { play(clip, 30, [this] { rest(); }); });
}

void MenuBarTibbit::perform(Mood mood)
{
    startRun([this, mood] {
        switch (mood) {
        case Mood::Resting: rest(); return;
        case Mood::Finding: playForever(TibbitClip::Thinking); return;
        case Mood::Saving: playForever(TibbitClip::Walk); return;
        case Mood::Saved: react(TibbitClip::Save, TibbitClip::Success, 4); return;
        case Mood::Failed: react(TibbitClip::Failure, TibbitClip::Failure, 6); return;
        }
    });
}

void MenuBarTibbit::stopRun()
{
    ++m_run;
    m_wait.cancel();
    m_hasRun = false;
}

void MenuBarTibbit::startRun(Step operation)
{
    stopRun();
    m_hasRun = true;
    operation();
}

void MenuBarTibbit::wait(double seconds, Step next)
{
    m_wait = m_scheduler.after(seconds, [this, run = m_run, next = std::move(next)] {
        if (run == m_run)
            next();
    });
}

void MenuBarTibbit::pause(double shortest, double longest, Step next)
{
    wait(pauseSeconds(shortest, longest), std::move(next));
}

double MenuBarTibbit::pauseSeconds(double shortest, double longest)
{
    // Uniform over the closed range: 2^53 + 1 evenly spaced points, both ends included.
    constexpr std::uint64_t kSteps = std::uint64_t(1) << 53;
    const std::uint64_t k = tibbit::randomIndex(kSteps + 1, m_random);
    return k == kSteps ? longest : shortest + (longest - shortest) * (double(k) / double(kSteps));
}

void MenuBarTibbit::showFrame(TibbitClip clip, int index)
{
    m_wanted = std::pair(clip, index);
    if (m_heldClip == clip)
        showWanted();
    else if (showsOnlyPoses() && index == 0)
        showPose(clip);
    else
        holdFrames(clip);
}

void MenuBarTibbit::showPose(TibbitClip clip)
{
    // As when another clip starts: the frames held and any clip still being read go.
    m_heldClip.reset();
    m_held.clear();
    m_loadingClip.reset();
    if (const auto pose = m_poses.find(clip); pose != m_poses.end()) {
        putPoseOnShow(clip, pose->second);
        return;
    }
    m_loadFrames(clip, ClipFrames::FirstOnly, [self = QPointer(this), clip](Frames frames) {
        if (self)
            self->poseArrived(clip, frames);
    });
}

void MenuBarTibbit::putPoseOnShow(TibbitClip clip, const QImage &pose)
{
    if (m_shown == std::pair(clip, 0))
        return;
    m_shown = std::pair(clip, 0);
    m_image = pose;
    emit imageChanged();
}

void MenuBarTibbit::poseArrived(TibbitClip clip, const Frames &frames)
{
    keepPose(clip, frames);
    // A pose read for a step the mascot has left since is kept, not shown.
    const bool stillWanted = m_wanted == std::pair(clip, 0) && showsOnlyPoses() && !m_heldClip && !m_loadingClip;
    if (stillWanted && frames && !frames->empty())
        putPoseOnShow(clip, frames->front());
}

void MenuBarTibbit::keepPose(TibbitClip clip, const Frames &frames)
{
    if (m_posesOnlyAtRest && frames && !frames->empty())
        m_poses.insert_or_assign(clip, frames->front());
}

void MenuBarTibbit::showWanted()
{
    const auto [clip, index] = *m_wanted;
    if (m_heldClip != clip || index < 0 || index >= int(m_held.size()))
        return;
    if (m_shown == std::pair(clip, index))
        return;
    m_shown = std::pair(clip, index);
    m_image = m_held[index];
    emit imageChanged();
}

void MenuBarTibbit::holdFrames(TibbitClip clip)
{
    if (m_loadingClip == clip)
        return;
    // The clip before goes at once; the frame on show stays in `m_image` on its own.
    m_heldClip.reset();
    m_held.clear();
    m_loadingClip = clip;
    m_loadFrames(clip, ClipFrames::All, [self = QPointer(this), clip](Frames frames) {
        if (self)
            self->framesArrived(clip, std::move(frames));
    });
}

void MenuBarTibbit::framesArrived(TibbitClip clip, Frames frames)
{
    // Frames of a clip asked for before the latest one are not wanted any more.
    if (m_loadingClip != clip)
        return;
    m_loadingClip.reset();
    m_heldClip = clip;
    keepPose(clip, frames);
    // A sheet that did not read is held as no frames, so that its clip does not ask again
    // at every tick; the next time the clip starts it is read afresh.
    m_held = frames ? std::move(*frames) : std::vector<QImage>();
    showWanted();
}

void MenuBarTibbit::play(TibbitClip clip, int tickRate, Step done)
{
    const double duration = tibbit::duration(clip);
    if (reducesMotion()) {
        showFrame(clip, tibbit::stillFrame(clip));
        wait(duration, std::move(done));
        return;
    }
    if (showsOnlyPoses()) {
        showFrame(clip, 0);
        wait(duration, std::move(done));
        return;
    }
    const double cap = clip == TibbitClip::Walk ? 45 : 30;
    const double interval = 1.0 / std::min<double>(tickRate, cap);
    showFrame(clip, 0);
    tick(clip, m_scheduler.monotonicSeconds(), interval, std::move(done));
}

void MenuBarTibbit::tick(TibbitClip clip, double start, double interval, Step done)
{
    // Each tick counts from the moment its wait begins, and the frame follows the elapsed
    // time: a slower tick skips frames rather than slowing the clip.
    wait(interval, [this, clip, start, interval, done = std::move(done)] {
        const double elapsed = m_scheduler.monotonicSeconds() - start;
        if (elapsed >= tibbit::duration(clip)) {
            if (!tibbit::loops(clip))
                showFrame(clip, tibbit::frameCount(clip) - 1);
            done();
            return;
        }
        showFrame(clip, tibbit::frameAt(clip, elapsed));
        tick(clip, start, interval, done);
    });
}

void MenuBarTibbit::playForever(TibbitClip clip)
{
    play(clip, 30, [this, clip] { playForever(clip); });
}

void MenuBarTibbit::rest()
{
    if (reducesMotion()) {
        showFrame(TibbitClip::Idle, 0);
        return;
    }
    if (showsOnlyPoses()) {
        restInPoses();
        return;
    }
    const double sinceNudge = secondsSinceNudge();
    if (m_asleep) {
        play(TibbitClip::Sleep, 10, [this] { doze(); });
    } else if (sinceNudge >= kSleepAfter) {
        m_asleep = true;
        play(TibbitClip::Stretch, 15, [this] { play(TibbitClip::Sleep, 10, [this] { doze(); }); });
    } else {
        showFrame(TibbitClip::Idle, 0);
        pause(6, 10, [this, sinceNudge] { idleCycle(sinceNudge); });
    }
}

// The same steps as rest() takes, less those that would wake the program to show the pose
// already on show: the sleep clip and the dozes between its passes all hold one pose, and so
// does the idle clip between the pauses.
void MenuBarTibbit::restInPoses()
{
    const double sinceNudge = secondsSinceNudge();
    if (m_asleep) {
        showFrame(TibbitClip::Sleep, 0);
    } else if (sinceNudge >= kSleepAfter) {
        m_asleep = true;
        play(TibbitClip::Stretch, 15, [this] { showFrame(TibbitClip::Sleep, 0); });
    } else {
        showFrame(TibbitClip::Idle, 0);
        waitForNextPose(sinceNudge);
    }
}

// Walks the idle cycles ahead, each a pause then the idle clip, drawing their pauses in the
// order rest() would, and wakes once for the first that changes the pose: a fidget, or the
// stretch two minutes after the last nudge.
void MenuBarTibbit::waitForNextPose(double sinceNudge)
{
    double waited = 0;
    bool fidgetsNext = m_fidgetsNext;
    for (;;) {
        const double since = sinceNudge + waited;
        if (waited > 0 && since >= kSleepAfter) {
            wait(waited, [this, fidgetsNext] {
                m_fidgetsNext = fidgetsNext;
                rest();
            });
            return;
        }
        const double pauseEnd = waited + pauseSeconds(6, 10);
        if (since >= kFidgetAfter && fidgetsNext) {
            wait(pauseEnd, [this, since] {
                m_fidgetsNext = true;
                idleCycle(since);
            });
            return;
        }
        waited = pauseEnd + tibbit::duration(TibbitClip::Idle);
        fidgetsNext = !fidgetsNext;
    }
}

void MenuBarTibbit::doze()
{
    showFrame(TibbitClip::Sleep, 0);
    pause(40, 70, [this] { rest(); });
}

void MenuBarTibbit::idleCycle(double sinceNudge)
{
    const Step next = [this] {
        m_fidgetsNext = !m_fidgetsNext;
        rest();
    };
    if (sinceNudge < kFidgetAfter || !m_fidgetsNext) {
        play(TibbitClip::Idle, 15, next);
        return;
    }
    std::vector<TibbitClip> fidgets = {TibbitClip::FootTap, TibbitClip::Thinking, TibbitClip::Attention};
    if (m_lastFidget)
        std::erase(fidgets, *m_lastFidget);
    const TibbitClip fidget =
        fidgets.empty() ? TibbitClip::FootTap : fidgets[tibbit::randomIndex(fidgets.size(), m_random)];
    m_lastFidget = fidget;
    play(fidget, 15, next);
}

void MenuBarTibbit::react(TibbitClip first, TibbitClip second, double interval)
{
    const Mood reaction = m_mood;
    play(first, 30, [this, reaction, second, interval] { reactAgain(reaction, second, interval); });
}

void MenuBarTibbit::reactAgain(Mood reaction, TibbitClip second, double interval)
{
    if (endReactionIfMoodChanged(reaction))
        return;
    wait(interval, [this, reaction, second, interval] {
        if (endReactionIfMoodChanged(reaction))
            return;
        play(second, 15, [this, reaction, second, interval] { reactAgain(reaction, second, interval); });
    });
}

bool MenuBarTibbit::endReactionIfMoodChanged(Mood reaction)
{
    if (m_mood == reaction)
        return false;
    m_lastNudge = m_scheduler.wallTime();
    rest();
    return true;
}

void MenuBarTibbit::load()
{
    if (!m_image.isNull() || m_loading)
        return;
    m_loading = true;
    loadFirstPose(0);
}

void MenuBarTibbit::loadFirstPose(std::size_t position)
{
    if (position == kFirstPoseOrder.size()) {
        m_loading = false;
        m_loaded = true;
        perform(m_mood);
        return;
    }
    const TibbitClip clip = kFirstPoseOrder[position];
    m_loadFrames(clip, ClipFrames::All, [self = QPointer(this), clip, position](Frames frames) {
        if (self)
            self->firstPoseArrived(clip, std::move(frames), position);
    });
}

void MenuBarTibbit::firstPoseArrived(TibbitClip clip, Frames frames, std::size_t position)
{
    if (!frames || frames->empty()) {
        loadFirstPose(position + 1);
        return;
    }
    keepPose(clip, frames);
    m_heldClip = clip;
    m_held = std::move(*frames);
    showFrame(clip, tibbit::stillFrame(clip));
    loadFirstPose(kFirstPoseOrder.size());
}

double MenuBarTibbit::secondsSinceNudge() const
{
    return m_lastNudge.msecsTo(m_scheduler.wallTime()) / 1000.0;
}

} // namespace stashwick
