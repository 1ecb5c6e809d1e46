// One full save of a 100 MB video from a loopback HTTPS server, from the link to the item in
// the library, through the application model and the live pipeline (as the application
// saves); against the curl program fetching the same page and the same video to files, as a
// user would. Each side is a new process from start to exit (ours is this program again,
// with --child), writing into the current folder, which should be on a disk: both warm up
// and then take turns, and each run counts its wall time and the processor time of its
// whole process tree. A save ends with its files on the disk and curl's stay in the page
// cache, so curl is also compared with its files flushed after it (fdatasync, timed by this
// program). One more save, not counted, prints where its time goes; then the least processor
// time a save from a new process can take, from processes of ours that only start, load
// FFmpeg's libraries and make the video's facts and poster, against curl's own start.
//
// `save_bench --running [SAVES] [MIB] [--keep]` instead hands SAVES links (20 by default) one
// after another to one program that keeps running, put together as main() does, each a save
// of a video of about MIB MiB (1,024 by default) followed by curl fetching the same page and
// video and flushing them. Each round prints the save's stages in wall and processor time,
// what the rest of the machine did during its transfer, and the save's time against curl's.
// Each file is removed once measured, so the next transfer may write into the memory it
// freed; with --keep every file stays to the end, as a library keeps its saves, and every
// transfer takes memory the machine has not used lately (SAVES x 2 x MIB MiB of disk).
#include "bench/support/AppFolder.h"
#include "bench/support/EventWaits.h"
#include "bench/support/FileFlush.h"
#include "bench/support/MachineLoad.h"
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "bench/support/RunningProgram.h"
#include "model/AppModel.h"
#include "model/SaveFolder.h"
#include "net/HttpTestRouting.h"
#include "net/LinkVideoError.h"
#include "pipeline/DownloadServices.h"
#include "pipeline/FFmpeg.h"
#include "pipeline/Inspection.h"
#include "pipeline/LinkPreviews.h"
#include "pipeline/LiveOperations.h"
#include "pipeline/MediaChecks.h"
#include "pipeline/StageFiles.h"
#include "platform/PreferencesStore.h"
#include "shell/Application.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestCertificateAuthority.h"
#include "web/ShortFormSoundLink.h"

#include <httplib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <tuple>
#include <vector>

