// What an idle minute of the program, over a library of 10,000 items, costs the whole
// desktop: the processor time the program, the tray host and the session bus spend over one
// minute in which nobody touches anything, with the icon on a StatusNotifierItem host (xfce4-panel's notification area
// on Xvfb, on a session bus of the benchmark's own), where every change of the icon travels over the bus and the host
// redraws it. It also counts the icon changes the host was told of.
#include "bench/support/AppFolder.h"
#include "bench/support/EventWaits.h"
#include "bench/support/ProcessTree.h"
#include "bench/support/Report.h"
#include "bench/support/Samples.h"
#include "bench/support/TrayDesktop.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace stashwick;
namespace bench = stashwick::bench;

namespace {

constexpr int kIdleSeconds = 60;
// A large library: whatever the program keeps doing for its items shows.
constexpr int kLibraryItems = 10'000;
// The program loads its library and the mascot takes its resting pose.
constexpr int kSettleSeconds = 15;
constexpr int kGuardMs = 60'000;

class NewIconCount : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    void newIcon() { ++count; }
};

QVariant watcherProperty(const QDBusConnection &bus, const QString &name)
{
    QDBusMessage question =
        QDBusMessage::createMethodCall(StatusNotifierItem::kWatcherService, StatusNotifierItem::kWatcherPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QStringLiteral("org.kde.StatusNotifierWatcher") << name;
    const QDBusMessage reply = bus.call(question, QDBus::Block, 2000);
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QStringList registeredItems(const QDBusConnection &bus)
{
    return watcherProperty(bus, QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
}

bool hostRegistered(const QDBusConnection &bus)
{
    return watcherProperty(bus, QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
}

struct IdleMinute {
    double program = 0;
    double host = 0;
    double bus = 0;
    int iconChanges = 0;
};

// A session of the benchmark's own: Xvfb, a session bus and xfce4-panel as its tray host, and
// a home whose program folder holds a library of kLibraryItems items.
class IdleDesktop {
public:
    IdleDesktop() : m_server(1280, 1000)
    {
        const std::string homePath = m_home.path().toStdString();
        for (const char *folder : {"/data/Stashwick", "/config", "/cache", "/run"})
            QDir().mkpath(m_home.path() + folder);
        QFile::setPermissions(m_home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        bench::prepareAppFolder(m_home.path() + "/data/Stashwick", kLibraryItems);
        // The xfce desktop suite's panel, its notification area in the bottom-right corner.
        const QString settings = m_home.path() + "/config/xfce4/xfconf/xfce-perchannel-xml";
        if (!QDir().mkpath(settings) || !QFile::copy(STASHWICK_XFCE_PANEL_SETTINGS, settings + "/xfce4-panel.xml"))
            throw std::runtime_error("cannot write the panel's configuration");

        const QString busAddress = QStringLiteral("unix:path=%1/bus").arg(m_home.path());
        m_environment = {"PATH=/usr/bin:/bin",
                         "DISPLAY=" + m_server.display(),
                         "DBUS_SESSION_BUS_ADDRESS=" + busAddress.toStdString(),
                         "HOME=" + homePath,
                         "XDG_DATA_HOME=" + homePath + "/data",
                         "XDG_CONFIG_HOME=" + homePath + "/config",
                         "XDG_CACHE_HOME=" + homePath + "/cache",
                         "XDG_RUNTIME_DIR=" + homePath + "/run",
                         "QT_QPA_PLATFORM=xcb",
                         "LANG=C.UTF-8"};
        m_daemon.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                  "--address=" + busAddress.toStdString()},
                         m_environment);
        if (!bench::waitFor([&] { return QFile::exists(m_home.path() + "/bus"); }, kGuardMs))
            throw std::runtime_error("the session bus did not start");
        m_bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("bench"));
        if (!m_bus.isConnected())
            throw std::runtime_error("cannot reach the session bus");
        m_panel.emplace(std::vector<std::string>{"xfce4-panel", "--disable-wm-check"}, m_environment);
        if (!bench::waitFor([&] { return hostRegistered(m_bus); }, kGuardMs))
            throw std::runtime_error("xfce4-panel's notification area did not come up as a StatusNotifierItem host");
    }

    ~IdleDesktop()
    {
        m_panel.reset();
        m_daemon.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
    }

    // Starts the program, lets it settle, and measures the minute after.
    IdleMinute measure(const std::vector<std::string> &argv)
    {
        const std::string &program = argv.front();
        IdleMinute minute;
        {
            bench::LaunchedProgram launched(argv, m_environment);
            if (!bench::waitFor([&] { return !registeredItems(m_bus).isEmpty(); }, kGuardMs))
                throw std::runtime_error(program + ": its icon did not reach the host");
            bench::runEventsFor(kSettleSeconds * 1000);

            NewIconCount newIcons;
            m_bus.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"),
                          &newIcons, SLOT(newIcon()));
            const double program0 = bench::treeCpuSeconds(launched.pid());
            const double host0 = bench::treeCpuSeconds(m_panel->pid());
            const double bus0 = bench::treeCpuSeconds(m_daemon->pid());
            bench::runEventsFor(kIdleSeconds * 1000);
            minute.program = (bench::treeCpuSeconds(launched.pid()) - program0) * 1000;
            minute.host = (bench::treeCpuSeconds(m_panel->pid()) - host0) * 1000;
            minute.bus = (bench::treeCpuSeconds(m_daemon->pid()) - bus0) * 1000;
            minute.iconChanges = newIcons.count;
            m_bus.disconnect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"),
                             QStringLiteral("NewIcon"), &newIcons, SLOT(newIcon()));
        }
        if (!bench::waitFor([&] { return registeredItems(m_bus).isEmpty(); }, kGuardMs))
            throw std::runtime_error(program + ": its icon stayed after it ended");
        return minute;
    }

private:
    QTemporaryDir m_home;
    bench::XServer m_server;
    std::vector<std::string> m_environment;
    std::optional<bench::LaunchedProgram> m_daemon;
    QDBusConnection m_bus{QString()};
    std::optional<bench::LaunchedProgram> m_panel;
};

