#include "viewer/media/MediaPlayer.h"

#include "viewer/media/FrameWorker.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <cmath>
#include <limits>

namespace stashwick {

namespace {

// The part of a clip whose frames are never skipped: where the backend is slow after loading.
constexpr qint64 kStartMicroseconds = 3'000'000;
// How far the clock may run past the last frame shown within the start before it is taken back
// though no frame came: well beyond the frames on their way to the sink and the 300 ms the backend
// waits for its thread.
constexpr qint64 kFramelessMicroseconds = 500'000;
// How far in all the clock may be taken back within the start after a move. A machine too busy
// for the start drops the frames after the one each hold lands on, again and again, and a picture
// whose frames have ended while its sound goes on brings none: held on, the start crawled at a
// fiftieth of its speed. Past this the picture drops the frames it cannot show and keeps its clock.
constexpr qint64 kMostHeldBackMicroseconds = kStartMicroseconds;
// Frames that skip while the clock is on its way back, after which it is asked again: a seek
// the backend drops as it changes state would otherwise leave the picture standing.
constexpr int kSkipsBeforeAskingAgain = 12;

// A video sink made on `thread`, started here: the backend makes its renderer for the sink on
// the thread the sink is made on, and hands the frames over there.
QVideoSink *videoSinkOn(QThread &thread)
{
    thread.setObjectName(QStringLiteral("Video sink"));
    thread.start();
    QObject there;
    there.moveToThread(&thread);
    QVideoSink *sink = nullptr;
    QMetaObject::invokeMethod(
        &there, [&sink] { sink = new QVideoSink; }, Qt::BlockingQueuedConnection);
    return sink;
}

} // namespace

MediaPlayer::MediaPlayer(const QString &path, QObject *parent)
    : Player(parent), m_source(QUrl::fromLocalFile(path)), m_player(new QMediaPlayer(this)),
      m_sink(videoSinkOn(m_sinkThread)), m_frames(new FrameWorker(path, this)),
      m_end(m_scheduler, [this] { endByClock(); })
{
    m_player->setVideoSink(m_sink);
    m_handOver = connect(m_sink, &QVideoSink::videoFrameChanged, m_sink,
                         [this](const QVideoFrame &frame) { frameHandedOver(frame); });
    connect(m_frames, &FrameWorker::pictureReady, this, [this](const VideoPicture &picture) {
        m_picture = picture;
        emit frameShown(picture);
    });
    followSoundDevices();
    connect(new QMediaDevices(this), &QMediaDevices::audioOutputsChanged, this, &MediaPlayer::followSoundDevices);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &Player::rateChanged);
    connect(m_player, &QMediaPlayer::playbackRateChanged, this, &Player::rateChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &Player::timeChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &Player::durationChanged);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayer::readClock);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayer::readClock);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayer::readClock);
    connect(m_player, &QMediaPlayer::playbackRateChanged, this, &MediaPlayer::readClock);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &MediaPlayer::mediaStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &MediaPlayer::restartAfterError);
    connect(m_player, &QMediaPlayer::seekableChanged, this, &MediaPlayer::resumeAfterRestart);
    m_player->setSource(m_source);
}

MediaPlayer::~MediaPlayer()
{
    // The frames stop going to the worker first, on the sink's thread, so none is on its way
    // there; then the worker goes, so that the backend's decoders, which the closing of the
    // player waits for, do not share the processors with a frame no one will see.
    QMetaObject::invokeMethod(
        m_sink, [this] { disconnect(m_handOver); }, Qt::BlockingQueuedConnection);
    delete m_frames;
    // The player goes before the sink, so the backend never writes into a sink being destroyed;
    // the sink's thread takes the backend's last frames meanwhile. What it says as it closes is
    // for no one.
    m_player->disconnect(this);
    delete m_player;
    m_sinkThread.quit();
    m_sinkThread.wait();
    delete m_sink;
}

PlayerFactory MediaPlayer::factory()
{
    return [](const QString &path) { return std::make_unique<MediaPlayer>(path); };
}

void MediaPlayer::play()
{
    // From the end a clip starts again, as the backend does from an end of its own.
    if (m_end.atEnd())
        moveTo(0);
    m_end.left();
    m_playRequested = true;
    applyDefaultRate();
    m_player->play();
}

void MediaPlayer::pause()
{
    m_playRequested = false;
    m_player->pause();
}

double MediaPlayer::rate() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState ? m_player->playbackRate() : 0.0;
}

void MediaPlayer::setDefaultRate(double rate)
{
    if (rate == m_defaultRate)
        return;
    m_defaultRate = rate;
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        applyDefaultRate();
    emit defaultRateChanged(rate);
}