namespace {

using namespace stashwick;

const QString kPage = QStringLiteral("https://www.example.org/watch/big");
const QString kVideo = QStringLiteral("https://media.example.org/clips/big.mp4");

// 49 seconds of lossless 720p picture with a sound: just over 100 MB.
QString hundredMegabyteVideo()
{
    return test::MediaFixtures::make(
        QStringLiteral("save-bench-100mb.mp4"),
        {QStringLiteral("-f"),       QStringLiteral("lavfi"),
         QStringLiteral("-i"),       QStringLiteral("testsrc2=size=1280x720:rate=30"),
         QStringLiteral("-f"),       QStringLiteral("lavfi"),
         QStringLiteral("-i"),       QStringLiteral("sine=frequency=440:sample_rate=44100"),
         QStringLiteral("-t"),       QStringLiteral("49"),
         QStringLiteral("-c:v"),     QStringLiteral("libx264"),
         QStringLiteral("-preset"),  QStringLiteral("ultrafast"),
         QStringLiteral("-qp"),      QStringLiteral("0"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
         QStringLiteral("-c:a"),     QStringLiteral("aac")});
}

// The file's bytes, read straight into the string: a video of a gigabyte is held once.
std::shared_ptr<const std::string> readAll(const QString &path)
{
    std::ifstream file(QFile::encodeName(path).toStdString(), std::ios::binary);
    auto bytes = std::make_shared<std::string>(std::size_t(QFileInfo(path).size()), '\0');
    if (!file.read(bytes->data(), std::streamsize(bytes->size())))
        throw std::runtime_error("cannot read " + path.toStdString());
    return bytes;
}

// Processor seconds this process has used so far, on all its threads.
double processorSecondsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds the calling thread has used so far.
double threadProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Moments of one save, marked by the operations on whichever thread runs them, each with the
// processor time the process had used by then; and figures the operations counted.
class Moments {
public:
    void mark(const std::string &name, std::chrono::steady_clock::time_point moment = std::chrono::steady_clock::now())
    {
        const double processor = processorSecondsSoFar();
        std::lock_guard guard(m_lock);
        m_marks[name] = {moment, processor};
    }

    void note(const std::string &name, double value)
    {
        std::lock_guard guard(m_lock);
        m_figures[name] = value;
    }

    // A noted figure; negative when it was not noted.
    double figure(const std::string &name) const
    {
        std::lock_guard guard(m_lock);
        return m_figures.count(name) ? m_figures.at(name) : -1;
    }

    // Seconds from one moment to another; negative when either was not marked.
    double between(const std::string &from, const std::string &to) const
    {
        std::lock_guard guard(m_lock);
        if (!m_marks.count(from) || !m_marks.count(to))
            return -1;
        return std::chrono::duration<double>(m_marks.at(to).at - m_marks.at(from).at).count();
    }

    // A moment in seconds of the monotonic clock, as `perf record -k CLOCK_MONOTONIC` stamps
    // its samples; negative when it was not marked.
    double onMonotonicClock(const std::string &name) const
    {
        std::lock_guard guard(m_lock);
        if (!m_marks.count(name))
            return -1;
        return std::chrono::duration<double>(m_marks.at(name).at.time_since_epoch()).count();
    }

    // The process's processor seconds from one moment to another; negative as above.
    double processorBetween(const std::string &from, const std::string &to) const
    {
        std::lock_guard guard(m_lock);
        if (!m_marks.count(from) || !m_marks.count(to))
            return -1;
        return m_marks.at(to).processor - m_marks.at(from).processor;
    }

    // Every moment in the order they came, as seconds after `origin`.
    std::vector<std::pair<std::string, double>> timeline(const std::string &origin) const
    {
        std::vector<std::pair<std::string, double>> moments;
        for (const auto &mark : copy())
            moments.emplace_back(mark.first, between(origin, mark.first));
        std::sort(moments.begin(), moments.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        return moments;
    }

    // Forgets every moment and figure, for the next save.
    void clear()
    {
        std::lock_guard guard(m_lock);
        m_marks.clear();
        m_figures.clear();
    }

private:
    struct Moment {
        std::chrono::steady_clock::time_point at;
        double processor = 0;
    };

    std::map<std::string, Moment> copy() const
    {
        std::lock_guard guard(m_lock);
        return m_marks;
    }

    mutable std::mutex m_lock;
    std::map<std::string, Moment> m_marks;
    std::map<std::string, double> m_figures;
};

// Marks `name` + " start" and `name` + " end" around `work`, however it ends.
template <typename Work> auto marked(Moments &moments, const std::string &name, Work &&work)
{
    moments.mark(name + " start");
    struct End {
        Moments &moments;
        std::string name;
        ~End() { moments.mark(name + " end"); }
    } end{moments, name};
    return work();
}

// The live operations as the application builds them, with no resolver service and no web
// view (the page is an open-graph page that neither is asked about); the resolution, the
// download and its transfer mark their moments.
SavePipeline::Operations liveSave(Moments &moments)
{
    const SavePipeline::Operations::Inspect inspect = SavePipeline::liveInspect(
        std::nullopt, [](double) -> std::unique_ptr<WebPageFetching> { throw LinkVideoError::unsupportedLink(); },
        [](const ShortFormSoundLink &link, const CancellationToken &) -> ResolvedLinkAudio {
            throw LinkVideoError::soundPage(link.url());
        });
    SavePipeline::DownloadServices services = SavePipeline::liveDownloadServices(
        inspect, SavePipeline::liveServer(std::nullopt), SavePipeline::downloadCover);
    services.fetch = [&moments, fetch = services.fetch](
                         const ResolvedLinkVideo &video, const QString &destination, std::int64_t maxBytes,
                         const SavePipeline::TransferCallback &received, const CancellationToken &token) {
        // The byte counts come on this thread, one per chunk the downloader was handed.
        int chunks = 0;
        const double threadBefore = threadProcessorSeconds();
        marked(moments, "transfer", [&] {
            fetch(
                video, destination, maxBytes,
                [&](std::int64_t bytes, std::optional<std::int64_t> expected) {
                    if (chunks++ == 0)
                        moments.mark("first byte");
                    received(bytes, expected);
                },
                token);
        });
        moments.note("chunks", chunks);
        moments.note("downloading thread processor", threadProcessorSeconds() - threadBefore);
        // Flushed here, on its own, to time it; the flush the download makes then finds
        // nothing left to write.
        marked(moments, "fsync", [&] { SavePipeline::flushDownload(destination); });
    };
    SavePipeline::Operations operations = SavePipeline::liveOperations(inspect, std::move(services));
    operations.inspect = [&moments, inspect](const SourceLink &link, const CancellationToken &token) {
        return marked(moments, "resolve", [&] { return inspect(link, token); });
    };
    operations.download = [&moments, download = operations.download](
                              const SavePipeline::Prepared &prepared, SavePipeline::Format format,
                              const QString &folder, const SavePipeline::ProgressCallback &progress,
                              const SavePipeline::TransferCallback &transfer, const CancellationToken &token) {
        return marked(moments, "download",
                      [&] { return download(prepared, format, folder, progress, transfer, token); });
    };
    return operations;
}

// Seconds that `work` takes.
template <typename Work> double secondsOf(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// How the child started: the processor time it had used by main, when main began, and, for
// the run that prints its phases, when the parent started it (the monotonic clock is the
// same in both processes).
struct ChildStart {
    double processorAtMain = 0;
    std::chrono::steady_clock::time_point main;
    std::optional<std::chrono::steady_clock::time_point> spawned;
};

// Where the save's time went: each moment of the run on the wall clock from the process's
// start, then phase by phase. Facts, poster and the save-folder copy run once more on the
// saved file, with the steps the save takes, since they sit inside larger steps of the save;
// the copy runs after the saved state in the application too.
void printPhases(const Moments &moments, const QString &savedFile, const QString &root, const ChildStart &start)
{
    const auto line = [](const char *phase, double seconds) { std::printf("  %-46s %.3f s\n", phase, seconds); };
    std::printf("processor time of the save's process:\n");
    line("start, up to main (loading its libraries)", start.processorAtMain);
    line("up to the saved item, all threads", processorSecondsSoFar());
    if (start.spawned) {
        std::printf("moments of the full save, from the process's start:\n");
        for (const auto &[name, seconds] : moments.timeline("spawn"))
            std::printf("  %-46s %.1f ms\n", name.c_str(), seconds * 1e3);
    }
    std::printf("phases of the full save:\n");
    line("resolve (page fetch and scrape)", moments.between("resolve start", "resolve end"));
    line("hand-over to the download (existing-item check)", moments.between("resolve end", "download start"));
    line("staging (name, free space)", moments.between("download start", "transfer start"));
    line("transfer (HTTP into the staged file)", moments.between("transfer start", "transfer end"));
    line("flush of the staged file (fdatasync)", moments.between("fsync start", "fsync end"));
    line("finish (facts, poster, transcript, rename)", moments.between("fsync end", "download end"));
    line("commit (move, fsync, library file, snapshot)", moments.between("download end", "saved"));
    std::printf("steps measured again on the saved file:\n");
    const CancellationToken token;
    line("facts (media probe)", secondsOf([&] { SavePipeline::inspectAsset(savedFile, token); }));
    line("poster (first frame as JPEG)", secondsOf([&] { SavePipeline::posterFrame(savedFile, token); }));
    const QString folder = root + QStringLiteral("/Downloads");
    QDir().mkpath(folder);
    std::optional<QString> copy;
    line("save-folder copy (with its fsync)", secondsOf([&] {
             copy =
                 SaveFolder::copyUnderFreeName(savedFile, folder, QStringLiteral("save bench"), QStringLiteral("mp4"));
         }));
    if (!copy || QFileInfo(*copy).size() != QFileInfo(savedFile).size())
        std::printf("  (the save-folder copy failed)\n");
}

// Runs events until `condition` holds, woken by `sender`'s `signal` as the windows are, so
// that the moment it holds is seen at once; false when it does not within ten minutes.
template <typename Sender, typename Signal>
bool waitOnSignal(const Sender *sender, Signal signal, const std::function<bool()> &condition)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    if (!condition())
        loop.exec();
    return condition();
}

// The child: one save into a library at `root`; fails when the save did not succeed or the
// saved media is not the served video. With `phases`, prints where the save's time went.
int saveOnce(const QString &root, qint64 videoBytes, bool phases, const ChildStart &start)
{
    Moments moments;
    moments.mark("main", start.main);
    if (start.spawned)
        moments.mark("spawn", *start.spawned);
    PreferencesStore preferences(root + QStringLiteral("/preferences.json"));
    AppModel model(liveSave(moments), preferences, AppModel::Places{root + QStringLiteral("/library"), std::nullopt});
    model.loadLibrary();
    if (!waitOnSignal(&model, &AppModel::isLibraryLoadedChanged,
                      [&] { return model.isLibraryLoaded() || model.libraryUnavailable(); }) ||
        !model.isLibraryLoaded())
        return 1;
    moments.mark("library loaded");

    model.quickSave(SourceLink::fromUrl(*WebUrl::parse(kPage)));
    waitOnSignal(&model, &AppModel::saveStateChanged,
                 [&] { return model.saveState().is<SaveState::Saved>() || model.saveState().is<SaveState::Failed>(); });
    moments.mark("saved");
    if (const auto *failed = model.saveState().get<SaveState::Failed>()) {
        std::cerr << "the save failed: " << failed->message.toStdString() << "\n";
        return 1;
    }
    const SavedItem &item = model.saveState().get<SaveState::Saved>()->item;
    const QString savedFile = model.libraryFiles()->fileURL(item);
    if (QFileInfo(savedFile).size() != videoBytes) {
        std::cerr << "the saved media differs from the served video\n";
        return 1;
    }
    if (phases) {
        printPhases(moments, savedFile, root, start);
        // What follows, up to the parent's reaping, is the process's exit.
        moments.mark("returning from main");
        std::printf("  %-46s %.1f ms\n", "returning from main", moments.between("spawn", "returning from main") * 1e3);
    }
    return 0;
}

// The steady clock's reading now, as an argument for the child.
std::string steadyNow()
{
    return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// The child, from its arguments: --child save <port> <authority file> <library root> <video
// bytes> [--phases <the parent's steady clock at the start>]. The page and the video are
// served by the parent's loopback server.
int child(const QStringList &arguments, ChildStart start)
{
    auto routing = std::make_shared<HttpTestRouting>();
    routing->routes = {{QString(), 443, arguments[3].toInt()}};
    routing->certificateAuthorityFile = arguments[4];
    HttpTestRouting::install(routing);
    const bool phases = arguments.size() == 9 && arguments[7] == "--phases";
    if (phases)
        start.spawned =
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(arguments[8].toLongLong()));
    return saveOnce(arguments[5], arguments[6].toLongLong(), phases, start);
}

// The least processor time any save from a new process can take, whatever its transfer: curl's
// time with curl's own start and exit swapped for a process of ours that starts with the
// save's libraries, loads FFmpeg's, takes the video's facts and poster and exits.
void printLeast(const QString &videoFile, double curlSeconds)
{
    std::string ffmpegLoad;
    const std::vector<bench::Summary> starts = bench::runInterleaved(std::vector<bench::Contestant>{
        {"curl's start",
         [] {
             return bench::runChecked({"curl", "--version"}).cpuSeconds;
         }},
        {"our start, FFmpeg, facts and poster", [&] {
             const bench::ProcessResult result =
                 bench::runChecked({bench::thisProgram(), "--child", "least", videoFile.toStdString()});
             ffmpegLoad = result.output;
             return result.cpuSeconds;
         }}});
    const double least = curlSeconds - starts[0].median + starts[1].median;
    std::printf("processor time of loading FFmpeg's libraries in a new process: %s", ffmpegLoad.c_str());
    std::printf("processor time of curl's start and exit: %.3f s; of a process of ours that starts, loads FFmpeg, "
                "takes the facts and the poster and exits: %.3f s\n",
                starts[0].median, starts[1].median);
    std::printf("least processor time of a save from a new process: %.3f s, %.2fx curl's\n", least,
                least / curlSeconds);
}

// Starts the site: every page under /watch/big names the video, which it serves too.
void serveSite(test::LoopbackHttpsServer &server, std::shared_ptr<const std::string> video)
{
    const std::string page = "<html><head><meta property=\"og:video\" content=\"" + kVideo.toStdString() +
                             "\"><meta property=\"og:video:type\" content=\"video/mp4\"></head><body></body></html>";
    server.routes().Get("/watch/big.*", [page](const httplib::Request &, httplib::Response &response) {
        response.set_content(page, "text/html; charset=utf-8");
    });
    server.routes().Get("/clips/big.mp4", [video](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(
            video->size(), "video/mp4", [video](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                return sink.write(video->data() + offset, std::min(length, video->size() - offset));
            });
    });
    server.start();
}

// The curl program fetching the page and the video in one run, as a user would.
std::vector<std::string> curlFetch(const QString &folder, int port, const QString &authority)
{
    std::vector<std::string> argv{"curl", "-sSf", "--cacert", authority.toStdString()};
    const auto fetch = [&](const QString &address, const QString &name) {
        const std::string host = WebUrl::parse(address)->host()->toStdString();
        argv.insert(argv.end(), {"--connect-to", host + ":443:127.0.0.1:" + std::to_string(port), "-o",
                                 (folder + "/" + name).toStdString(), address.toStdString()});
    };
    fetch(kPage, QStringLiteral("page.html"));
    fetch(kVideo, QStringLiteral("big.mp4"));
    return argv;
}

// ---- saves handed to a running program, one after another ----

constexpr int kGuardMs = 600'000;

// The link of the `index`th save: a page of its own, so that no save finds an earlier one.
QString pageOfSave(int index)
{
    return kPage + QStringLiteral("-%1").arg(index);
}

// A save's stages as the operations marked them, in seconds of wall time and of the
// process's processor time.
struct Stage {
    const char *heading;
    const char *from;
    const char *to;
};

const std::vector<Stage> &savedStages()
{
    static const std::vector<Stage> stages{
        {"intake", "hand-off", "resolve start"},      // share command, inbox, the attempt begins
        {"resolve", "resolve start", "resolve end"},  // the page fetched and read
        {"staging", "resolve end", "transfer start"}, // existing-item check, name, free space
        {"1st byte", "transfer start", "first byte"}, // the media request until its first bytes
        {"transfer", "first byte", "transfer end"},   // the rest of the media
        {"fsync", "fsync start", "fsync end"},        // what the write-behind left to write
        {"finish", "fsync end", "download end"},      // facts, poster, rename
        {"commit", "download end", "saved"},          // into the library, its file written
    };
    return stages;
}

// What the rest of the machine did during a transfer, our own processor time taken out of
// the busy processors.
std::string machineColumns(const bench::MachineLoad &load, double ownProcessors)
{
    char text[160];
    std::snprintf(text, sizeof text, " %5.1f %5.2f %8lld %5lld %6.0f %6.0f", load.busyProcessors - ownProcessors,
                  load.stolenProcessors, static_cast<long long>(load.directReclaimScans),
                  static_cast<long long>(load.compactionStalls), double(load.dirtyBytesAtStart) / (1 << 20),
                  double(load.availableBytesAtStart) / (1 << 20));
    return text;
}

void printRunningHeader()
{
    std::printf("%-5s %7s %6s", "run", "wall s", "cpu s");
    for (const Stage &stage : savedStages())
        std::printf(" %15s", (std::string(stage.heading) + " s/cpu").c_str());
    std::printf(" %7s %6s %6s | %5s %5s %8s %5s %6s %6s | %5s\n", "dl-thr", "chunks", "KiB/ch", "others", "steal",
                "reclaim", "compt", "dirty", "avail", "ratio");
}

// One save handed to the running program through the share command; prints its row. Returns
// its wall seconds, or nothing when it failed.
std::optional<double> handOneSave(AppModel &model, Moments &moments, int index, qint64 videoBytes, bool keep)
{
    const QString link = pageOfSave(index);
    moments.clear();
    moments.mark("hand-off");
    QProcess share;
    share.start(QStringLiteral(STASHWICK_SHARE_PROGRAM), {link});
    const auto savedHere = [&] {
        const auto *saved = model.saveState().get<SaveState::Saved>();
        return saved && saved->item.source.url().toString() == link;
    };
    std::optional<bench::MachineSample> transferStart;
    std::optional<bench::MachineSample> transferEnd;
    // Sampled from the event loop while it waits, within a few milliseconds of the marks, not
    // on the downloading thread, which reading the kernel's counters would slow.
    const bool ended = bench::waitFor(
        [&] {
            if (!transferStart && moments.between("hand-off", "first byte") >= 0)
                transferStart = bench::sampleMachine();
            if (!transferEnd && moments.between("hand-off", "transfer end") >= 0)
                transferEnd = bench::sampleMachine();
            return savedHere() || model.saveState().is<SaveState::Failed>();
        },
        kGuardMs);
    moments.mark("saved");
    share.waitForFinished();
    if (!ended || !savedHere()) {
        const auto *failed = model.saveState().get<SaveState::Failed>();
        std::cerr << "save " << index
                  << " did not end saved: " << (failed ? failed->message.toStdString() : std::string("no answer"))
                  << "\n";
        return std::nullopt;
    }
    const QString file = model.libraryFiles()->fileURL(model.saveState().get<SaveState::Saved>()->item);
    const bool whole = QFileInfo(file).size() == videoBytes;
    // Twenty of these would fill the disk; the library keeps its entry, which no later save needs.
    if (!keep)
        QFile::remove(file);
    if (!whole || !transferStart || !transferEnd) {
        std::cerr << "save " << index << ": the saved media differs from the served video\n";
        return std::nullopt;
    }
    // To pick a slow transfer's samples out of a profile of the whole run.
    std::fprintf(stderr, "save%d: transfer %.3f-%.3f s on the monotonic clock\n", index,
                 moments.onMonotonicClock("first byte"), moments.onMonotonicClock("transfer end"));
    const double wall = moments.between("hand-off", "saved");
    std::printf("save%-2d %6.2f %6.2f", index, wall, moments.processorBetween("hand-off", "saved"));
    for (const Stage &stage : savedStages())
        std::printf(" %7.2f/%-7.2f", moments.between(stage.from, stage.to),
                    moments.processorBetween(stage.from, stage.to));
    const double chunks = std::max(1.0, moments.figure("chunks"));
    const double transferWall = moments.between("first byte", "transfer end");
    std::printf(" %7.2f %6.0f %6.1f |%s |", moments.figure("downloading thread processor"), chunks,
                double(videoBytes) / chunks / 1024,
                machineColumns(bench::loadBetween(*transferStart, *transferEnd),
                               moments.processorBetween("first byte", "transfer end") / std::max(transferWall, 1e-3))
                    .c_str());
    return wall;
}

// The curl program fetching the same page and video, and its files then flushed; prints its
// row. Returns its wall seconds with the flush.
double curlOnce(const QString &folder, int port, const QString &authority, const std::optional<QString> &keepAs)
{
    std::vector<std::string> argv = curlFetch(folder, port, authority);
    argv.insert(argv.begin() + 1, {"-w", "%{time_starttransfer} %{time_total}\\n"});
    const bench::MachineSample start = bench::sampleMachine();
    const bench::ProcessResult result = bench::runChecked(argv);
    const bench::MachineSample end = bench::sampleMachine();
    const QString video = folder + QStringLiteral("/big.mp4");
    const bench::FlushCost flush =
        bench::flushFiles({(folder + QStringLiteral("/page.html")).toStdString(), video.toStdString()});
    if (keepAs)
        QFile::rename(video, *keepAs);
    else
        QFile::remove(video);
    // The video's line is the last: the seconds to its first byte and to its end.
    std::istringstream lines(result.output);
    double firstByte = 0, total = 0;
    for (double a = 0, b = 0; lines >> a >> b;)
        std::tie(firstByte, total) = std::pair(a, b);
    const double wall = result.milliseconds / 1e3 + flush.milliseconds / 1e3;
    std::printf(
        "curl   %6.2f %6.2f   process %.2f s, video first byte %.3f s, video %.2f s, fdatasync %.2f s |%s |", wall,
        result.cpuSeconds + flush.cpuSeconds, result.milliseconds / 1e3, firstByte, total, flush.milliseconds / 1e3,
        machineColumns(bench::loadBetween(start, end), result.cpuSeconds / (result.milliseconds / 1e3)).c_str());
    return wall;
}

// The child: the program as main() puts it together, over the folders the environment names,
// with the test routing to the parent's site and marks on its save operations. Once it has
// started and rested, `saves` links are handed to it one after another, each followed by
// curl fetching the same page and video. Prints one row per save and per curl run, the curl
// row ending with the ratio of the save to it.
int runningChild(const QStringList &arguments)
{
    auto routing = std::make_shared<HttpTestRouting>();
    routing->routes = {{QString(), 443, arguments[3].toInt()}};
    routing->certificateAuthorityFile = arguments[4];
    HttpTestRouting::install(routing);
    const int saves = arguments[5].toInt();
    const bool keep = arguments[7] == QLatin1String("keep");
    const qint64 videoBytes = arguments[6].toLongLong();
    Moments moments;
    const auto application = bench::startRunningProgram(liveSave(moments));
    if (!application)
        return 1;
    AppModel &model = application->services().model();
    const QString curlFolder = QDir::currentPath();
    std::printf("stages: wall seconds/processor seconds of the whole process; dl-thr: processor seconds of the "
                "downloading thread in the transfer; others: processors busy with other work during the transfer "
                "(the site's included); reclaim: pages scanned by writers freeing memory themselves; compt: "
                "compaction stalls; dirty, avail: MiB of page cache not yet on the disk, and of memory available, "
                "when the transfer began; ratio: save ÷ the curl + fdatasync run after it\n");
    printRunningHeader();
    for (int index = 0; index < saves; ++index) {
        const std::optional<double> saved = handOneSave(model, moments, index, videoBytes, keep);
        if (!saved)
            return 1;
        model.dismissSaveSheet();
        std::printf("\n");
        const double curl =
            curlOnce(curlFolder, arguments[3].toInt(), arguments[4],
                     keep ? std::optional(curlFolder + QStringLiteral("/curl-%1.mp4").arg(index)) : std::nullopt);
        std::printf(" %5.2f\n", *saved / curl);
    }
    return 0;
}

// A video of at least `mebibytes` MiB: the 100 MB one played over as often as it takes.
QString videoOfAbout(std::int64_t mebibytes)
{
    const QString hundred = hundredMegabyteVideo();
    const std::int64_t size = QFileInfo(hundred).size();
    const std::int64_t copies = std::max<std::int64_t>(1, ((mebibytes << 20) + size - 1) / size);
    if (copies == 1)
        return hundred;
    return test::MediaFixtures::make(QStringLiteral("save-bench-%1x.mp4").arg(copies),
                                     {QStringLiteral("-stream_loop"), QString::number(copies - 1), QStringLiteral("-i"),
                                      hundred, QStringLiteral("-c"), QStringLiteral("copy")});
}

// `saves` saves of a video of about `mebibytes` MiB handed to one running program in a row,
// each beside curl + fdatasync right after it.
int runningBench(int saves, std::int64_t mebibytes, bool keep)
{
    const QString videoFile = videoOfAbout(mebibytes);
    const auto video = readAll(videoFile);
    test::LoopbackHttpsServer server;
    serveSite(server, video);
    const QString authority = test::testCertificates().authorityFile;
    QTemporaryDir home(QDir::currentPath() + QStringLiteral("/save_bench-XXXXXX"));
    bench::useFreshHome(home.path());
    std::printf("%d saves of %lld bytes handed to one running program, over loopback HTTPS into %s; %s\n", saves,
                static_cast<long long>(video->size()), bench::describeFolder(home.path().toStdString()).c_str(),
                keep ? "every file kept to the end" : "each file removed once measured");
    std::fflush(stdout);
    try {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(home.path());
        const bench::ProcessResult result = bench::runChecked(
            {bench::thisProgram(), "--child", "running", std::to_string(server.port()), authority.toStdString(),
             std::to_string(saves), std::to_string(video->size()), keep ? "keep" : "remove"});
        QDir::setCurrent(previous);
        std::printf("%s", result.output.c_str());
        // Each curl row ends with the ratio of its round.
        std::vector<double> ratios;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("curl "))
                ratios.push_back(std::stod(line.substr(line.find_last_of(' ') + 1)));
        const bench::Summary summary = bench::summarize(ratios);
        const double worst = *std::max_element(ratios.begin(), ratios.end());
        std::printf(
            "within 1.1x curl + fdatasync: %lld of %zu saves; the worst %.2fx\n",
            static_cast<long long>(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r <= 1.1; })),
            ratios.size(), worst);
        const bench::Report report("save");
        const std::string figure = std::to_string(mebibytes) + " MiB saves handed to a running program, " +
                                   std::to_string(saves) + " in a row, wall ÷ curl + fdatasync of the same round";
        report.row({figure + ", median", summary, "x"});
        report.row({figure + ", worst", {worst, worst, summary.samples}, "x", std::nullopt, "", "<= 1.1"});
    } catch (const std::exception &error) {
        std::cerr << "save_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const ChildStart start{processorSecondsSoFar(), std::chrono::steady_clock::now(), std::nullopt};
    if (argc == 8 && std::string_view(argv[1]) == "--child" && std::string_view(argv[2]) == "running") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runningChild(app.arguments());
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 2 && arguments[1] == "--running") {
        QStringList rest = arguments.mid(2);
        const bool keep = rest.removeAll(QStringLiteral("--keep")) > 0;
        return runningBench(rest.size() > 0 ? rest[0].toInt() : 20, rest.size() > 1 ? rest[1].toLongLong() : 1024,
                            keep);
    }
    if (arguments.size() >= 7 && arguments[1] == "--child" && arguments[2] == "save")
        return child(arguments, start);
    if (arguments.size() == 4 && arguments[1] == "--child" && arguments[2] == "least") {
        const double before = processorSecondsSoFar();
        ffmpeg::loadLibraries();
        std::printf("%.3f\n", processorSecondsSoFar() - before);
        const CancellationToken token;
        SavePipeline::inspectAsset(arguments[3], token);
        return SavePipeline::posterFrame(arguments[3], token) ? 0 : 1;
    }
    const QString videoFile = hundredMegabyteVideo();
    const auto video = readAll(videoFile);
    test::LoopbackHttpsServer server;
    serveSite(server, video);
    const QString authority = test::testCertificates().authorityFile;

