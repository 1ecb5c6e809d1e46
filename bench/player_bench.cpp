// The viewer's player beside a plain Qt 6 player (QMediaPlayer with a QVideoSink and a sound
// output, mapping every frame it is handed) on the same clips: 480p, 1080p and 2160p at 25 and
// 60 frames a second. Each side plays a clip once through in a process of its own, offscreen;
// ours draws its frames on a viewer-sized surface as the viewer does, the plain one keeps an
// empty window. Figures: frames shown a second, processor seconds a second of video, and how
// long a key pressed while the clip plays waits before the window's thread handles it (the
// median and the slowest of a run). `--load` plays them while busy loops keep every core busy;
// `--seconds N` picks the clips' length.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "tests/support/MediaFixtures.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

using Clock = std::chrono::steady_clock;

// A key press that knows when it was posted.
class StampedKey : public QKeyEvent {
public:
    StampedKey() : QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier) {}
    const Clock::time_point posted = Clock::now();
};

// Posts a key press to `target` every 100 ms from a thread of its own, as a user typing would
// whatever the window's thread is doing, and notes how long each waited to be handled there.
class KeyProbe : public QObject {
public:
    explicit KeyProbe(QWidget *target) : m_target(target)
    {
        target->installEventFilter(this);
        m_poster = std::thread([this] { post(); });
    }
    ~KeyProbe() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_poster.join();
    }

    // The median and the slowest wait, in milliseconds; none before the first key.
    std::pair<double, double> waits()
    {
        if (m_waits.empty())
            return {0, 0};
        std::sort(m_waits.begin(), m_waits.end());
        return {m_waits[m_waits.size() / 2], m_waits.back()};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (const auto *key = dynamic_cast<StampedKey *>(event)) {
            m_waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - key->posted).count());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void post()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; }))
            QCoreApplication::postEvent(m_target, new StampedKey);
    }

    QWidget *m_target;
    std::vector<double> m_waits;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_poster;
};

// What a child prints: frames shown, seconds played and the key waits.
void printRun(int frames, double played, KeyProbe &keys)
{
    const auto [median, slowest] = keys.waits();
    std::printf("%d %f %f %f\n", frames, played, median, slowest);
}

// Plays `file` once through, or until `guard` runs out, and prints the frames shown and the
// seconds of video played.
int playOurs(const QString &file, int guardMilliseconds)
{
    MediaPlayer player(file);
    VideoSurface surface(&player);
    surface.resize(960, 540);
    surface.show();
    KeyProbe keys(&surface);
    QObject::connect(&player, &Player::ended, qApp, &QCoreApplication::quit);
    QTimer::singleShot(guardMilliseconds, qApp, &QCoreApplication::quit);
    player.play();
    qApp->exec();
    printRun(surface.frameCount(), player.currentTime(), keys);
    return 0;
}

int playPlain(const QString &file, int guardMilliseconds)
{
    QMediaPlayer player;
    QVideoSink sink;
    QAudioOutput sound;
    QWidget window;
    window.resize(960, 540);
    window.show();
    KeyProbe keys(&window);
    player.setAudioOutput(&sound);
    player.setVideoSink(&sink);
    int frames = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&frames](const QVideoFrame &frame) {
        QVideoFrame mapped(frame);
        if (mapped.map(QVideoFrame::ReadOnly)) {
            mapped.unmap();
            ++frames;
        }
    });
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, [](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            QCoreApplication::quit();
    });
    QTimer::singleShot(guardMilliseconds, qApp, &QCoreApplication::quit);
    player.setSource(QUrl::fromLocalFile(file));
    player.play();
    qApp->exec();
    printRun(frames, player.position() / 1000.0, keys);
    return 0;
}

// Busy loops, one a core, while it lives.
class Load {
public:
    explicit Load(bool on)
    {
        for (int i = 0; on && i < QThread::idealThreadCount(); ++i) {
            m_loops.push_back(std::make_unique<QProcess>());
            m_loops.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
    }
    ~Load()
    {
        for (const auto &loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

struct Clip {
    const char *name;
    QSize size;
    int fps;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString file = QString::fromLocal8Bit(argv[3]);
        const int guard = std::atoi(argv[4]);
        return std::string(argv[2]) == "ours" ? playOurs(file, guard) : playPlain(file, guard);
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool loaded = arguments.contains("--load");
    const qsizetype secondsAt = arguments.indexOf("--seconds");
    const int seconds = secondsAt > 0 && secondsAt + 1 < arguments.size() ? arguments[secondsAt + 1].toInt() : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: player_bench [--load] [--seconds N]\n");
        return 2;
    }
    const Clip clips[] = {{"480p25", {854, 480}, 25},    {"480p60", {854, 480}, 60},    {"1080p25", {1920, 1080}, 25},
                          {"1080p60", {1920, 1080}, 60}, {"2160p25", {3840, 2160}, 25}, {"2160p60", {3840, 2160}, 60}};
    std::printf("%s, %d s clips, H.264 with AAC sound, keyframes 2 s apart\n",
                loaded ? "under load: one busy loop a core" : "at rest", seconds);

    const std::string self = thisProgram();
    const std::string guard = std::to_string(seconds * 1000 + 20000);
    const Report report(loaded ? "player, under load" : "player, at rest");
    for (const Clip &clip : clips) {
        const std::string file = test::MediaFixtures::movingVideo(clip.size, clip.fps, seconds).toStdString();
        const Load load(loaded);
        // Frames shown a second, processor seconds a second of video and the key waits.
        const auto play = [&](const char *side) {
            const ProcessResult result = runChecked({self, "--child", side, file, guard});
            int frames = 0;
            double played = 0;
            double keyMedian = 0;
            double keySlowest = 0;
            if (std::sscanf(result.output.c_str(), "%d %lf %lf %lf", &frames, &played, &keyMedian, &keySlowest) != 4 ||
                played <= 0)
                throw std::runtime_error(std::string(side) + " played nothing of " + clip.name);
            return std::vector<double>{frames / (result.milliseconds / 1000.0), result.cpuSeconds / played, keyMedian,
                                       keySlowest};
        };
        const auto summaries =
            runInterleaved(std::vector<MultiFigureContestant>{{"ours", [&] { return play("ours"); }},
                                                              {"plain", [&] { return play("plain"); }}},
                           InterleavedOptions{0, 3});
        const std::string peer = "plain QMediaPlayer + QVideoSink";
        report.row({std::string(clip.name) + ", frames shown a second", summaries[0][0], "fps", summaries[1][0], peer,
                    "as many"});
        report.row({std::string(clip.name) + ", CPU a second of video", summaries[0][1], "s/s", summaries[1][1], peer,
                    "<= 1.3x"});
        report.row({std::string(clip.name) + ", a key waits, median", summaries[0][2], "ms", summaries[1][2], peer,
                    "<= 50 ms"});
        report.row({std::string(clip.name) + ", a key waits, slowest", summaries[0][3], "ms", summaries[1][3], peer,
                    "<= 50 ms"});
    }
    return 0;
}