bool available()
{
    for (const char *program : {"Xvfb", "dbus-daemon", "xfce4-panel"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return false;
    return true;
}

} // namespace

// application_tray_idle_bench [--samples N]: idle minutes of the program and of a plain Qt
// tray program, interleaved, on a StatusNotifierItem host.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!available()) {
        std::printf("Xvfb, dbus-daemon or xfce4-panel is missing: the idle minute is not measured\n");
        return 0;
    }
    const QStringList arguments = app.arguments();
    bench::InterleavedOptions options{1, 3};
    if (arguments.size() == 3 && arguments[1] == "--samples")
        options.samples = std::max(1, arguments[2].toInt());
    try {
        IdleDesktop desktop;
        const auto minuteOf = [&desktop](const std::vector<std::string> &argv) {
            const IdleMinute minute = desktop.measure(argv);
            return std::vector<double>{minute.program, minute.host, minute.bus,
                                       minute.program + minute.host + minute.bus, double(minute.iconChanges)};
        };
        // Started as at login, the program leaves only its tray item on screen, as it spends
        // most of its life.
        const bench::RoundSamples samples =
            bench::runInterleavedRounds({{"program",
                                          [&] {
                                              return minuteOf({STASHWICK_PROGRAM, "--login-launch"});
                                          }},
                                         {"plain Qt tray program", [&] { return minuteOf({STASHWICK_PLAIN_TRAY}); }}},
                                        options);
        const auto &ours = samples[0], &plain = samples[1];
        const auto row = [&](const std::string &name, int figure, const char *unit, const std::string &goal) {
            return bench::Figure{name,
                                 bench::summarize(ours[figure]),
                                 unit,
                                 bench::summarize(plain[figure]),
                                 "plain Qt tray program",
                                 goal,
                                 bench::pairedRatio(ours[figure], plain[figure])};
        };
        std::printf("processor times are read in the kernel's clock ticks of %.0f ms\n",
                    1000.0 / double(sysconf(_SC_CLK_TCK)));
        const bench::Report report("application_tray_idle");
        const std::string library = " (" + std::to_string(kLibraryItems) + " items)";
        report.row(row("idle minute: the program's processor time" + library, 0, "ms", "< 30"));
        report.row(row("idle minute: the tray host's (xfce4-panel)", 1, "ms", ""));
        report.row(row("idle minute: the session bus's", 2, "ms", ""));
        report.row(row("idle minute: all three together", 3, "ms", "< 100"));
        report.row({"idle minute: icon changes sent to the host", bench::summarize(ours[4]), "",
                    bench::summarize(plain[4]), "plain Qt tray program"});
    } catch (const std::exception &error) {
        std::cerr << "application_tray_idle_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

#include "application_tray_idle_bench.moc"
