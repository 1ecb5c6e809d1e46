// Times opening a library of 10,000 and of 100,000 items, and committing one item into it,
// each in a process of its own as the application pays for it at start and on a save,
// against the programs a user would reach for to do the same with the same file: python3's
// json module and jq. Each ratio is the median of the ratios of the rounds, ours and the
// peer's taken in the same round. Memory is each process's own peak resident size (its
// VmHWM, as the kernel kept it), also set against the library file's size. Before that,
// inside this process, it prints where an open's and a commit's time and memory go, phase
// by phase (memory there as growth inside this process, not a process's peak). Item counts may be given as arguments,
// after "--phases" for the phases alone. Last, it times opening a library whose first item holds a member of a newer
// version with very many keys or nested very deep ("--newer" for those alone), and opening libraries of captions in
// Japanese and of one caption that only the reference reader reads as it should ("--texts" for those alone).
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "core/AtomicFile.h"
#include "core/LibraryFileReader.h"
#include "core/LibraryStore.h"
#include "tests/support/TestItems.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <optional>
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
    SavedItem item = test::savedItem(
        {.source = source,
         .kind = index % 7 == 0 ? MediaKind::Audio : MediaKind::Video,
         .creator = "Maker " + QString::number(index % 500),
         .caption = "A caption of a typical length with a few #tags and a line break\nand a second line " + post,
         .duration = 15.25 + index % 60,
         .width = 1080,
         .height = 1920,
         .byteCount = 4000000 + index,
         .createdAt = TimePoint{780000000.0 + index}});
    item.likes = index * 3;
    item.views = index * 40;
    return item;
}

qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Lets the next VmHWM show the peak of what follows alone: memory freed before is handed
// back to the system and the high-water mark starts again from the current size.
qint64 startPeakFromHere()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKiB("VmRSS:");
}

void stageAndSave(LibraryStore &store, int index)
{
    const SavedItem item = benchItem(index);
    const QString staged = store.stagingDirectory() + "/" + uuidText(item.id) + ".download";
    QFile file(staged);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(64, 'm'));
    file.close();
    store.save(item, staged, QByteArray(16, 'j'), std::nullopt);
}

// The child's jobs: what the application does when it opens its library and when it
// commits a save.
int openLibrary(const QString &root)
{
    std::printf("%lld items\n", static_cast<long long>(LibraryStore(root, TimePoint::now).snapshot().items.size()));
    return 0;
}

