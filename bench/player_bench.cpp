// The viewer's player beside a plain Qt 6 player (QMediaPlayer with a QVideoSink and a sound
// output, mapping every frame it is handed) on the same clips: 480p, 1080p and 2160p at 25 and
// 60 frames a second. Each side plays a clip once through in a process of its own, offscreen;
// ours draws its frames on a viewer-sized surface as the viewer does. Figures: frames shown a
// second, and processor seconds a second of video. `--load` plays them while busy loops keep
// every core busy; `--seconds N` picks the clips' length.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "tests/support/MediaFixtures.h"
#include "viewer/VideoSurface.h"
#include "viewer/media/MediaPlayer.h"

#include <QApplication>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdio>
#include <memory>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

// Plays `file` once through, or until `guard` runs out, and prints the frames shown and the
// seconds of video played.
int playOurs(const QString &file, int guardMilliseconds)
{
    MediaPlayer player(file);
    VideoSurface surface(&player);
    surface.resize(960, 540);
    surface.show();
    QObject::connect(&player, &Player::ended, qApp, &QCoreApplication::quit);
    QTimer::singleShot(guardMilliseconds, qApp, &QCoreApplication::quit);
    player.play();
    qApp->exec();
    std::printf("%d %f\n", surface.frameCount(), player.currentTime());
    return 0;
}

int playPlain(const QString &file, int guardMilliseconds)
{
    QMediaPlayer player;
    QVideoSink sink;
    QAudioOutput sound;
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
    std::printf("%d %f\n", frames, player.position() / 1000.0);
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
        // Frames shown a second and processor seconds a second of video.
        const auto play = [&](const char *side) {
            const ProcessResult result = runChecked({self, "--child", side, file, guard});
            int frames = 0;
            double played = 0;
            if (std::sscanf(result.output.c_str(), "%d %lf", &frames, &played) != 2 || played <= 0)
                throw std::runtime_error(std::string(side) + " played nothing of " + clip.name);
            return std::vector<double>{frames / (result.milliseconds / 1000.0), result.cpuSeconds / played};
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
    }
    return 0;
}
