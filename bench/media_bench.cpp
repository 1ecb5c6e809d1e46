// Times the sound extraction and the poster frame of a ten-minute 1080p video with our
// FFmpeg-library code, and the ffmpeg program doing the same jobs on the same file. Both
// sides run as processes of their own (ours is this program again, with --child), so both
// pay for starting up and neither runs in the other's warm caches; memory is each process's
// peak proportional share. `--seconds N` picks another length of video.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "pipeline/AudioExtraction.h"
#include "pipeline/MediaChecks.h"
#include "tests/support/MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

// The child's jobs, as the save pipeline runs them.
int extractSound(const QString &video, const QString &folder)
{
    std::printf("%s\n", qPrintable(SavePipeline::extractAudio(video, folder, CancellationToken())));
    return 0;
}

int writePoster(const QString &video, const QString &output)
{
    const std::optional<QByteArray> poster = SavePipeline::posterFrame(video, CancellationToken());
    QFile file(output);
    return poster && file.open(QIODevice::WriteOnly) && file.write(*poster) == poster->size() ? 0 : 1;
}

std::vector<std::string> ffmpeg(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

struct Job {
    std::string name;
    std::vector<std::string> ours;
    std::vector<std::string> program;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 5 && arguments[1] == "--child" && arguments[2] == "extract-audio")
        return extractSound(arguments[3], arguments[4]);
    if (arguments.size() == 5 && arguments[1] == "--child" && arguments[2] == "poster")
        return writePoster(arguments[3], arguments[4]);
    const int seconds = arguments.size() == 3 && arguments[1] == "--seconds" ? arguments[2].toInt() : 600;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: media_bench [--seconds N]\n");
        return 2;
    }

    QElapsedTimer making;
    making.start();
    const QString film = test::MediaFixtures::longVideo(seconds);
    // The same film with an MP3 sound, so that the sound must be encoded rather than copied.
    const QString mp3Film = test::MediaFixtures::make("bench-1080p-" + QString::number(seconds) + "s-mp3.mkv",
                                                      {"-i", film, "-c:v", "copy", "-c:a", "libmp3lame"});
    std::printf("fixtures ready in %.1f s: %d s of 1080p H.264, 48 kHz mono sound\n", making.elapsed() / 1000.0,
                seconds);

    QTemporaryDir out;
    const std::string self = thisProgram(), folder = out.path().toStdString();
    const std::string copy = out.filePath("copy.m4a").toStdString(), poster = out.filePath("poster.jpg").toStdString();
    const std::vector<Job> jobs = {
        {"sound, AAC copied to .m4a",
         {self, "--child", "extract-audio", film.toStdString(), folder},
         ffmpeg({"-i", film.toStdString(), "-vn", "-c:a", "copy", copy})},
        {"sound, MP3 encoded to AAC .m4a",
         {self, "--child", "extract-audio", mp3Film.toStdString(), folder},
         ffmpeg({"-i", mp3Film.toStdString(), "-vn", "-c:a", "aac", "-b:a", "64k", copy})},
        {"poster frame, 600 px JPEG",
         {self, "--child", "poster", film.toStdString(), poster},
         ffmpeg({"-i", film.toStdString(), "-frames:v", "1", "-vf", "scale=600:-2", "-q:v", "3", poster})},
    };
    // Each run starts from an empty folder, so that no run finds what another left.
    const auto timeAndMemory = [&out](const std::vector<std::string> &argv) {
        const ProcessResult result = runChecked(argv);
        for (const QString &name : QDir(out.path()).entryList(QDir::Files))
            QFile::remove(out.filePath(name));
        return std::vector<double>{result.milliseconds, mebibytes(result.peakBytes)};
    };

    const Report report("media");
    int failures = 0;
    for (const Job &job : jobs) {
        try {
            const auto summaries = runInterleaved(std::vector<MultiFigureContestant>{
                {"ours", [&] { return timeAndMemory(job.ours); }},
                {"ffmpeg", [&] { return timeAndMemory(job.program); }},
            });
            report.row({job.name + ", process", summaries[0][0], "ms", summaries[1][0], "ffmpeg program"});
            report.row({job.name + ", peak PSS", summaries[0][1], "MiB", summaries[1][1], "ffmpeg program"});
        } catch (const std::exception &error) {
            std::fprintf(stderr, "media_bench: %s: %s\n", job.name.c_str(), error.what());
            ++failures;
        }
    }
    // Large at full length: not worth keeping in the shared temporary folder between runs.
    QFile::remove(film);
    QFile::remove(mp3Film);
    return failures ? 1 : 0;
}
