// One media file playing: what the viewer's pages need of a player. The real one plays
// through Qt Multimedia; tests drive a fake. Times are in seconds.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QVideoSink;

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

    // Where video frames go; none for a player without a picture.
    virtual QVideoSink *videoSink() const { return nullptr; }
    // Whether the sound reaches a device; without one the player plays silently.
    virtual bool hasSoundOutput() const { return true; }

signals:
    void defaultRateChanged(double rate);
    void rateChanged();
    void timeChanged();
    void durationChanged();
    void soundOutputChanged();
    // The item played to its end.
    void ended();
};

// Makes a player for a media file, paused at its start.
using PlayerFactory = std::function<std::unique_ptr<Player>(const QString &path)>;

} // namespace stashwick
