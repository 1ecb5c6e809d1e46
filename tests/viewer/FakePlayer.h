// A player whose clock, length and end a test sets by hand, recording what the pages ask.
#pragma once

#include "viewer/Player.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <vector>

namespace stashwick::test {

class FakePlayer : public Player {
public:
    explicit FakePlayer(QString path) : path(std::move(path)) {}

    void play() override
    {
        ++plays;
        playing = true;
        emit rateChanged();
    }
    void pause() override
    {
        ++pauses;
        playing = false;
        emit rateChanged();
    }
    double rate() const override { return playing ? m_defaultRate : 0.0; }
    double defaultRate() const override { return m_defaultRate; }
    void setDefaultRate(double rate) override
    {
        if (rate == m_defaultRate)
            return;
        m_defaultRate = rate;
        emit defaultRateChanged(rate);
    }
    double currentTime() const override { return time; }
    std::optional<double> duration() const override { return length; }
    bool hasPicture() const override { return withPicture; }
    VideoPicture currentFrame() const override { return frame; }
    void showFramesWithin(QSize box) override { framesWithin = box; }
    bool hasSoundOutput() const override { return soundOutput; }
    void seek(double seconds) override
    {
        seeks.push_back(seconds);
        time = seconds;
        emit timeChanged();
    }
    void seekToStart(std::function<void()> done) override
    {
        seek(0);
        if (done)
            pendingSeekDone = std::move(done);
    }

    // The item plays to its end: the clock stands at the end and playback stops.
    void finish()
    {
        time = length.value_or(time);
        playing = false;
        emit ended();
    }
    // The player moves on to a frame, as a playing one does.
    void showFrame(const VideoPicture &next)
    {
        frame = next;
        emit frameShown(frame);
    }
    // The seek to the start reports that it is there.
    // A sound device comes or goes.
    void setSoundOutput(bool present)
    {
        soundOutput = present;
        emit soundOutputChanged();
    }
    void completeSeek()
    {
        if (auto done = std::exchange(pendingSeekDone, {}))
            done();
    }

    QString path;
    bool playing = false;
    int plays = 0;
    int pauses = 0;
    double time = std::numeric_limits<double>::quiet_NaN();
    std::optional<double> length = 10.0;
    std::vector<double> seeks;
    std::function<void()> pendingSeekDone;
    bool soundOutput = true;
    VideoPicture frame;
    // The box the frames were last asked to fit inside.
    QSize framesWithin;
    bool withPicture = true;

private:
    double m_defaultRate = 1.0;
};

// Makes fake players and keeps track of them, newest last; a player the page dropped is null.
class FakePlayers {
public:
    PlayerFactory factory()
    {
        return [this](const QString &path) {
            auto player = std::make_unique<FakePlayer>(path);
            player->soundOutput = soundOutput;
            made.push_back(player.get());
            QObject::connect(player.get(), &QObject::destroyed, [this, raw = player.get()] {
                for (FakePlayer *&entry : made) {
                    if (entry == raw)
                        entry = nullptr;
                }
            });
            return player;
        };
    }
    FakePlayer *last() const { return made.empty() ? nullptr : made.back(); }
    FakePlayer *forPath(const QString &suffix) const
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            if (*it && (*it)->path.endsWith(suffix))
                return *it;
        }
        return nullptr;
    }

    std::vector<FakePlayer *> made;
    // Whether the players made find a sound device.
    bool soundOutput = true;
};

} // namespace stashwick::test
