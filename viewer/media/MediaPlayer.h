// The real player: QMediaPlayer with a sound output and a video sink, plus what the pages
// need beyond it (a default rate with its signal, a seek to the start with a callback, its
// frames as images), ending a clip by its clock and going on after a stream that failed.
//
// The sink lives on a thread of its own. The GStreamer backend hands each frame over on the
// thread of the sink and holds its stream until that thread has taken it, for up to 300 ms;
// and its pipeline's state changes (a stop, the end of a clip, the closing of the player) wait
// on the window's thread for that stream. With the sink on the window's thread every such
// change stood the window still for the full 300 ms, keys included, and a window thread
// busy as a video opened held the stream back until the clock ran away from the picture.
//
// For a second or so after a file loads the backend decodes slowly, on a busy computer well
// behind its clock, and drops the frames that come late: the picture jumped from the first frame
// to one a second on while the clock ran. A frame that skips some of the clip's first seconds
// is not shown; the clock is taken back to the end of the last frame shown instead, so that the
// start plays whole, later than the clock first said. The backend's decoder drops late frames
// too, before the sink sees them, after a Play on a busy computer every one of them: so a clock
// that runs well past the picture while no frame comes is taken back as well. A machine that
// cannot play the start whole even so, its clock taken back by the start's length, drops the
// frames it cannot show from then on and keeps its clock, as it does past the start.
#pragma once

#include "platform/EventLoopScheduler.h"
#include "viewer/Player.h"
#include "viewer/media/ClipEnd.h"
#include "viewer/media/StreamRestart.h"

#include <QMutex>
#include <QThread>
#include <QUrl>
#include <QVideoFrame>
#include <atomic>

class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

namespace stashwick {

class FrameWorker;

class MediaPlayer : public Player {
    Q_OBJECT

public:
    explicit MediaPlayer(const QString &path, QObject *parent = nullptr);
    ~MediaPlayer() override;

    static PlayerFactory factory();

    void play() override;
    void pause() override;
    double rate() const override;
    double defaultRate() const override { return m_defaultRate; }
    void setDefaultRate(double rate) override;
    double currentTime() const override;
    std::optional<double> duration() const override;
    void seek(double seconds) override;
    void seekToStart(std::function<void()> done) override;
    bool hasPicture() const override { return true; }
    VideoPicture currentFrame() const override;
    void showFramesWithin(QSize box) override;
    bool hasSoundOutput() const override { return m_hasDevice; }
    // The backend's error text.
    QString errorText() const override;

    // The frames as the backend hands them over, on a thread of their own.
    QVideoSink *videoSink() const { return m_sink; }

private:
    void applyDefaultRate();
    // Takes the stream to `seconds`, or where a restart under way goes on from.
    void moveTo(double seconds);
    void readClock();
    // Takes the clock back to the picture where it ran well past it within the start while no
    // frame came.
    void holdClockWithoutFrames();
    void endByClock();
    void followSoundDevices();
    void mediaStatusChanged();
    void restartAfterError();
    void resumeAfterRestart();
    // On the sink's thread: notes the frame and shows it, unless it skips part of the start.
    void frameHandedOver(const QVideoFrame &frame);
    // On the sink's thread: whether `frame` leaves out frames of the clip's first seconds after
    // the last one shown; then the clock goes back to where the picture stands.
    bool skipsTheStart(const QVideoFrame &frame);
    // Takes the clock back to `microseconds`, the end of the last frame shown; the picture goes
    // on from the frame the stream lands on. Where the start has been held back too far already,
    // it is no longer played whole instead.
    void holdClockAt(qint64 microseconds);
    // Takes the stream to `microseconds` where the person asked: the frames from there are
    // shown though they come before the one on show.
    void moveStreamTo(qint64 microseconds);
    // Takes the stream to `microseconds` where the player itself goes on from.
    void takeStreamTo(qint64 microseconds);
    void showFrame(const QVideoFrame &frame);

    const QUrl m_source;
    QThread m_sinkThread;
    QMediaPlayer *m_player;
    QAudioOutput *m_audio = nullptr;
    bool m_hasDevice = false;
    // Lives on m_sinkThread.
    QVideoSink *m_sink;
    // The sink's frames to frameHandedOver, on the sink's thread.
    QMetaObject::Connection m_handOver;
    FrameWorker *m_frames;
    // The frame the backend handed over last, for a view that asks for it again at a new size.
    QMutex m_latestMutex;
    QVideoFrame m_latest;
    // Where, in microseconds of the stream, the last frame handed over ended; -1 before the first.
    // Written on the sink's thread.
    std::atomic<qint64> m_shownUntil = -1;
    // How far in all, in microseconds, the clock was taken back since the last move. Window's
    // thread.
    qint64 m_heldBack = 0;
    // Whether the start is played whole, false once holding it back went too far, until a move.
    std::atomic<bool> m_wholeStart = true;
    // Where the window's thread last moved the stream or took its clock back to, in microseconds,
    // until a frame from there comes: that frame follows on from nothing. -1 while no move is on
    // its way.
    std::atomic<qint64> m_movedTo = -1;
    // The frames that skipped since the clock was asked back to m_shownUntil, none while it is
    // not on its way: frames that skip meanwhile are dropped without asking again every time.
    // Sink's thread.
    int m_skipsWhileHolding = 0;
    // The picture of the latest frame turned, as frameShown last gave it.
    VideoPicture m_picture;
    double m_defaultRate = 1.0;
    EventLoopScheduler m_scheduler;
    ClipEnd m_end;
    StreamRestart m_restart;
    // Whether the media has loaded since the player was made, and whether it was asked to play
    // (by play(), until a pause or an end): what a restart after an error goes on with.
    bool m_loaded = false;
    bool m_playRequested = false;
};

} // namespace stashwick
