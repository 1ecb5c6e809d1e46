// Times the application's start: from the process's own start to the library loaded and
// the tray item (or, with no tray host, its panel window) shown, and the peak proportional
// share of memory of the process on its way there, with libraries of 1,000 and 10,000 items.
// Every start is a fresh process (this program again, with --items) over a library written
// beforehand, with the terms accepted and no web engine loaded.
#include "bench/support/ProcessRun.h"
#include "bench/support/Report.h"
#include "core/AtomicFile.h"
#include "core/LibrarySnapshot.h"
#include "shell/Application.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace stashwick;
using namespace stashwick::bench;

namespace {

const int kSizes[] = {1000, 10000};

SavedItem benchItem(int index)
{
    const QString post = QString::number(7300000000000000000LL + index);
    const SourceLink source = SourceLink::fromJson(JsonReader(
        QJsonObject{{"url", "https://www.example.com/@maker/video/" + post}, {"identity", "video:" + post}}));
    return SavedItem(QUuid::createUuid(), source, index % 7 == 0 ? MediaKind::Audio : MediaKind::Video,
                     "Maker " + QString::number(index % 500),
                     "A caption of a typical length\nand a second line " + post, 15.25 + index % 60, 1080, 1920,
                     4000000 + index, {}, TimePoint{780000000.0 + index});
}

void writeLibrary(const QString &appFolder, int items)
{
    LibrarySnapshot library;
    for (int index = 0; index < items; ++index)
        library.items << benchItem(index);
    QDir().mkpath(appFolder);
    writeFileAtomically(appFolder + "/library.json", library.toJson());
    PreferencesStore(appFolder + "/preferences.json").setNumber(AppModel::kTermsAcceptedKey, 780000000.0);
}

// Seconds since this process started, from the kernel's own clocks.
double secondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name (which may hold spaces) start at its closing parenthesis.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    const double upSeconds = uptime.readAll().split(' ').value(0).toDouble();
    return upSeconds - startTicks / double(sysconf(_SC_CLK_TCK));
}

QByteArray procLine(const char *file, const QByteArray &prefix)
{
    QFile status(QString::fromLatin1(file));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

bool webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("WebEngine");
}

// The child: one start of the application over the library in `appFolder`. Prints the
// milliseconds since the process started, then what it saw.
int measure(const QString &appFolder, int items)
{
    QTemporaryDir dir;
    Environment environment;
    environment.appFolder = appFolder;
    environment.socketPath = dir.filePath("stashwick.socket");
    environment.programPath = QCoreApplication::applicationFilePath();
    environment.autostartFolder = dir.filePath("autostart");
    environment.showLocationWarning = [](const LocationWarning &) {};
    const auto application = composeApplication(std::move(environment));
    application->finishLaunching({});
    const AppModel &model = application->services().model();
    // The tray item (or the panel window) is shown within the launch step; the library
    // loads after it.
    const bool shown = application->tray().hasTrayIcon() || application->tray().panel().isVisible();
    QDeadlineTimer deadline(600'000);
    while (!model.isLibraryLoaded() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double seconds = secondsSinceProcessStart();
    if (!shown || !model.isLibraryLoaded() || model.library().items.size() != items) {
        std::fprintf(stderr, "the library of %d items did not load\n", items);
        return 1;
    }
    std::printf("%.3f ms: %d items, library loaded and %s shown; resident %s; web engine %s\n", seconds * 1000, items,
                application->tray().hasTrayIcon() ? "tray item" : "panel window",
                procLine("/proc/self/status", "VmRSS:").constData(), webEngineLoaded() ? "loaded" : "not loaded");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--items") {
        QApplication app(argc, argv);
        return measure(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2]));
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::vector<MultiFigureContestant> starts;
    std::string lastSeen;
    for (const int items : kSizes) {
        const QString appFolder = dir.filePath(QStringLiteral("Stashwick-%1").arg(items));
        writeLibrary(appFolder, items);
        const std::vector<std::string> argv = {thisProgram(), "--items", std::to_string(items),
                                               appFolder.toStdString()};
        starts.push_back({std::to_string(items), [argv, &lastSeen] {
                              const ProcessResult result = runChecked(argv);
                              lastSeen = result.output;
                              return std::vector<double>{std::stod(result.output), mebibytes(result.peakBytes)};
                          }});
    }
    try {
        const auto summaries = runInterleaved(starts);
        std::printf("last start seen: %s", lastSeen.c_str());
        const Report report("startup");
        for (std::size_t index = 0; index < starts.size(); ++index) {
            const std::string items = starts[index].name + " items";
            report.row({"start to library shown, " + items, summaries[index][0], "ms"});
            report.row({"start, peak PSS, " + items, summaries[index][1], "MiB"});
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
