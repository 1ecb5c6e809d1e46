// The mascot on its strip in the save sheet. A looping clip (the walk) travels back and forth
// across the strip, and a click on the walker makes it stand and play a random reaction with
// a tap sound; any other clip plays once in the middle and stays on its last frame. Time
// comes from the scheduler, so that a rebuilt stage given the same walk start puts the walker
// where the elapsed time says. Frames load off the GUI thread; until they arrive, or when they
// cannot be read, the strip stays empty.
#pragma once

#include "menubar/StagePose.h"
#include "menubar/TapSound.h"
#include "menubar/TibbitClip.h"
#include "platform/Random.h"
#include "platform/Scheduler.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace stashwick {

class TibbitStage : public QWidget {
    Q_OBJECT

public:
    // Reads and cuts a clip's sheet; runs on a worker and throws when the sheet is unusable.
    using FrameLoader = std::function<std::vector<QImage>(TibbitClip clip)>;

    struct Services {
        Scheduler &scheduler;
        Random &random;
        FrameLoader loadFrames;
        TapSound &tapSound;
        // The desktop's reduce-motion choice, asked afresh at each use.
        std::function<bool()> reducesMotion;
    };

    static constexpr int kHeight = 104;
    static constexpr double kFadeSeconds = 0.25;

    TibbitStage(Services services, TibbitClip clip, std::optional<double> walkStart, QWidget *parent = nullptr);
    ~TibbitStage() override;

    TibbitClip clip() const { return m_timeline.clip; }
    const std::optional<double> &walkStart() const { return m_timeline.walkStart; }
    StagePose pose() const;
    bool hasFrames() const { return m_timeline.frameCount > 0; }
    bool isFinished() const { return m_finished; }
    bool isReacting() const { return m_timeline.reaction.has_value(); }
    std::optional<TibbitClip> waitingReaction() const;
    int taps() const { return m_taps; }
    // 0 before the frames arrive, rising to 1 over a quarter second after.
    double opacity() const;

    // The walker was clicked: the waiting reaction starts, unless one is playing or none is ready.
    void click();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct Loaded {
        TibbitClip clip;
        std::vector<QImage> frames;
    };

    bool reducesMotion() const;
    bool isInteractive() const;
    void load(TibbitClip clip, std::function<void(std::optional<std::vector<QImage>>)> done);
    void framesArrived(std::optional<std::vector<QImage>> frames);
    void prepareReaction(std::optional<TibbitClip> excluding);
    void reactionEnded();
    void tick();
    QRectF spriteBounds(const StagePose &pose) const;

    Services m_services;
    StageTimeline m_timeline;
    std::vector<QImage> m_frames;
    std::vector<QImage> m_reactionFrames;
    std::optional<double> m_shownAt;
    bool m_finished = false;
    std::optional<Loaded> m_waiting;
    int m_taps = 0;
    // Results of a load started before the latest reaction task are dropped.
    int m_reactionTask = 0;
    ScheduledCall m_tick;
    ScheduledCall m_passEnd;
    ScheduledCall m_reactionEnd;
};

} // namespace stashwick