double MediaPlayer::currentTime() const
{
    // While its file loads again after an error the stream stands where it stopped.
    if (const std::optional<double> resumingAt = m_restart.resumingAt())
        return *resumingAt;
    if (m_player->mediaStatus() == QMediaPlayer::NoMedia || m_player->mediaStatus() == QMediaPlayer::LoadingMedia)
        return std::numeric_limits<double>::quiet_NaN();
    // At its end the backend's clock stands short of the length by up to a frame of the sound,
    // or back where the late picture is when the clock ended the clip.
    if (m_end.atEnd() && duration())
        return *duration();
    return m_player->position() / 1000.0;
}

std::optional<double> MediaPlayer::duration() const
{
    const qint64 milliseconds = m_player->duration();
    if (milliseconds <= 0)
        return std::nullopt;
    return milliseconds / 1000.0;
}

void MediaPlayer::seek(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    m_end.left();
    moveTo(std::max(0.0, seconds));
}

void MediaPlayer::seekToStart(std::function<void()> done)
{
    m_end.left();
    moveTo(0);
    // QMediaPlayer takes the position at once; the callback still runs later, as a seek's would.
    if (done)
        QTimer::singleShot(0, this, std::move(done));
}

void MediaPlayer::moveTo(double seconds)
{
    const qint64 microseconds = std::llround(seconds * 1e6);
    // While its file loads again the stream goes on from the place asked for instead: the move
    // is on its way from now on.
    if (m_restart.movedTo(seconds)) {
        m_movedTo = microseconds;
        emit timeChanged();
        return;
    }
    moveStreamTo(microseconds);
}

void MediaPlayer::moveStreamTo(qint64 microseconds)
{
    m_movedTo = microseconds;
    takeStreamTo(microseconds);
}

void MediaPlayer::takeStreamTo(qint64 microseconds)
{
    m_heldBack = 0;
    m_wholeStart = true;
    m_player->setPosition(std::llround(microseconds / 1000.0));
}

void MediaPlayer::readClock()
{
    holdClockWithoutFrames();
    m_end.clockRead(m_player->position() / 1000.0, duration(), rate());
}

void MediaPlayer::holdClockWithoutFrames()
{
    const qint64 shownUntil = m_shownUntil;
    if (m_player->playbackState() != QMediaPlayer::PlayingState || !m_wholeStart || m_movedTo >= 0 || shownUntil < 0 ||
        shownUntil >= kStartMicroseconds || m_player->position() * 1000 < shownUntil + kFramelessMicroseconds)
        return;
    holdClockAt(shownUntil);
}

void MediaPlayer::endByClock()
{
    m_playRequested = false;
    m_player->pause();
    emit timeChanged();
    emit ended();
}

void MediaPlayer::applyDefaultRate()
{
    // A rate handed to the backend before the media has loaded is kept as its own but never
    // reaches the stream, which then plays at normal speed; and the same rate handed again is
    // dropped as no change. So the rate goes only to loaded media, which it reaches at once.
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status != QMediaPlayer::NoMedia && status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::InvalidMedia)
        m_player->setPlaybackRate(m_defaultRate);
}

void MediaPlayer::followSoundDevices()
{
    // The output stays attached without a sound device: the GStreamer backend ends a sound
    // that has no output with a stream error, while with one it plays on silently. Whether a
    // device is there is what the viewer tells the user.
    const bool device = !QMediaDevices::audioOutputs().isEmpty();
    if (!m_audio) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
    if (device == m_hasDevice)
        return;
    m_hasDevice = device;
    emit soundOutputChanged();
}

void MediaPlayer::showFramesWithin(QSize box)
{
    m_frames->fitInside(box);
    // A paused player sends no new frame: the one on show comes again at the new size.
    QMutexLocker lock(&m_latestMutex);
    const QVideoFrame latest = m_latest;
    lock.unlock();
    showFrame(latest);
}

void MediaPlayer::frameHandedOver(const QVideoFrame &frame)
{
    // The backend hands over an empty frame as it lets go of a stream, as its file loads again
    // after an error: the picture on show stands, and the frames of the file loaded again are
    // measured against it, so that its first frame does not flash up.
    if (!frame.isValid())
        return;
    if (skipsTheStart(frame))
        return;
    {
        const QMutexLocker lock(&m_latestMutex);
        m_latest = frame;
    }
    showFrame(frame);
}

