// The real player: QMediaPlayer with a sound output and a video sink, plus what the pages
// need beyond it (a default rate with its signal, a seek to the start with a callback).
#pragma once

#include "viewer/Player.h"

class QAudioOutput;
class QMediaPlayer;

namespace stashwick {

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
    QVideoSink *videoSink() const override { return m_sink; }
    bool hasSoundOutput() const override { return m_hasDevice; }

    // The backend's error text, empty while there is none.
    QString errorText() const;

private:
    void applyDefaultRate();
    void followSoundDevices();

    QMediaPlayer *m_player;
    QAudioOutput *m_audio = nullptr;
    bool m_hasDevice = false;
    QVideoSink *m_sink;
    double m_defaultRate = 1.0;
};

} // namespace stashwick
