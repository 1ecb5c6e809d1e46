// The whole application as a user meets it:
//  - the stashwick program started on a desktop with a tray host (Xvfb and trayer) over
//    libraries of 1,000 and 10,000 items (and of 1,000 with three leases that unclean ends
//    left): the time until its tray icon is on the screen
//    (against a plain Qt tray program's, the ratio paired round by round), until the whole
//    process tree is idle, the processor time spent on the way, and the memory of the tree
//    once it has settled;
//  - the memory after a save whose page needs a web view (a sound page), with the web
//    engine's processes, and again after the windows are closed;
//  - a save of a 100 MB video pasted into the panel of a started, idle application, against
//    the curl program fetching the same page and video from the same loopback server.
// The saves need pages and media from a loopback HTTPS server in this process, which the
// product never reaches: their application side runs this program again in a child mode that
// puts the application together as main() does and installs the test routing to the server.
#include "bench/support/AppFolder.h"
#include "bench/support/EventWaits.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/ProcessRun.h"
#include "bench/support/ProcessTree.h"
#include "bench/support/Report.h"
#include "bench/support/Samples.h"
#include "bench/support/TrayDesktop.h"
#include "core/AtomicFile.h"
#include "core/LibraryLease.h"
#include "net/HttpTestRouting.h"
#include "pipeline/DownloadServices.h"
#include "pipeline/LinkPreviews.h"
#include "pipeline/LiveOperations.h"
#include "pipeline/WebViewModule.h"
#include "platform/MachineFacts.h"
#include "platform/WorkerPool.h"
#include "shell/Application.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TestCertificateAuthority.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace stashwick;
namespace bench = stashwick::bench;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// Only a hang reaches this.
constexpr int kGuardMs = 600'000;

using Clock = bench::TrayDesktop::Clock;
using namespace std::chrono_literals;

// A process tree is idle once it has used less than this share of one processor for a second.
constexpr double kIdleShare = 0.02;
constexpr auto kQuietSpan = 1s;

const QString kSoundLink = QStringLiteral("https://www.tiktok.com/music/harbour-bells-7012345678901234567");
const QString kVideoPage = QStringLiteral("https://www.example.org/watch/big");
const QString kVideo = QStringLiteral("https://media.example.org/clips/big.mp4");

// ---- the application side (child modes) ----

// The live pipeline exactly as main() builds it: web views loaded from their module when a page
// needs one.
SavePipeline::Operations livePipeline()
{
    const SavePipeline::WebViewParts webViews =
        SavePipeline::webViewModuleParts(QStringLiteral(STASHWICK_WEBVIEW_MODULE));
    const SavePipeline::Operations::Inspect inspect =
        SavePipeline::liveInspect(std::nullopt, webViews.webViewFetcher, webViews.soundCapture);
    return SavePipeline::liveOperations(
        inspect, SavePipeline::liveDownloadServices(inspect, SavePipeline::liveServer(std::nullopt),
                                                    SavePipeline::downloadCover));
}

bool waitFor(const std::function<bool()> &condition)
{
    return bench::waitFor(condition, kGuardMs);
}

// Runs events until this process has been idle for a quiet span.
bool waitUntilIdle()
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kGuardMs);
    Clock::time_point quietFrom = Clock::now();
    double cpuThen = bench::treeCpuSeconds(getpid());
    while (Clock::now() < deadline) {
        bench::runEventsFor(50);
        const Clock::time_point now = Clock::now();
        const double cpuNow = bench::treeCpuSeconds(getpid());
        const double span = std::chrono::duration<double>(now - quietFrom).count();
        if (cpuNow - cpuThen > kIdleShare * std::max(span, 1.0)) {
            quietFrom = now;
            cpuThen = cpuNow;
        } else if (now - quietFrom >= kQuietSpan) {
            return true;
        }
    }
    return false;
}

double treeMiB()
{
    return double(bench::treeProportionalBytes(getpid())) / kMiB;
}

