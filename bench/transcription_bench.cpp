// How well and how fast subtitles are made on this computer, against Debian's own recogniser
// program (pocketsphinx_continuous, with its defaults and the same US-English model), both
// run as a user would, as processes of their own on two cores (taskset -c, the first two of
// the cores this benchmark was given: its own affinity, so a caller's taskset holds):
// - the word error rate on Debian's pocketsphinx-testdata recordings that come with
//   reference texts (read speech and card calls, 16 kHz), each recording transcribed on its
//   own, as a short clip would be;
// - the real-time factor, peak proportional share of memory and word error rate of three
//   minutes of read speech (those recordings with pauses, as an AAC sound for us as a saved
//   video's sound would be, and as the 16 kHz sound the peer reads), after a warm-up, with
//   interleaved samples. Goal: under 0.5 on two cores. `--rounds N` takes N half minutes of
//   speech instead.
// Word errors are the word-level edit distance after lower-casing and dropping punctuation.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "platform/PreferencesStore.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/WordErrors.h"
#include "viewer/speech/Transcriber.h"
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sched.h>
#include <stdexcept>

using namespace stashwick;
using namespace stashwick::bench;
using test::wordErrors;
using test::wordsOf;

namespace {

constexpr double kGoalOnTwoCores = 0.5;
const QString kTestData = QStringLiteral("/usr/share/pocketsphinx/test/data/");
const std::string kPeer = "pocketsphinx_continuous";
constexpr int kRounds = 6; // of about half a minute each

struct RecordingSet {
    const char *name;
    const char *folder;
    const char *references;
};
const RecordingSet kSets[] = {{"read speech", "librivox", "transcription"},
                              {"card calls", "cards", "cards.transcription"}};

struct Recording {
    QString path;
    QStringList said;
};

QList<Recording> recordingsOf(const RecordingSet &set)
{
    const QString folder = kTestData + set.folder + u'/';
    const QHash<QString, QString> references = test::referenceTranscripts(folder + set.references);
    QStringList names = references.keys();
    names.sort();
    QList<Recording> recordings;
    for (const QString &name : names)
        recordings += {folder + name + ".wav", wordsOf(references[name])};
    return recordings;
}

// The read-speech recordings with a second of silence after each, `rounds` times over, with
// the output arguments given (which pick the sound's format); and what was said in it.
Recording speech(int rounds, const QString &name, const QStringList &output)
{
    QStringList arguments;
    QString inputs;
    QStringList said;
    int count = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const Recording &recording : recordingsOf(kSets[0])) {
            arguments += QStringList{"-i", recording.path, "-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono:d=1"};
            inputs += QString("[%1][%2]").arg(count).arg(count + 1);
            count += 2;
            said += recording.said;
        }
    }
    const QString concat = inputs + QString("concat=n=%1:v=0:a=1[a]").arg(count);
    arguments += QStringList{"-filter_complex", concat, "-map", "[a]"} + output;
    return {test::MediaFixtures::make(QString("speech-%1-rounds.%2").arg(rounds).arg(name), arguments), said};
}

// The child: one transcription with the product's settings; prints its real-time factor,
// then the words heard on one line.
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
    std::printf("%.4f real-time factor: %.1f s of speech in %.1f s, %lld cues\n%s\n", seconds / duration, duration,
                seconds, static_cast<long long>(transcript.cues.size()), qPrintable(transcript.plainText()));
    return 0;
}

std::vector<std::string> ours(const QString &sound)
{
    return {thisProgram(), "--once", sound.toStdString()};
}

// The peer as a user runs it on a file, its log kept out of the way.
std::vector<std::string> peer(const QString &sound)
{
    return {kPeer, "-infile", sound.toStdString(), "-logfn", "/dev/null"};
}

// The first two of the cores this process may run on, as taskset lists them ("3,5"); one
// core when it was given only one.
std::string twoGivenCores()
{
    cpu_set_t given;
    CPU_ZERO(&given);
    if (::sched_getaffinity(0, sizeof given, &given) != 0)
        throw std::runtime_error("cannot read the cores this benchmark may use");
    std::string cores;
    int taken = 0;
    for (int core = 0; core < CPU_SETSIZE && taken < 2; ++core)
        if (CPU_ISSET(core, &given)) {
            cores += (taken++ ? "," : "") + std::to_string(core);
        }
    return cores;
}

