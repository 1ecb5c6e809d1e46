// Times the sound extraction and the poster frame of a ten-minute 1080p video with our
// FFmpeg-library code, and the ffmpeg program doing the same jobs on the same file.
#include "pipeline/AudioExtraction.h"
#include "pipeline/MediaChecks.h"
#include "pipeline/PosterTask.h"
#include "pipeline/TransferRelay.h"
#include "tests/support/MediaFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace stashwick;

namespace {

constexpr int kRuns = 3;

// The best of a few runs, in milliseconds.
double bestOf(const std::function<void()> &job)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        job();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + process.readAllStandardError().toStdString());
}

void compare(const char *job, double ours, double program)
{
    std::printf("%-34s ours %9.1f ms   ffmpeg program %9.1f ms   ours/program %.2f\n", job, ours, program,
                ours / program);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QElapsedTimer making;
    making.start();
    const QString video = test::MediaFixtures::longVideo(600);
    // The same film with an MP3 sound, so that the sound must be encoded rather than copied.
    const QString mp3Video = test::MediaFixtures::make("long-1080p-mp3.mkv",
                                                       {"-i", video, "-c:v", "copy", "-c:a", "libmp3lame"});
    std::printf("fixtures ready in %.1f s: 10-minute 1080p H.264, 48 kHz mono sound\n", making.elapsed() / 1000.0);

    QTemporaryDir out;
    const CancellationToken token;

    const double oursCopy = bestOf([&] { SavePipeline::removeQuietly(SavePipeline::extractAudio(video, out.path(), token)); });
    const double programCopy =
        bestOf([&] { ffmpeg({"-i", video, "-vn", "-c:a", "copy", out.filePath("copy.m4a")}); });
    compare("sound, AAC copied to .m4a", oursCopy, programCopy);

    const double oursEncode =
        bestOf([&] { SavePipeline::removeQuietly(SavePipeline::extractAudio(mp3Video, out.path(), token)); });
    const double programEncode = bestOf([&] {
        ffmpeg({"-i", mp3Video, "-vn", "-c:a", "aac", "-b:a", "64k", out.filePath("encoded.m4a")});
    });
    compare("sound, MP3 encoded to AAC .m4a", oursEncode, programEncode);

    const double oursPoster = bestOf([&] {
        if (!SavePipeline::posterFrame(video, token))
            throw std::runtime_error("no poster");
    });
    const double programPoster = bestOf([&] {
        ffmpeg({"-i", video, "-frames:v", "1", "-vf", "scale=600:-2", "-q:v", "3", out.filePath("poster.jpg")});
    });
    compare("poster frame, 600 px JPEG", oursPoster, programPoster);

    compare("sound copy and poster together", oursCopy + oursPoster, programCopy + programPoster);
    // Over two gigabytes: not worth keeping in the shared temporary folder between runs.
    SavePipeline::removeQuietly(video, mp3Video);
    return 0;
}