// The application over a temporary home; a clipboard of ours stands in for the desktop's so
// that the panel pastes what the benchmark copies.
struct RunningApplication {
    explicit RunningApplication(const QString &home, int items)
    {
        bench::prepareAppFolder(home + "/Stashwick", items);
        Environment environment;
        environment.pipeline = livePipeline();
        environment.appFolder = home + "/Stashwick";
        environment.socketPath = home + "/stashwick.socket";
        environment.programPath = QCoreApplication::applicationFilePath();
        environment.autostartFolder = home + "/autostart";
        environment.downloads = home + "/Downloads";
        environment.showLocationWarning = [](const LocationWarning &) {};
        auto fakeClipboard = std::make_unique<test::FakeClipboard>();
        fakeClipboard->probable = false;
        clipboard = fakeClipboard.get();
        environment.clipboard = std::move(fakeClipboard);
        application = composeApplication(std::move(environment));
    }
    AppModel &model() { return application->services().model(); }
    bool ready()
    {
        return model().isLibraryLoaded() &&
               (application->tray().hasTrayIcon() || application->tray().panel().isVisible());
    }
    // Copies the link and presses the panel's paste button; the panel saves it as a video.
    bool pasteIntoPanel(const QString &link)
    {
        clipboard->text = link;
        clipboard->probable = true;
        ++clipboard->count;
        QWidget &panel = application->tray().panel();
        QAbstractButton *paste = nullptr;
        if (!waitFor([&] { return (paste = panel.findChild<QAbstractButton *>(QStringLiteral("pasteButton"))); }))
            return false;
        paste->click();
        return waitFor([&] {
            const SaveState &state = model().saveState();
            return state.is<SaveState::Saved>() || state.is<SaveState::Failed>();
        });
    }
    std::optional<SavedItem> savedItem()
    {
        if (const auto *failed = model().saveState().get<SaveState::Failed>()) {
            std::cerr << "the save failed: " << failed->message.toStdString() << "\n";
            return std::nullopt;
        }
        return model().saveState().get<SaveState::Saved>()->item;
    }

    test::FakeClipboard *clipboard = nullptr;
    std::unique_ptr<Application> application;
};

void installRouting(int port, const QString &authorityFile)
{
    auto routing = std::make_shared<HttpTestRouting>();
    routing->routes = {{QString(), 443, port}};
    routing->certificateAuthorityFile = authorityFile;
    HttpTestRouting::install(routing);
}

// Child: saves the sound page through the panel (its page is read by a web view), then
// closes every window.
int measureWebViewSave(int port, const QString &authorityFile)
{
    installRouting(port, authorityFile);
    QTemporaryDir home;
    RunningApplication running(home.path(), 0);
    running.application->finishLaunching({});
    if (!waitFor([&] { return running.ready(); }) || !running.pasteIntoPanel(kSoundLink) || !running.savedItem())
        return 1;
    const double afterSave = treeMiB();
    // Closed windows must not end the program: on a desktop with a tray it keeps running.
    QApplication::setQuitOnLastWindowClosed(false);
    running.model().dismissSaveSheet();
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    workerPool()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A second of events lets the web engine drop what it lets go of after its page closed.
    bench::runEventsFor(1000);
    std::printf("after-save-mib %.2f\nafter-close-mib %.2f\n", afterSave, treeMiB());
    return 0;
}

// Child: pastes the video page into the panel and times the save to the library.
int measurePanelSave(int port, const QString &authorityFile, qint64 videoBytes)
{
    installRouting(port, authorityFile);
    QTemporaryDir home;
    RunningApplication running(home.path(), 0);
    running.application->finishLaunching({});
    // The paste comes into a program that has finished starting, as a user's would.
    if (!waitFor([&] { return running.ready(); }) || !waitUntilIdle())
        return 1;
    QElapsedTimer timer;
    timer.start();
    if (!running.pasteIntoPanel(kVideoPage))
        return 1;
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    const std::optional<SavedItem> item = running.savedItem();
    if (!item)
        return 1;
    if (QFileInfo(running.model().libraryFiles()->fileURL(*item)).size() != videoBytes) {
        std::cerr << "the saved media differs from the served video\n";
        return 1;
    }
    std::printf("save-ms %.1f\n", milliseconds);
    return 0;
}