// Fails unless the item was new: a link the library holds already is not written again,
// and timing that would time an open.
int commitOne(const QString &root, int index)
{
    LibraryStore store(root, TimePoint::now);
    // As the application commits: its window holds the snapshot it was handed, until the
    // commit hands it the next.
    LibrarySnapshot shown = store.snapshot();
    const qsizetype before = shown.items.size();
    stageAndSave(store, index);
    shown = store.snapshot();
    return shown.items.size() == before + 1 ? 0 : 1;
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

// Where an open's and a commit's time and memory go, measured inside this process.
// Returns the next index whose item the library does not hold.
int printPhases(const QString &root, int itemCount)
{
    const QString path = root + "/library.json";
    const double fileMB = double(QFile(path).size()) / 1e6;
    QTemporaryDir dir;
    volatile qsizetype sink = 0;
    const double qtParse = medianMilliseconds(
        [&] { sink = QJsonDocument::fromJson(readFileCapped(path, qint64(1) << 30)).object().size(); });

    // Open, phase by phase: the file read, the decode into a snapshot (finding the items in
    // the text, parsing and building them) and the store around it.
    const QByteArray bytes = readFileCapped(path, qint64(1) << 30);
    const double read = medianMilliseconds([&] { sink = readFileCapped(path, qint64(1) << 30).size(); });
    const double decode = medianMilliseconds([&] { sink = readLibraryFile(bytes).items.size(); });
    const double open = medianMilliseconds([&] { sink = LibraryStore(root, TimePoint::now).snapshot().items.size(); });

    const qint64 before = startPeakFromHere();
    std::optional<LibraryStore> store(std::in_place, root, TimePoint::now);
    const qint64 openPeak = statusKiB("VmHWM:") - before;
    const qint64 heldOpen = statusKiB("VmRSS:") - before;
    const double liveHeldOpen = double(mallinfo2().uordblks + mallinfo2().hblkhd) / 1048576.0;

    // Commit: the first after opening encodes every item once; later ones re-encode only
    // the new item and write the file.
    int next = itemCount;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    stageAndSave(*store, next++);
    const double firstCommit =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double commit = medianMilliseconds([&] { stageAndSave(*store, next++); });
    // As the application commits: its window holds the last snapshot it was handed.
    const double commitHeld = medianMilliseconds([&] {
        const LibrarySnapshot held = store->snapshot();
        stageAndSave(*store, next++);
    });
    const qint64 commitPeak = statusKiB("VmHWM:") - before;
    const qint64 heldAfterCommits = statusKiB("VmRSS:") - before;

    const LibrarySnapshot snapshot = store->snapshot();
    store.reset();
    const double encode = medianMilliseconds([&] { sink = snapshot.toJson().size(); });
    const QByteArray encoded = snapshot.toJson();
    const double write = medianMilliseconds([&] { writeFileAtomically(dir.filePath("x.json"), encoded); });

    const double perItem = 1000.0 / itemCount;
    std::printf("%7d items, %6.1f MB file\n", itemCount, fileMB);
    std::printf("  open %8.1f ms (%.1f us/item; x%.2f of QJsonDocument's read+parse %.1f ms)\n", open, open * perItem,
                open / qtParse, qtParse);
    std::printf("    read file %8.1f | decode %8.1f | store %8.1f ms\n", read, decode, open - read - decode);
    std::printf("  commit one %8.1f ms (%.1f us/item); the first after opening %8.1f ms; with a snapshot held "
                "%8.1f ms\n",
                commit, commit * perItem, firstCommit, commitHeld);
    std::printf("    encode whole %8.1f | atomic write %8.1f ms\n", encode, write);
    std::printf("  growth inside this process (the process's own peak is in the rows below): open peak %6.1f MB, "
                "held %6.1f MB (%6.1f MB allocated in all); with commits peak %6.1f MB, held %6.1f MB\n",
                openPeak / 1024.0, heldOpen / 1024.0, liveHeldOpen, commitPeak / 1024.0, heldAfterCommits / 1024.0);
    std::fflush(stdout);
    return next;
}

// Writes a library of `itemCount` items at `root`.
void makeLibrary(const QString &root, int itemCount)
{
    LibrarySnapshot library;
    for (int index = 0; index < itemCount; ++index)
        library.items.append(benchItem(index));
    {
        LibraryStore(root, TimePoint::now);
    }
    writeFileAtomically(root + "/library.json", library.toJson());
}

void benchmark(int itemCount, bool phasesOnly)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Stashwick");
    makeLibrary(root, itemCount);
    int next = printPhases(root, itemCount);
    if (phasesOnly)
        return;

    const QString file = root + "/library.json";
    const QString peerFile = dir.filePath("peer.json");
    QFile::copy(file, peerFile);
    const double fileMiB = mebibytes(QFile(file).size());

    const std::string self = thisProgram();
    const auto timeAndMemory = [](const std::vector<std::string> &argv) {
        const ProcessResult result = runWithOwnPeak(argv);
        return std::vector<double>{result.milliseconds, mebibytes(result.maxResidentBytes)};
    };
    const RoundSamples samples = runInterleavedRounds(std::vector<MultiFigureContestant>{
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
    enum { Open, Commit, Load, Jq, Rewrite };
    enum { Time, Memory };
    const auto figure = [&](const std::string &name, int ours, int peer, int measure, const char *unit,
                            const std::string &peerName) {
        return Figure{name,
                      summarize(samples[ours][measure]),
                      unit,
                      summarize(samples[peer][measure]),
                      peerName,
                      {},
                      pairedRatio(samples[ours][measure], samples[peer][measure])};
    };
    // The peak against the file the process read: what a library of this size asks of a machine.
    const auto ofTheFile = [&](const std::string &name, int ours) {
        std::vector<double> times;
        for (const double peak : samples[ours][Memory])
            times.push_back(peak / fileMiB);
        return Figure{name, summarize(times), "x the file", std::nullopt, {}, "1.5"};
    };
    const Report report("library");
    const std::string items = std::to_string(itemCount) + " items";
    report.row(figure("open " + items + ", process", Open, Load, Time, "ms", "python3 json.load"));
    report.row(figure("open " + items + ", process", Open, Jq, Time, "ms", "jq ."));
    report.row(figure("open " + items + ", peak RSS", Open, Load, Memory, "MiB", "python3 json.load"));
    report.row(ofTheFile("open " + items + ", peak RSS", Open));
    report.row(
        figure("commit one into " + items + ", process", Commit, Rewrite, Time, "ms", "python3 load+dump+fsync"));
    report.row(
        figure("commit one into " + items + ", peak RSS", Commit, Rewrite, Memory, "MiB", "python3 load+dump+fsync"));
    report.row(ofTheFile("commit one into " + items + ", peak RSS", Commit));
}

// A member of a newer version in the first item of a library of `itemCount` items: opening
// it must cost time in proportion to the member's size, and a member nested too deep must
// leave the library readable.
// Python's reader, the peer, gives up on a member nested deeper than its recursion limit.
enum class Peer { Python, None };

// Writes a library of `itemCount` items at `root` with its file's text changed by `edit`.
void makeEditedLibrary(const QString &root, int itemCount, const std::function<QByteArray(QByteArray)> &edit)
{
    makeLibrary(root, itemCount);
    const QString file = root + "/library.json";
    writeFileAtomically(file, edit(readFileCapped(file, qint64(1) << 30)));
}

void benchmarkNewerMember(int itemCount, const std::string &what, const QByteArray &member, Peer peer)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Stashwick");
    makeEditedLibrary(root, itemCount, [&](QByteArray text) {
        return text.insert(text.indexOf("\"items\":[{") + 10, "\"newer\":" + member + ',');
    });
    const QString file = root + "/library.json";

    const std::string self = thisProgram();
    const auto timeAndMemory = [](const std::vector<std::string> &argv) {
        const ProcessResult result = runChecked(argv);
        return std::vector<double>{result.milliseconds, mebibytes(result.peakBytes)};
    };
    std::vector<MultiFigureContestant> contestants{
        {"open", [&] {
             return timeAndMemory({self, "--child", "open", root.toStdString()});
         }}};
    if (peer == Peer::Python)
        contestants.push_back({"python3 load", [&] {
                                   return timeAndMemory({"python3", "-c", kPythonLoad, file.toStdString()});
                               }});
    // One sample each: a slow reader of such a file takes minutes.
    const auto summaries = runInterleaved(contestants, InterleavedOptions{0, 1});
    const std::string name = "open " + std::to_string(itemCount) + " items, " + what + ", process";
    if (peer == Peer::Python)
        Report("library").row({name, summaries[0][0], "ms", summaries[1][0], "python3 json.load"});
    else
        Report("library").row({name, summaries[0][0], "ms"});
}

// An object of `count` keys in no order, as another program may write them.
QByteArray manyKeys(int count)
{
    QByteArray object = "{";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            object += ',';
        object += "\"key" + QByteArray::number((qint64(i) * 7919) % count) + "\":" + QByteArray::number(i);
    }
    return object + '}';
}

