// One media file playing: what the viewer's pages need of a player. The real one plays
// through Qt Multimedia, from the media module (viewer/media/); tests drive a fake. Times are
// in seconds.
#pragma once

#include "viewer/picture/VideoPicture.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace stashwick {

class Player : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts or resumes at the default rate.
    virtual void play() = 0;
    virtual void pause() = 0;
    // The rate playback runs at now; 0 while paused or stopped.
    virtual double rate() const = 0;
    bool isPlaying() const { return rate() != 0; }

    // The rate play() starts at. Setting it while playing changes the running rate too.
    virtual double defaultRate() const = 0;
    virtual void setDefaultRate(double rate) = 0;

    // The playing position; not a number before the media is ready.
    virtual double currentTime() const = 0;
    // The media's length; none while it is unknown or not a finite number.
    virtual std::optional<double> duration() const = 0;
    virtual void seek(double seconds) = 0;
    // Seeks to the beginning and calls `done` once the position is there.
    virtual void seekToStart(std::function<void()> done = {}) = 0;

    // Whether the player shows a picture: frames reach frameShown while something takes them.
    virtual bool hasPicture() const { return false; }
    // The frame on show, turned and mirrored as it says (a paused player sends no new one);
    // a null picture before the first.
    virtual VideoPicture currentFrame() const { return {}; }
    // The frames from now on come fitted inside `box`, in pixels, as the view draws them;
    // with none, at their own size.
    virtual void showFramesWithin(QSize box) { Q_UNUSED(box); }
    // Whether the sound reaches a device; without one the player plays silently.
    virtual bool hasSoundOutput() const { return true; }
    // Why the media cannot play; empty while nothing stands in the way.
    virtual QString errorText() const { return {}; }

signals:
    void defaultRateChanged(double rate);
    void rateChanged();
    void timeChanged();
    void durationChanged();
    void soundOutputChanged();
    // A new frame is on show, as currentFrame() gives it.
    void frameShown(const VideoPicture &frame);
    // The item played to its end.
    void ended();
};

// Makes a player for a media file, paused at its start.
using PlayerFactory = std::function<std::unique_ptr<Player>(const QString &path)>;

} // namespace stashwick