// Chromium in a child: headless, sandbox off (the benchmark may run as root), and the test
// server's certificate trusted by its key, as the web-view tests set it.
void prepareWebEngine(const QByteArray &keyHash)
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--no-sandbox --disable-gpu --ignore-certificate-errors-spki-list=" + keyHash);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

int runChild(const QStringList &arguments)
{
    const QString mode = arguments.value(1);
    if (mode == QLatin1String("--webview-save"))
        return measureWebViewSave(arguments.value(2).toInt(), arguments.value(3));
    if (mode == QLatin1String("--panel-save"))
        return measurePanelSave(arguments.value(2).toInt(), arguments.value(3), arguments.value(4).toLongLong());
    std::cerr << "unknown mode " << mode.toStdString() << "\n";
    return 2;
}

// ---- the benchmark side ----

// "key value" lines of a child's output.
std::map<std::string, double> figuresOf(const bench::ProcessResult &result)
{
    std::map<std::string, double> figures;
    std::istringstream lines(result.output);
    std::string key;
    double value = 0;
    while (lines >> key >> value)
        figures[key] = value;
    return figures;
}

// Runs a child mode; throws when it fails, so that no figure comes from a broken run.
std::map<std::string, double> runChildMode(const std::vector<std::string> &arguments, std::int64_t *peakBytes = nullptr)
{
    std::vector<std::string> argv{bench::thisProgram()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const bench::ProcessResult result = bench::runProcess(argv);
    if (result.exitCode != 0)
        throw std::runtime_error("the application run " + arguments.front() + " failed");
    if (peakBytes)
        *peakBytes = result.peakBytes;
    return figuresOf(result);
}

// Base64 of the SHA-256 of the server certificate's public key, as Chromium's list takes it.
QByteArray keyHashOf(const QString &certificateFile)
{
    FILE *file = std::fopen(certificateFile.toLocal8Bit().constData(), "r");
    if (!file)
        throw std::runtime_error("cannot read the test certificate");
    X509 *certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate)
        throw std::runtime_error("cannot read the test certificate");
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(X509_get0_pubkey(certificate), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, length, digest);
    OPENSSL_free(der);
    X509_free(certificate);
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toBase64();
}

// 49 seconds of lossless 720p picture with a sound: just over 100 MB.
QString hundredMegabyteVideo()
{
    return test::MediaFixtures::make(QStringLiteral("save-bench-100mb.mp4"),
                                     {"-f",       "lavfi",     "-i",   "testsrc2=size=1280x720:rate=30",
                                      "-f",       "lavfi",     "-i",   "sine=frequency=440:sample_rate=44100",
                                      "-t",       "49",        "-c:v", "libx264",
                                      "-preset",  "ultrafast", "-qp",  "0",
                                      "-pix_fmt", "yuv420p",   "-c:a", "aac"});
}

std::shared_ptr<const std::string> fileContents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return std::make_shared<const std::string>(file.readAll().toStdString());
}

void serveBytes(test::LoopbackHttpsServer &server, const std::string &path, std::shared_ptr<const std::string> bytes,
                const std::string &type)
{
    server.routes().Get(path, [bytes, type](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(
            bytes->size(), type, [bytes](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                return sink.write(bytes->data() + offset, std::min(length, bytes->size() - offset));
            });
    });
}

// The sound page: its script asks for the sound's details as the real page does, which the
// web view's capture takes; the sound and its cover follow.
void serveSoundPage(test::LoopbackHttpsServer &server)
{
    const QJsonObject capture =
        QJsonDocument::fromJson(fixtureText(QStringLiteral("pages/tiktok-sound-capture.json")).toUtf8()).object();
    const std::string detailAddress = capture.value("url").toString().toStdString();
    const std::string detail = capture.value("body").toString().toStdString();
    server.routes().Get("/music/harbour-bells-7012345678901234567",
                        [detailAddress](const httplib::Request &, httplib::Response &response) {
                            response.set_content("<html><body><div id=\"app\"></div><script>fetch('" + detailAddress +
                                                     "').then(r => r.json());</script></body></html>",
                                                 "text/html; charset=utf-8");
                        });
    server.routes().Get("/api/music/detail/", [detail](const httplib::Request &, httplib::Response &response) {
        response.set_content(detail, "application/json");
    });
    serveBytes(server, "/obj/bells.mp3", fileContents(test::MediaFixtures::mp3WithCover()), "audio/mpeg");
    QImage cover(300, 300, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "JPEG", 85);
    serveBytes(server, "/cover-medium.jpeg", std::make_shared<const std::string>(jpeg.toStdString()), "image/jpeg");
}

