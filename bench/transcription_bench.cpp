// The real-time factor of making subtitles on this computer: three minutes of read speech
// (Debian's pocketsphinx-testdata recordings with pauses, as an AAC sound) transcribed with
// PocketSphinx and the US-English model, on all cores and on two (taskset), with the peak
// memory of each run. Goal: under 0.5 on two cores.
#include "platform/PreferencesStore.h"
#include "tests/support/MediaFixtures.h"
#include "viewer/speech/Transcriber.h"
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace stashwick;

namespace {

constexpr double kGoalOnTwoCores = 0.5;
const QString kRecordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");
const char *const kRecordingNames[] = {"0870", "0880", "0890", "0920", "0930"};
constexpr int kRounds = 6;

// The five recordings with a second of silence after each, six times over.
QString threeMinutesOfSpeech()
{
    QStringList arguments;
    QString inputs;
    int count = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const char *name : kRecordingNames) {
            const QString recording = kRecordings + "sense_and_sensibility_01_austen_64kb-" + name + ".wav";
            arguments += QStringList{"-i", recording, "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono:d=1"};
            inputs += QString("[%1][%2]").arg(count).arg(count + 1);
            count += 2;
        }
    }
    const QString concat = inputs + QString("concat=n=%1:v=0:a=1[a]").arg(count);
    arguments += QStringList{"-filter_complex", concat, "-map", "[a]", "-c:a", "aac", "-ar", "44100", "-ac", "2"};
    return test::MediaFixtures::make("three-minutes-of-speech.m4a", arguments);
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// One transcription in this process; prints its real-time factor and returns it.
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
    std::printf("%.1f s of speech in %.1f s: real-time factor %.3f, %lld cues, peak memory %ld MB\n", duration, seconds,
                seconds / duration, static_cast<long long>(transcript.cues.size()), peakMegabytes());
    return 0;
}

// Runs this program again for one transcription, under `taskset` when cores are given.
void runChild(const QString &label, const QStringList &cores, const QString &sound)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString self = QCoreApplication::applicationFilePath();
    if (cores.isEmpty())
        child.start(self, {"--once", sound});
    else
        child.start("taskset", QStringList{"-c", cores.join(u','), self, "--once", sound});
    child.waitForFinished(-1);
    std::printf("%-12s %s", qPrintable(label), child.readAllStandardOutput().constData());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments[1] == "--once")
        return runOnce(arguments[2]);

    const QString sound = threeMinutesOfSpeech();
    runChild("all cores", {}, sound);
    runChild("two cores", {"2", "3"}, sound);
    std::printf("goal: real-time factor under %.1f on two cores\n", kGoalOnTwoCores);
    return 0;
}