bool MediaPlayer::skipsTheStart(const QVideoFrame &frame)
{
    const qint64 start = frame.startTime();
    const qint64 length = frame.endTime() - start;
    // Frames of the stream before a move may still come after it, so the move is over only at
    // the first frame from where it went: the backend hands that over first, and a frame well
    // past it is one from before a move back.
    qint64 movedTo = m_movedTo;
    const bool fromAMove = movedTo >= 0 && start >= movedTo - length && start < movedTo + kFramelessMicroseconds &&
                           m_movedTo.compare_exchange_strong(movedTo, -1);
    const qint64 shownUntil = m_shownUntil;
    const bool measured = !fromAMove && start >= 0 && length > 0 && shownUntil >= 0;
    // Half a frame of slack here and below: times are rounded to the stream's time base.
    // A frame from before the one shown that no move brought is not shown: the backend, taken
    // back to the picture, decodes from the keyframe before it, and without a move of ours after
    // a Play on a busy computer too, and the picture flashed back to those frames. Nor is one
    // from before where a move on its way goes: a file loaded again after an error may hand
    // over its first frame as the stream is taken to where it stood, or where the person asked.
    if (measured && start + length <= shownUntil - length / 2 &&
        (movedTo < 0 || start + length <= movedTo - length / 2))
        return true;
    // The start is whole once what was shown reaches its end, not once a frame from beyond it
    // comes: a backend far behind may hand over a frame from past the start next.
    const bool follows =
        !measured || !m_wholeStart || shownUntil >= kStartMicroseconds || start <= shownUntil + length / 2;
    if (follows) {
        m_shownUntil = length > 0 ? start + length : -1;
        m_skipsWhileHolding = 0;
        return false;
    }
    if (m_skipsWhileHolding++ % kSkipsBeforeAskingAgain == 0)
        QMetaObject::invokeMethod(this, [this, shownUntil] { holdClockAt(shownUntil); });
    return true;
}

void MediaPlayer::holdClockAt(qint64 microseconds)
{
    if (m_player->playbackState() == QMediaPlayer::StoppedState)
        return;
    const qint64 back = std::max<qint64>(0, m_player->position() * 1000 - microseconds);
    if (m_heldBack + back > kMostHeldBackMicroseconds) {
        m_wholeStart = false;
        return;
    }
    m_heldBack += back;
    // The frame the stream lands on follows on from the picture wherever its time lies: the
    // backend stamps the frames of a file that stores them out of order later than its clock,
    // so the clock taken back to the picture lands a frame or two past it, and a picture that
    // waited for the frame right after it took the clock back again and again, for good.
    m_movedTo = microseconds;
    // The backend takes whole milliseconds: cut short, the end of the picture's frame lies within
    // that frame, and the stream landed on the picture again instead of the frame after it.
    m_player->setPosition((microseconds + 999) / 1000);
}

VideoPicture MediaPlayer::currentFrame() const
{
    return m_picture;
}

void MediaPlayer::showFrame(const QVideoFrame &frame)
{
    // Turning a frame into a picture costs a copy of it: done only for a view that shows it.
    if (frame.isValid() && isSignalConnected(QMetaMethod::fromSignal(&Player::frameShown)))
        m_frames->take(frame);
}

QString MediaPlayer::errorText() const
{
    return m_restart.resumingAt() ? QString() : m_player->errorString();
}

void MediaPlayer::mediaStatusChanged()
{
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    if (status == QMediaPlayer::LoadedMedia) {
        m_loaded = true;
        applyDefaultRate();
        resumeAfterRestart();
    }
    if (status == QMediaPlayer::EndOfMedia) {
        m_playRequested = false;
        if (m_end.backendEnded())
            emit ended();
    }
}

void MediaPlayer::resumeAfterRestart()
{
    // QMediaPlayer drops a seek until it knows the media seekable, which it learns only after
    // it has said the media loaded.
    if (m_player->mediaStatus() != QMediaPlayer::LoadedMedia || !m_player->isSeekable())
        return;
    if (const std::optional<double> resumeAt = m_restart.loaded()) {
        // No move of the person's, whose frames are shown wherever they lie: the picture goes on
        // from the frame on show, and the clock may have stood a frame behind it.
        takeStreamTo(std::llround(*resumeAt * 1e6));
        if (m_playRequested)
            m_player->play();
    }
}

void MediaPlayer::restartAfterError()
{
    // A file that never loaded keeps its error: it is no stream that stopped.
    const double position = m_player->position() / 1000.0;
    if (!m_loaded || !m_restart.failedAt(position))
        return;
    qWarning("The stream stopped at %.2f s (%s): its file is loaded again to go on from there.", position,
             qPrintable(m_player->errorString()));
    // The same source again is no change to QMediaPlayer: it is let go of first.
    m_player->setSource(QUrl());
    m_player->setSource(m_source);
    m_restart.reloading();
}

} // namespace stashwick
