// The animated tray icon against a real tray host: how many new icon pictures per second the
// program hands to its tray icon while the mascot animates at its fastest (the thinking clip
// while a link is being resolved), and how many of them reach the screen through the host
// (Xvfb with trayer, the X tray protocol). When both agree, the host keeps up with the rate
// the program caps its icon changes at. A plain tray icon offered twice that rate shows how
// far the host keeps up beyond it.
//
// The program side runs this benchmark again in a child mode that puts the application
// together as main() does, with a link resolver that never answers, so that the mascot goes
// on thinking; it counts its own icon changes on its own clock. This side meanwhile reads
// the tray's pixels back to back and counts each new picture.
#include "bench/support/EventWaits.h"
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "bench/support/Samples.h"
#include "bench/support/TrayDesktop.h"
#include "core/AtomicFile.h"
#include "platform/PreferencesStore.h"
#include "shell/Application.h"
#include "shell/TrayItem.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

using namespace stashwick;
namespace bench = stashwick::bench;

namespace {

using Clock = bench::TrayDesktop::Clock;
using namespace std::chrono_literals;

// Long enough for a few hundred pictures at the rates in question.
constexpr double kCountSeconds = 4;
// The mascot's first clip starts a moment after its sheet loads.
constexpr double kWarmUpSeconds = 1;
// Twice the cap, for the host's own limit.
constexpr int kFloodPerSecond = 2 * MenuBarIcon::kMaxIconChangesPerSecond;
// Only a hang reaches this.
constexpr int kGuardMs = 60'000;

const QString kLink = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123451");

bool waitFor(const std::function<bool()> &condition)
{
    return bench::waitFor(condition, kGuardMs);
}

void runEventsFor(Scheduler &clock, double seconds)
{
    const double until = clock.monotonicSeconds() + seconds;
    while (clock.monotonicSeconds() < until)
        bench::runEventsFor(5);
}

// Resolving a link never ends until it is cancelled.
SavePipeline::Operations resolvingForever()
{
    SavePipeline::Operations operations;
    operations.inspect = [](const SourceLink &, const CancellationToken &token) -> SavePipeline::Prepared {
        token.sleepFor(std::chrono::milliseconds(kGuardMs));
        throw std::runtime_error("the benchmark's resolver was left waiting");
    };
    return operations;
}

// Child: the application on the benchmark's desktop, its mascot thinking; writes how many
// icon changes it published over its counting span into `resultFile`, and marks the span's
// start with a file beside it.
int animate(const QString &resultFile)
{
    Application application(Environment::ofThisUser(resolvingForever()));
    application.finishLaunching({});
    AppModel &model = application.services().model();
    if (!waitFor([&] { return model.isLibraryLoaded() && application.tray().hasTrayIcon(); })) {
        std::cerr << "the application did not come up with a tray icon\n";
        return 1;
    }
    model.submit(kLink);
    if (!model.saveState().is<SaveState::Resolving>()) {
        std::cerr << "the link did not start resolving\n";
        return 1;
    }
    Scheduler &clock = application.services().scheduler();
    runEventsFor(clock, kWarmUpSeconds);
    int published = 0;
    QObject::connect(&application.tray().mascotIcon(), &MenuBarIcon::iconChanged, [&published] { ++published; });
    QFile(resultFile + ".counting").open(QIODevice::WriteOnly);
    const double start = clock.monotonicSeconds();
    runEventsFor(clock, kCountSeconds);
    const double seconds = clock.monotonicSeconds() - start;
    writeFileAtomically(resultFile, QStringLiteral("%1 %2\n").arg(published).arg(seconds).toUtf8());
    model.cancelSave();
    return 0;
}

// Child: a plain tray icon given a new picture kFloodPerSecond times a second; writes how
// many it was given over its counting span, as animate() does.
int flood(const QString &resultFile)
{
    std::vector<QIcon> pictures;
    for (int hue = 0; hue < 360; hue += 12) {
        QPixmap picture(22, 22);
        picture.fill(QColor::fromHsv(hue, 200, 230));
        pictures.emplace_back(picture);
    }
    QSystemTrayIcon icon(pictures.front());
    icon.show();
    if (!waitFor([&] { return icon.geometry().isValid(); })) {
        std::cerr << "the tray icon did not dock\n";
        return 1;
    }
    int given = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] { icon.setIcon(pictures[std::size_t(++given) % pictures.size()]); });
    ticks.start(1000 / kFloodPerSecond);
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() >= kWarmUpSeconds * 1000; });
    QFile(resultFile + ".counting").open(QIODevice::WriteOnly);
    const int before = given;
    const qint64 start = clock.nsecsElapsed();
    waitFor([&] { return clock.nsecsElapsed() - start >= qint64(kCountSeconds * 1e9); });
    const double seconds = double(clock.nsecsElapsed() - start) / 1e9;
    writeFileAtomically(resultFile, QStringLiteral("%1 %2\n").arg(given - before).arg(seconds).toUtf8());
    return 0;
}

