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
#include "bench/support/FileFlush.h"
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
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
#include "platform/PreferencesStore.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestCertificateAuthority.h"
#include "web/ShortFormSoundLink.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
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

std::shared_ptr<const std::string> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return std::make_shared<const std::string>(file.readAll().toStdString());
}

// Moments of one save, marked by the operations on whichever thread runs them.
class Moments {
public:
    void mark(const std::string &name, std::chrono::steady_clock::time_point moment = std::chrono::steady_clock::now())
    {
        std::lock_guard guard(m_lock);
        m_marks[name] = moment;
    }

    // Seconds from one moment to another; negative when either was not marked.
    double between(const std::string &from, const std::string &to) const
    {
        std::lock_guard guard(m_lock);
        if (!m_marks.count(from) || !m_marks.count(to))
            return -1;
        return std::chrono::duration<double>(m_marks.at(to) - m_marks.at(from)).count();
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

private:
    std::map<std::string, std::chrono::steady_clock::time_point> copy() const
    {
        std::lock_guard guard(m_lock);
        return m_marks;
    }

    mutable std::mutex m_lock;
    std::map<std::string, std::chrono::steady_clock::time_point> m_marks;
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
        marked(moments, "transfer", [&] { fetch(video, destination, maxBytes, received, token); });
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

// Processor seconds this process has used so far, on all its threads.
double processorSecondsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
    line("finish (facts, poster, flush, transcript, rename)", moments.between("transfer end", "download end"));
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

} // namespace

int main(int argc, char **argv)
{
    const ChildStart start{processorSecondsSoFar(), std::chrono::steady_clock::now(), std::nullopt};
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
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
    const std::string page = "<html><head><meta property=\"og:video\" content=\"" + kVideo.toStdString() +
                             "\"><meta property=\"og:video:type\" content=\"video/mp4\"></head><body></body></html>";

    test::LoopbackHttpsServer server;
    server.routes().Get("/watch/big", [page](const httplib::Request &, httplib::Response &response) {
        response.set_content(page, "text/html; charset=utf-8");
    });
    server.routes().Get("/clips/big.mp4", [video](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(
            video->size(), "video/mp4", [video](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                return sink.write(video->data() + offset, std::min(length, video->size() - offset));
            });
    });
    server.start();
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