std::vector<std::string> onTwoCores(std::vector<std::string> argv)
{
    static const std::string cores = twoGivenCores();
    argv.insert(argv.begin(), {"taskset", "-c", cores});
    return argv;
}

// What a run heard: our child prints it after its first line, the peer prints nothing else.
QStringList heardBy(const ProcessResult &result, bool isOurs)
{
    QString output = QString::fromStdString(result.output);
    if (isOurs)
        output = output.section(u'\n', 1);
    return wordsOf(output);
}

double percent(int errors, qsizetype words)
{
    return words > 0 ? 100.0 * errors / double(words) : 0;
}

// Word error rate of each side on a set's recordings, one process per recording. The result
// does not change from run to run, so one pass is the figure.
std::pair<double, double> wordErrorRates(const RecordingSet &set)
{
    int ourErrors = 0;
    int peerErrors = 0;
    qsizetype words = 0;
    for (const Recording &recording : recordingsOf(set)) {
        const QStringList heard = heardBy(runChecked(onTwoCores(ours(recording.path))), true);
        const QStringList peerHeard = heardBy(runChecked(onTwoCores(peer(recording.path))), false);
        std::printf("%s\n  said:  %s\n  ours:  %s\n  peer:  %s\n", qPrintable(QDir(recording.path).dirName()),
                    qPrintable(recording.said.join(u' ')), qPrintable(heard.join(u' ')),
                    qPrintable(peerHeard.join(u' ')));
        ourErrors += wordErrors(recording.said, heard);
        peerErrors += wordErrors(recording.said, peerHeard);
        words += recording.said.size();
    }
    return {percent(ourErrors, words), percent(peerErrors, words)};
}

Summary once(double value)
{
    return summarize({value});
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
    if (!programExists(kPeer)) {
        std::fprintf(stderr, "transcription_bench: %s is missing; run tools/install-deps.sh as root\n", kPeer.c_str());
        return 1;
    }

    try {
        const Report report("transcription");
        for (const RecordingSet &set : kSets) {
            const auto [ourRate, peerRate] = wordErrorRates(set);
            report.row({std::string("word error rate, ") + set.name + " recordings", once(ourRate), "%", once(peerRate),
                        kPeer});
        }

        const Recording sound = speech(rounds, "m4a", {"-c:a", "aac", "-ar", "44100", "-ac", "2"});
        const Recording peerSound = speech(rounds, "wav", {"-c:a", "pcm_s16le", "-ar", "16000", "-ac", "1"});
        const double duration = test::MediaFixtures::probe(sound.path).duration;
        std::string lastSeen;
        // Each run: its real-time factor from start to exit, its peak memory, its word error rate.
        const auto measure = [&](const std::vector<std::string> &argv, bool isOurs) {
            const ProcessResult result = runChecked(argv);
            if (isOurs)
                lastSeen = result.output.substr(0, result.output.find('\n'));
            const QStringList heard = heardBy(result, isOurs);
            return std::vector<double>{result.milliseconds / 1000 / duration, mebibytes(result.peakBytes),
                                       percent(wordErrors(sound.said, heard), sound.said.size())};
        };
        const auto summaries = runInterleaved(std::vector<MultiFigureContestant>{
            {"two cores", [&] { return measure(onTwoCores(ours(sound.path)), true); }},
            {"peer on two cores", [&] { return measure(onTwoCores(peer(peerSound.path)), false); }},
            {"all given cores", [&] { return measure(ours(sound.path), true); }},
        });
        std::printf("last run of ours: %s\n", lastSeen.c_str());
        char goal[32];
        std::snprintf(goal, sizeof goal, "< %.1f", kGoalOnTwoCores);
        const auto &two = summaries[0], &peerTwo = summaries[1], &all = summaries[2];
        report.row({"real-time factor, two cores", two[0], "x", peerTwo[0], kPeer, goal});
        report.row({"real-time factor, all given cores", all[0], "x"});
        report.row({"word error rate, read speech sound", two[2], "%", peerTwo[2], kPeer});
        report.row({"peak PSS, two cores", two[1], "MiB", peerTwo[1], kPeer});
        report.row({"peak PSS, all given cores", all[1], "MiB"});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "transcription_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