bool waitForFile(const QString &path, Clock::time_point deadline)
{
    while (!QFileInfo::exists(path)) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct Rates {
    double published = 0;
    double seen = 0;
    double reads = 0;
};

// One run of a child mode ("--animate" or "--flood"): the rate it gave its icon pictures at
// and the rate the screen saw them.
Rates measureOnce(bench::TrayDesktop &desktop, const std::string &mode)
{
    QTemporaryDir home;
    const QString appFolder = home.path() + "/data/Stashwick";
    if (!QDir().mkpath(appFolder) || !QDir().mkpath(home.path() + "/run") ||
        !QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make the user's folders");
    PreferencesStore(appFolder + "/preferences.json").setNumber(AppModel::kTermsAcceptedKey, 780000000.0);
    const QString resultFile = home.path() + "/published";
    Rates rates;
    {
        bench::LaunchedProgram program({bench::thisProgram(), mode, resultFile.toStdString()},
                                       desktop.userEnvironment(home.path().toStdString()));
        if (!desktop.waitForIcon(Clock::now() + 60s))
            throw std::runtime_error("no tray icon appeared within a minute");
        if (!waitForFile(resultFile + ".counting", Clock::now() + 60s))
            throw std::runtime_error("the program did not start animating");
        const Clock::time_point start = Clock::now();
        const bench::TrayDesktop::PictureChanges seen = desktop.countPictureChanges(
            start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kCountSeconds)));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        rates.seen = seen.changes / seconds;
        rates.reads = seen.reads / seconds;
        if (!waitForFile(resultFile, Clock::now() + 60s))
            throw std::runtime_error("the program did not report its icon changes");
        QFile result(resultFile);
        if (!result.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the program's count");
        const QList<QByteArray> fields = result.readAll().simplified().split(' ');
        rates.published = fields.value(0).toDouble() / fields.value(1).toDouble();
    }
    if (!desktop.waitUntilEmpty(Clock::now() + 20s))
        throw std::runtime_error("the tray icon stayed after the program ended");
    return rates;
}

} // namespace

// application_tray_bench: the icon's rates on a tray host of the benchmark's own.
int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]).startsWith("--")) {
        QApplication app(argc, argv);
        const QString resultFile = QString::fromLocal8Bit(argv[2]);
        return QByteArray(argv[1]) == "--animate" ? animate(resultFile) : flood(resultFile);
    }
    QCoreApplication app(argc, argv);
    if (!bench::TrayDesktop::isAvailable()) {
        std::printf("Xvfb, trayer or dbus-daemon is missing (tools/install-deps.sh): the tray icon is not measured\n");
        return 0;
    }
    try {
        const bench::Report report("application_tray");
        bench::TrayDesktop desktop;
        const auto contestant = [&desktop](const std::string &name, const std::string &mode) {
            return bench::MultiFigureContestant{
                name, [&desktop, mode] {
                    const Rates rates = measureOnce(desktop, mode);
                    return std::vector<double>{rates.published, rates.seen, rates.reads};
                }};
        };
        const auto figures =
            bench::runInterleaved({contestant("thinking mascot", "--animate"), contestant("flooded icon", "--flood")});
        const std::string cap = std::to_string(MenuBarIcon::kMaxIconChangesPerSecond);
        const std::string flood = std::to_string(kFloodPerSecond);
        report.row({"tray icon pictures published, per second", figures[0][0], "/s", std::nullopt, "", "<= " + cap});
        report.row({"tray icon pictures on screen through trayer, per second", figures[0][1], "/s", figures[0][0],
                    "published", "= published"});
        report.row({"plain tray icon given " + flood + " pictures a second: given", figures[1][0], "/s"});
        report.row({"plain tray icon given " + flood + " pictures a second: on screen", figures[1][1], "/s",
                    figures[1][0], "given"});
        report.row({"tray pixel reads, per second (must far exceed the pictures)", figures[0][2], "/s"});
    } catch (const std::exception &error) {
        std::cerr << "application_tray_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