void benchmarkNewerMembers()
{
    benchmarkNewerMember(10000, "a member of 150,000 keys", manyKeys(150000), Peer::Python);
    benchmarkNewerMember(10000, "a member of 1,000,000 keys", manyKeys(1000000), Peer::Python);
    benchmarkNewerMember(10000, "a member nested 100,000 deep", QByteArray(100000, '[') + QByteArray(100000, ']'),
                         Peer::None);
}

// A library whose texts the common case above does not show: the open's time and its own
// peak, also against the file.
void benchmarkTexts(int itemCount, const std::string &what, const std::function<QByteArray(QByteArray)> &edit)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("Stashwick");
    makeEditedLibrary(root, itemCount, edit);
    const double fileMiB = mebibytes(QFile(root + "/library.json").size());
    const std::string self = thisProgram();
    const auto summaries = runInterleaved(std::vector<MultiFigureContestant>{
        {"open", [&] {
             const ProcessResult result = runWithOwnPeak({self, "--child", "open", root.toStdString()});
             return std::vector<double>{result.milliseconds, mebibytes(result.maxResidentBytes) / fileMiB};
         }}});
    const std::string name = "open " + std::to_string(itemCount) + " items, " + what;
    const Report report("library");
    report.row({name + ", process", summaries[0][0], "ms"});
    report.row({name + ", peak RSS", summaries[0][1], "x the file", std::nullopt, {}, "1.5"});
}

void benchmarkTexts()
{
    // Text beyond ASCII: two to four bytes a character in the file, two or four in memory.
    benchmarkTexts(100000, "captions in Japanese", [](QByteArray text) {
        return text.replace("A caption of a typical length with a few #tags and a line break\\nand a second line",
                            "短い動画の説明文です。 #タグ と改行を含みます\\nそして二行目の文章がここに続きます");
    });
    // A caption that only the reference reader reads as it should: it must cost its item alone.
    benchmarkTexts(100000, "one caption starting with a byte order mark",
                   [](QByteArray text) { return text.insert(text.indexOf("\"caption\":\"") + 11, "\xEF\xBB\xBF"); });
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

    // "--newer" times only libraries holding members of a newer version, "--texts" only
    // those of other texts; "--phases" leaves out the processes and their peers.
    if (arguments.size() == 2 && arguments[1] == "--newer") {
        benchmarkNewerMembers();
        return 0;
    }
    if (arguments.size() == 2 && arguments[1] == "--texts") {
        benchmarkTexts();
        return 0;
    }
    const bool phasesOnly = arguments.size() > 1 && arguments[1] == "--phases";
    QList<int> counts;
    for (int argument = phasesOnly ? 2 : 1; argument < arguments.size(); ++argument)
        counts << arguments[argument].toInt();
    if (counts.isEmpty())
        counts = {10000, 100000};
    try {
        for (const int count : counts)
            benchmark(count, phasesOnly);
        if (!phasesOnly && arguments.size() == 1) {
            benchmarkNewerMembers();
            benchmarkTexts();
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "library_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