    QTemporaryDir temp(QDir::currentPath() + QStringLiteral("/save_bench-XXXXXX"));
    // Every save goes into a library of its own: a second save of the same link would find
    // it saved already.
    int run = 0;
    const auto save = [&](bool phases) {
        const QString root = temp.filePath(QStringLiteral("run-%1").arg(run++));
        std::vector<std::string> argv{bench::thisProgram(),
                                      "--child",
                                      "save",
                                      std::to_string(server.port()),
                                      authority.toStdString(),
                                      root.toStdString(),
                                      std::to_string(video->size())};
        if (phases)
            argv.insert(argv.end(), {"--phases", steadyNow()});
        const bench::ProcessResult result = bench::runChecked(argv);
        QDir(root).removeRecursively();
        return result;
    };
    // The same four figures as curl's below; a save is on the disk when it ends.
    const auto figures = [](const bench::ProcessResult &result) {
        return std::vector<double>{result.milliseconds, result.milliseconds, result.cpuSeconds, result.cpuSeconds};
    };
    const std::vector<std::string> curl = curlFetch(temp.path(), server.port(), authority);
    // Curl's figures as it ran, then with its files flushed after it: the page and the video
    // on the disk, as a save leaves them.
    const auto fetch = [&] {
        const bench::ProcessResult result = bench::runChecked(curl);
        const QString fetchedVideo = temp.filePath(QStringLiteral("big.mp4"));
        const qint64 fetched = QFileInfo(fetchedVideo).size();
        const bench::FlushCost flush =
            bench::flushFiles({temp.filePath(QStringLiteral("page.html")).toStdString(), fetchedVideo.toStdString()});
        QFile::remove(fetchedVideo);
        if (fetched != qint64(video->size()))
            throw std::runtime_error("curl fetched a different size");
        return std::vector<double>{result.milliseconds, result.milliseconds + flush.milliseconds, result.cpuSeconds,
                                   result.cpuSeconds + flush.cpuSeconds};
    };

    std::printf("video: %lld bytes over loopback HTTPS into %s\n", static_cast<long long>(video->size()),
                bench::describeFolder(temp.path().toStdString()).c_str());
    try {
        const auto summaries = bench::runInterleaved(
            std::vector<bench::MultiFigureContestant>{{"save", [&] { return figures(save(false)); }}, {"curl", fetch}});
        const bench::ProcessResult phases = save(true);
        std::printf("%s  %-46s %.1f ms\n", phases.output.c_str(), "process ended", phases.milliseconds);
        printLeast(videoFile, summaries[1][2].median);
        const bench::Report report("save");
        const std::string peer = "curl, page and video";
        const std::string durablePeer = peer + ", + fdatasync";
        const std::string wall = "full save, link to library item, process";
        const std::string processor = "full save, processor time of the process tree";
        report.row({wall, summaries[0][0], "ms", summaries[1][0], peer, "ratio <= 1.3"});
        report.row({wall, summaries[0][1], "ms", summaries[1][1], durablePeer});
        report.row({processor, summaries[0][2], "s", summaries[1][2], peer, "ratio <= 1.5"});
        report.row({processor, summaries[0][3], "s", summaries[1][3], durablePeer});
    } catch (const std::exception &error) {
        std::cerr << "save_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
