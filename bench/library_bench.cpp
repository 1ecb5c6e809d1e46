// Times opening a library of 10,000 and of 100,000 items, and committing one item into it,
// each in a process of its own as the application pays for it at start and on a save,
// against the programs a user would reach for to do the same with the same file: python3's
// json module and jq. Memory is the peak proportional share of each process. Item counts
// may be given as arguments.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "core/AtomicFile.h"
#include "core/LibraryStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

constexpr int kRuns = 5;

// Reads the file as a whole with the JSON module, as a script would.
const char *const kPythonLoad = "import json, sys; json.load(open(sys.argv[1]))";
// Reads, adds one item and writes the file back safely (a new file, synced, renamed over).
const char *const kPythonCommit = "import json, os, sys\n"
                                  "path = sys.argv[1]\n"
                                  "library = json.load(open(path))\n"
                                  "library['items'].append(dict(library['items'][0]))\n"
                                  "with open(path + '.new', 'w') as out:\n"
                                  "    json.dump(library, out, separators=(',', ':'))\n"
                                  "    out.flush()\n"
                                  "    os.fsync(out.fileno())\n"
                                  "os.replace(path + '.new', path)\n";

SavedItem benchItem(int index)
{
    const QString post = QString::number(7300000000000000000LL + index);
    const QString maker = "@maker" + QString::number(index % 500);
    const SourceLink source =
        SourceLink::fromJson(JsonReader(QJsonObject{{"url", "https://www.example.com/" + maker + "/video/" + post},
                                                    {"identity", "video:" + post},
                                                    {"creatorHint", maker}}));
    SavedItem item(QUuid::createUuid(), source, index % 7 == 0 ? MediaKind::Audio : MediaKind::Video,
                   "Maker " + QString::number(index % 500),
                   "A caption of a typical length with a few #tags and a line break\nand a second line " + post,
                   15.25 + index % 60, 1080, 1920, 4000000 + index, {}, TimePoint{780000000.0 + index});
    item.likes = index * 3;
    item.views = index * 40;
    return item;
}

// The child's jobs: what the application does when it opens its library and when it
// commits a save.
int openLibrary(const QString &root)
{
    std::printf("%lld items\n", static_cast<long long>(LibraryStore(root, TimePoint::now).snapshot().items.size()));
    return 0;
}

int commitOne(const QString &root, int index)
{
    LibraryStore store(root, TimePoint::now);
    const SavedItem item = benchItem(index);
    const QString staged = store.stagingDirectory() + "/" + uuidText(item.id) + ".download";
    QFile file(staged);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(64, 'm')) != 64)
        return 1;
    file.close();
    store.save(item, staged, QByteArray(16, 'j'), std::nullopt);
    return 0;
}

// The median of kRuns timings of `action` in this process, in milliseconds.
template <typename Action> double medianMilliseconds(Action action)
{
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        action();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Where an open's time goes, measured inside this process.
void printPhases(const QString &file, const LibrarySnapshot &library)
{
    volatile qsizetype sink = 0;
    const double parse = medianMilliseconds(
        [&] { sink = QJsonDocument::fromJson(readFileCapped(file, qint64(1) << 30)).object().size(); });
    const QByteArray bytes = library.toJson();
    const double decode = medianMilliseconds([&] { sink = LibrarySnapshot::fromFileContents(bytes).items.size(); });
    const double encode = medianMilliseconds([&] { sink = library.toJson().size(); });
    const double write = medianMilliseconds([&] { writeFileAtomically(file + ".phase", bytes); });
    QFile::remove(file + ".phase");
    std::printf("  in this process, median of %d: read and parse with QJsonDocument %.1f ms, decode the library "
                "%.1f ms, encode it %.1f ms, write it atomically %.1f ms\n",
                kRuns, parse, decode, encode, write);
}

void benchmark(int itemCount)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Stashwick");
    LibrarySnapshot library;
    for (int index = 0; index < itemCount; ++index)
        library.items.append(benchItem(index));
    {
        LibraryStore(root, TimePoint::now);
    }
    const QString file = root + "/library.json";
    writeFileAtomically(file, library.toJson());
    const QString peerFile = dir.filePath("peer.json");
    QFile::copy(file, peerFile);
    std::printf("%d items, %.1f MB file\n", itemCount, double(QFile(file).size()) / 1e6);
    printPhases(file, library);

    const std::string self = thisProgram();
    const auto timeAndMemory = [](const std::vector<std::string> &argv) {
        const ProcessResult result = runChecked(argv);
        return std::vector<double>{result.milliseconds, mebibytes(result.peakBytes)};
    };
    int next = itemCount;
    const auto summaries = runInterleaved(std::vector<MultiFigureContestant>{
        {"open",
         [&] {
             return timeAndMemory({self, "--child", "open", root.toStdString()});
         }},
        {"commit",
         [&] {
             return timeAndMemory({self, "--child", "commit", root.toStdString(), std::to_string(next++)});
         }},
        {"python3 load",
         [&] {
             return timeAndMemory({"python3", "-c", kPythonLoad, file.toStdString()});
         }},
        {"jq",
         [&] {
             return timeAndMemory({"sh", "-c", "exec jq . \"$1\" >/dev/null", "sh", file.toStdString()});
         }},
        {"python3 commit",
         [&] {
             return timeAndMemory({"python3", "-c", kPythonCommit, peerFile.toStdString()});
         }},
    });
    const auto &open = summaries[0], &commit = summaries[1], &load = summaries[2], &jq = summaries[3],
               &rewrite = summaries[4];
    const Report report("library");
    const std::string items = std::to_string(itemCount) + " items";
    report.row({"open " + items + ", process", open[0], "ms", load[0], "python3 json.load"});
    report.row({"open " + items + ", process", open[0], "ms", jq[0], "jq ."});
    report.row({"open " + items + ", peak PSS", open[1], "MiB", load[1], "python3 json.load"});
    report.row({"commit one into " + items + ", process", commit[0], "ms", rewrite[0], "python3 load+dump+fsync"});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == "--child" && arguments[2] == "open")
        return openLibrary(arguments[3]);
    if (arguments.size() == 5 && arguments[1] == "--child" && arguments[2] == "commit")
        return commitOne(arguments[3], arguments[4].toInt());

    QList<int> counts;
    for (int argument = 1; argument < arguments.size(); ++argument)
        counts << arguments[argument].toInt();
    if (counts.isEmpty())
        counts = {10000, 100000};
    try {
        for (const int count : counts)
            benchmark(count);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "library_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
