// The real-time factor of making subtitles on this computer: three minutes of read speech
// (Debian's pocketsphinx-testdata recordings with pauses, as an AAC sound) transcribed with
// PocketSphinx and the US-English model, on all cores and on two (taskset), each run a
// process of its own (this program again, with --once), with its peak proportional share of
// memory. Goal: under 0.5 on two cores. `--rounds N` takes N half minutes of speech instead.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "platform/PreferencesStore.h"
#include "tests/support/MediaFixtures.h"
#include "viewer/speech/Transcriber.h"
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

constexpr double kGoalOnTwoCores = 0.5;
const QString kRecordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
const char *const kRecordingNames[] = {"0870", "0880", "0890", "0920", "0930"};
constexpr int kRounds = 6; // of about half a minute each

// The five recordings with a second of silence after each, `rounds` times over.
QString speech(int rounds)
{
    QStringList arguments;
    QString inputs;
    int count = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const char *name : kRecordingNames) {
            const QString recording = kRecordings + "sense_and_sensibility_01_austen_64kb-" + name + ".wav";
            arguments += QStringList{"-i", recording, "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono:d=1"};
            inputs += QString("[%1][%2]").arg(count).arg(count + 1);
            count += 2;
        }
    }
    const QString concat = inputs + QString("concat=n=%1:v=0:a=1[a]").arg(count);
    arguments += QStringList{"-filter_complex", concat, "-map", "[a]", "-c:a", "aac", "-ar", "44100", "-ac", "2"};
    return test::MediaFixtures::make(QString("speech-%1-rounds.m4a").arg(rounds), arguments);
}

// The child: one transcription; prints its real-time factor first.
int runOnce(const QString &sound)
{
    const double duration = test::MediaFixtures::probe(sound).duration;
    QTemporaryDir dir;
    PreferencesStore preferences(dir.filePath("preferences.json"));
    PocketSphinxEngine engine(preferences);
    QElapsedTimer timer;
    timer.start();
    const Transcript transcript = Transcriber::transcribe(engine, sound, "en-US", duration, [](double) {}, {});
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%.4f real-time factor: %.1f s of speech in %.1f s, %lld cues\n", seconds / duration, duration, seconds,
                static_cast<long long>(transcript.cues.size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == "--once")
        return runOnce(arguments[2]);
    const int rounds = arguments.size() == 3 && arguments[1] == "--rounds" ? arguments[2].toInt() : kRounds;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: transcription_bench [--rounds N]\n");
        return 2;
    }

    const std::string sound = speech(rounds).toStdString(), self = thisProgram();
    std::string lastSeen;
    const auto transcribe = [&](const std::vector<std::string> &argv) {
        const ProcessResult result = runChecked(argv);
        lastSeen = result.output;
        return std::vector<double>{std::stod(result.output), mebibytes(result.peakBytes)};
    };
    try {
        const auto summaries = runInterleaved(std::vector<MultiFigureContestant>{
            {"all cores",
             [&] {
                 return transcribe({self, "--once", sound});
             }},
            {"two cores",
             [&] {
                 return transcribe({"taskset", "-c", "2,3", self, "--once", sound});
             }},
        });
        std::printf("last run: %s", lastSeen.c_str());
        const Report report("transcription");
        char goal[32];
        std::snprintf(goal, sizeof goal, "< %.1f", kGoalOnTwoCores);
        report.row({"real-time factor, all cores", summaries[0][0], "x"});
        report.row({"real-time factor, two cores", summaries[1][0], "x", std::nullopt, "", goal});
        report.row({"peak PSS, all cores", summaries[0][1], "MiB"});
        report.row({"peak PSS, two cores", summaries[1][1], "MiB"});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "transcription_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
