// The mascot in the tray icon. It holds the tray frames of the clip on show only, read when
// that clip starts and let go when another one does (where the tray shows only poses at rest,
// only the first frame of each clip shown there is read, and kept, so that going back to a
// pose reads nothing), follows the save attempt through moods (thinking while a link is
// resolved, walking while media downloads, a reaction after a save or a failure), and
// otherwise idles, fidgets, stretches and falls asleep when left alone; opening the panel
// wakes it. At most one run animates at a time: each run is a chain of waits on the
// scheduler, and replacing or stopping it drops its pending wait, so a stopped run never
// draws again.
#pragma once

#include "menubar/TibbitClip.h"
#include "model/SaveState.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QImage>
#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace stashwick {

class Random;
class ResourceLocator;

class MenuBarTibbit : public QObject {
    Q_OBJECT

public:
    enum class Mood { Resting, Finding, Saving, Saved, Failed };
    // A clip and the index of one of its frames.
    using Frame = std::pair<TibbitClip, int>;

    // One clip's tray frames; nothing when its sheet is unusable.
    using Frames = std::optional<std::vector<QImage>>;
    // Reads a clip's tray frames (all, or the first alone) off the GUI thread and hands them
    // over on it, at once or later.
    using FrameLoader = std::function<void(TibbitClip clip, ClipFrames wanted, std::function<void(Frames)> arrived)>;
    // The desktop's reduce-motion choice, asked afresh at each use.
    using MotionPreference = std::function<bool()>;

    // The scheduler and the random source must outlive the mascot.
    MenuBarTibbit(Scheduler &scheduler, Random &random, FrameLoader loadFrames, MotionPreference reducesMotion,
                  QObject *parent = nullptr);
    ~MenuBarTibbit() override;

    // Frames from the sprite sheets the resources hold, each clip's kept packed once read; after
    // the first clip, the others are read ahead. A clip read before arrives at once, and its
    // first frame alone without unpacking the others.
    static FrameLoader sheetLoader(const ResourceLocator &resources);
    static Mood moodFor(const SaveState &state);

    // The frame on show; null until the first clip has loaded.
    const QImage &image() const { return m_image; }
    bool isLoaded() const { return m_loaded; }
    // load() was called: the first pose is on its way or shown.
    bool loadHasBegun() const { return m_loading || m_loaded; }
    // The tray host redraws its bar for every frame: while resting, each clip then holds its
    // first frame for its whole length, and the program wakes only when the pose changes. The
    // clips, pauses and moods stay the same.
    void showOnlyPosesAtRest() { m_posesOnlyAtRest = true; }
    Mood mood() const { return m_mood; }
    bool isAsleep() const { return m_asleep; }
    // A run has been started and not stopped (a run that came to rest still counts).
    bool hasRun() const { return m_hasRun; }

    // The save attempt's mood changed.
    void setMood(Mood mood);
    // The panel opened.
    void nudge();
    // Reads the first pose (the idle clip, else the first clip whose sheet reads), shows it,
    // then performs the current mood. A repeated call does nothing once a pose is shown.
    void load();
    // Starts the mood's run afresh (the screens woke).
    void perform(Mood mood);
    // Stops all animation until the next perform, mood or nudge (the screens went to sleep).
    void stopRun();

signals:
    void imageChanged();

private:
    using Step = std::function<void()>;

    void startRun(Step operation);
    void wait(double seconds, Step next);
    void pause(double shortest, double longest, Step next);
    double pauseSeconds(double shortest, double longest);
    void showFrame(TibbitClip clip, int index);
    void showPose(TibbitClip clip);
    void putPoseOnShow(TibbitClip clip, const QImage &pose);
    void poseArrived(TibbitClip clip, const Frames &frames);
    void keepPose(TibbitClip clip, const Frames &frames);
    void play(TibbitClip clip, int tickRate, Step done);
    void tick(TibbitClip clip, double start, double interval, Step done);
    void playForever(TibbitClip clip);
    void rest();
    void restInPoses();
    void waitForNextPose(double sinceNudge);
    void doze();
    void idleCycle(double sinceNudge);
    void react(TibbitClip first, TibbitClip second, double interval);
    void reactAgain(Mood reaction, TibbitClip second, double interval);
    bool endReactionIfMoodChanged(Mood reaction);
    void holdFrames(TibbitClip clip);
    void framesArrived(TibbitClip clip, Frames frames);
    void showWanted();
    void loadFirstPose(std::size_t position);
    void firstPoseArrived(TibbitClip clip, Frames frames, std::size_t position);
    bool reducesMotion() const { return m_reducesMotion && m_reducesMotion(); }
    bool showsOnlyPoses() const { return m_posesOnlyAtRest && m_mood == Mood::Resting; }
    double secondsSinceNudge() const;

    Scheduler &m_scheduler;
    Random &m_random;
    FrameLoader m_loadFrames;
    MotionPreference m_reducesMotion;

    // The frames of one clip at a time: a clip's frames are read when it starts and dropped
    // when another clip starts, so that the tray never holds more than one clip.
    std::optional<TibbitClip> m_heldClip;
    std::vector<QImage> m_held;
    std::optional<TibbitClip> m_loadingClip;
    // Each clip's first frame once read, while the tray shows only poses at rest: a resting
    // mascot goes back and forth between a few poses, and only their first frames are read.
    std::map<TibbitClip, QImage> m_poses;
    // The frame the run asks for, shown once its clip's frames are in.
    std::optional<Frame> m_wanted;
    QImage m_image;
    std::optional<Frame> m_shown;
    bool m_loaded = false;
    bool m_loading = false;
    Mood m_mood = Mood::Resting;
    QDateTime m_lastNudge;
    bool m_asleep = false;
    bool m_posesOnlyAtRest = false;
    std::optional<TibbitClip> m_lastFidget;
    bool m_fidgetsNext = false;

    bool m_hasRun = false;
    // Every run has its own number; a wait that fires for an older run does nothing.
    quint64 m_run = 0;
    ScheduledCall m_wait;
};

} // namespace stashwick