void serveVideoPage(test::LoopbackHttpsServer &server, std::shared_ptr<const std::string> video)
{
    const std::string page = "<html><head><meta property=\"og:video\" content=\"" + kVideo.toStdString() +
                             "\"><meta property=\"og:video:type\" content=\"video/mp4\"></head><body></body></html>";
    server.routes().Get("/watch/big", [page](const httplib::Request &, httplib::Response &response) {
        response.set_content(page, "text/html; charset=utf-8");
    });
    serveBytes(server, "/clips/big.mp4", std::move(video), "video/mp4");
}

double mib(std::int64_t bytes)
{
    return double(bytes) / kMiB;
}

// The program a user starts, with the mascot's art where the build puts it beside it.
const std::string kProgram = STASHWICK_PROGRAM;
// The peer of its start: a plain Qt tray program.
const std::string kPlainTray = STASHWICK_PLAIN_TRAY;

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct StartFigures {
    double toIconMs = 0;
    double toIdleMs = 0;
    double cpuSeconds = 0;
    double idleMiB = 0;
};

// Watches the tree from its icon on until a quiet second: returns when that second began,
// the processor time used until then and the tree's memory at its end.
StartFigures settle(const bench::LaunchedProgram &program, Clock::time_point start, Clock::time_point icon)
{
    struct Sample {
        Clock::time_point at;
        double cpuSeconds;
    };
    std::vector<Sample> samples;
    const Clock::time_point deadline = icon + 120s;
    while (Clock::now() < deadline) {
        if (!program.isRunning())
            throw std::runtime_error("the program ended while settling");
        const Sample now{Clock::now(), bench::treeCpuSeconds(program.pid())};
        samples.push_back(now);
        // The latest sample a quiet span or more before this one.
        const auto first = std::find_if(samples.rbegin(), samples.rend(),
                                        [&](const Sample &sample) { return now.at - sample.at >= kQuietSpan; });
        if (first != samples.rend()) {
            const double span = std::chrono::duration<double>(now.at - first->at).count();
            if (now.cpuSeconds - first->cpuSeconds <= kIdleShare * span) {
                StartFigures figures;
                figures.toIconMs = millisecondsBetween(start, icon);
                figures.toIdleMs = millisecondsBetween(start, std::max(first->at, icon));
                figures.cpuSeconds = first->cpuSeconds;
                figures.idleMiB = double(bench::treeProportionalBytes(program.pid())) / kMiB;
                return figures;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    throw std::runtime_error("the program did not settle within two minutes");
}

// What an unclean end leaves in the library folder: the leases of a copy of this computer's
// earlier boot, of one of this boot whose process has ended, and of a copy on another computer
// that stopped renewing its lease (whose wait comes once the icon is up).
void leaveStaleLeases(const QString &appFolder)
{
    const QJsonObject here{{"computer", QSysInfo::machineHostName()},
                           {"machine", machineId()},
                           {"boot", bootId()},
                           {"processes", processNamespace()},
                           {"process", qint64(1) << 30},
                           {"started", 1},
                           {"renewed", false}};
    QJsonObject earlierBoot = here;
    earlierBoot["boot"] = "an earlier boot";
    const QJsonObject elsewhere{{"computer", "desk"}, {"machine", "another computer"}, {"renewed", true}};
    int count = 0;
    for (const QJsonObject &lease : {earlierBoot, here, elsewhere})
        writeFileAtomically(appFolder + u'/' + LibraryLease::filePrefix() + QString::number(++count),
                            QJsonDocument(lease).toJson());
}

// One start of the program over a library of `items`, as a user starts it from a menu.
StartFigures startOnce(bench::TrayDesktop &desktop, const std::string &program, int items, bool staleLeases = false)
{
    QTemporaryDir home;
    bench::prepareAppFolder(home.path() + "/data/Stashwick", items);
    if (staleLeases)
        leaveStaleLeases(home.path() + "/data/Stashwick");
    if (!QDir().mkpath(home.path() + "/run") ||
        !QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make the runtime folder");
    const std::vector<std::string> environment = desktop.userEnvironment(home.path().toStdString());
    const Clock::time_point start = Clock::now();
    StartFigures figures;
    {
        bench::LaunchedProgram launched({program}, environment);
        const std::optional<Clock::time_point> icon = desktop.waitForIcon(start + 60s);
        if (!icon)
            throw std::runtime_error("no tray icon appeared within a minute");
        figures = settle(launched, start, *icon);
    }
    if (!desktop.waitUntilEmpty(Clock::now() + 20s))
        throw std::runtime_error("the tray icon stayed after the program ended");
    return figures;
}

void benchmarkStart(const bench::Report &report, const std::string &program)
{
    if (!bench::TrayDesktop::isAvailable()) {
        std::printf("Xvfb, trayer or dbus-daemon is missing (tools/install-deps.sh): the start is not measured\n");
        return;
    }
    bench::TrayDesktop desktop;
    std::vector<bench::MultiFigureContestant> contestants;
    for (const int items : {1000, 10000})
        contestants.push_back(
            {std::to_string(items) + " items", [&desktop, &program, items] {
                 const StartFigures figures = startOnce(desktop, program, items);
                 return std::vector<double>{figures.toIconMs, figures.toIdleMs, figures.cpuSeconds, figures.idleMiB};
             }});
    // Left by unclean ends: they are to cost the start nothing before its icon.
    contestants.insert(
        contestants.begin() + 1,
        {"1000 items, three stale leases", [&desktop, &program] {
             const StartFigures figures = startOnce(desktop, program, 1000, true);
             return std::vector<double>{figures.toIconMs, figures.toIdleMs, figures.cpuSeconds, figures.idleMiB};
         }});
    contestants.push_back(
        {"plain Qt tray program", [&desktop] {
             const StartFigures figures = startOnce(desktop, kPlainTray, 0);
             return std::vector<double>{figures.toIconMs, figures.toIdleMs, figures.cpuSeconds, figures.idleMiB};
         }});
    const bench::RoundSamples samples = bench::runInterleavedRounds(contestants);
    const auto &plain = samples.back();
    const auto against = [&](const std::vector<double> &ours, const std::vector<double> &peer) {
        return std::pair(bench::summarize(peer), bench::pairedRatio(ours, peer));
    };
    for (std::size_t index = 0; index + 1 < contestants.size(); ++index) {
        const std::string library = " (" + contestants[index].name + ")";
        const auto &figures = samples[index];
        const bool largest = index + 2 == contestants.size();
        const auto [iconPeer, iconRatio] = against(figures[0], plain[0]);
        report.row({"start to tray icon on screen" + library, bench::summarize(figures[0]), "ms", iconPeer,
                    "plain Qt tray program", largest ? "ratio <= 1.3" : "", iconRatio});
        report.row(
            {"start to idle tree" + library, bench::summarize(figures[1]), "ms", std::nullopt, "", "icon + 1000"});
        report.row({"processor time, start to idle, whole tree" + library, bench::summarize(figures[2]), "s"});
        report.row({"memory once idle, whole tree" + library, bench::summarize(figures[3]), "MiB", std::nullopt, "",
                    largest ? "< 80" : ""});
    }
}

void benchmarkWebViewSave(const bench::Report &report, int port, const test::TestCertificates &certificates)
{
    const std::string keyHash = keyHashOf(certificates.serverCertificateFile).toStdString();
    std::vector<double> afterClose;
    const std::vector<bench::Summary> afterSave =
        bench::runInterleaved({{"web-view save", [&] {
                                    auto figures = runChildMode({"--webview-save", std::to_string(port),
                                                                 certificates.authorityFile.toStdString(), keyHash});
                                    afterClose.push_back(figures.at("after-close-mib"));
                                    return figures.at("after-save-mib");
                                }}});
    afterClose.erase(afterClose.begin());
    report.row({"memory after a web-view save (sound page)", afterSave.front(), "MiB"});
    report.row({"memory after closing the windows", bench::summarize(afterClose), "MiB"});
}

void benchmarkPanelSave(const bench::Report &report, int port, const QString &authority, qint64 videoBytes,
                        const QString &scratch)
{
    std::vector<double> oursPeak;
    std::vector<double> curlPeak;
    const std::string host = WebUrl::parse(kVideoPage)->host()->toStdString();
    const std::string mediaHost = WebUrl::parse(kVideo)->host()->toStdString();
    const std::string target = "127.0.0.1:" + std::to_string(port);
    const std::vector<std::string> curl{"curl",
                                        "-sSf",
                                        "--cacert",
                                        authority.toStdString(),
                                        "--connect-to",
                                        host + ":443:" + target,
                                        "--connect-to",
                                        mediaHost + ":443:" + target,
                                        "-o",
                                        (scratch + "/page.html").toStdString(),
                                        kVideoPage.toStdString(),
                                        "-o",
                                        (scratch + "/big.mp4").toStdString(),
                                        kVideo.toStdString()};
    const std::vector<bench::Summary> times = bench::runInterleaved({
        {"ours",
         [&] {
             std::int64_t peakBytes = 0;
             auto figures = runChildMode(
                 {"--panel-save", std::to_string(port), authority.toStdString(), std::to_string(videoBytes)},
                 &peakBytes);
             oursPeak.push_back(mib(peakBytes));
             return figures.at("save-ms");
         }},
        {"curl",
         [&] {
             const bench::ProcessResult result = bench::runProcess(curl);
             if (result.exitCode != 0 || QFileInfo(scratch + "/big.mp4").size() != videoBytes)
                 throw std::runtime_error("curl did not fetch the video");
             curlPeak.push_back(mib(result.peakBytes));
             return result.milliseconds;
         }},
    });
    oursPeak.erase(oursPeak.begin());
    curlPeak.erase(curlPeak.begin());
    report.row({"100 MB video pasted into the panel to saved", times[0], "ms", times[1], "curl, page + video"});
    report.row({"peak memory, 100 MB save (whole run)", bench::summarize(oursPeak), "MiB", bench::summarize(curlPeak),
                "curl, page + video"});
}

} // namespace

// application_bench [start [program]]: everything, or only the start (of another build's
// program, to compare two revisions).
int main(int argc, char **argv)
{
    const bool child = argc > 1 && QByteArray(argv[1]).startsWith("--");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (child && QByteArray(argv[1]) == "--webview-save" && argc > 4)
        prepareWebEngine(argv[4]);
    QApplication app(argc, argv);
    if (child)
        return runChild(QCoreApplication::arguments());

    const bool onlyStart = argc > 1 && QByteArray(argv[1]) == "start";
    try {
        const bench::Report report("application");
        benchmarkStart(report, onlyStart && argc > 2 ? std::string(argv[2]) : kProgram);
        if (onlyStart)
            return 0;

        const QString videoFile = hundredMegabyteVideo();
        const auto video = fileContents(videoFile);
        test::LoopbackHttpsServer server;
        serveSoundPage(server);
        serveVideoPage(server, video);
        server.start();
        const test::TestCertificates &certificates = test::testCertificates();
        benchmarkWebViewSave(report, server.port(), certificates);

        if (!bench::programExists("curl")) {
            std::printf("curl is missing (package curl): the 100 MB save is not measured\n");
            return 0;
        }
        QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/application_bench-XXXXXX"));
        benchmarkPanelSave(report, server.port(), certificates.authorityFile, qint64(video->size()), scratch.path());
    } catch (const std::exception &error) {
        std::cerr << "application_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
