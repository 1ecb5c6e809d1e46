// What an idle minute of the program costs the whole desktop: the processor time the program,
// the tray host and the session bus spend over one minute in which nobody touches anything,
// with the icon on a StatusNotifierItem host (xfce4-panel's notification area on Xvfb, on a
// session bus of the benchmark's own), where every change of the icon travels over the bus
// and the host redraws it. It also counts the icon changes the host was told of.
#include "bench/support/EventWaits.h"
#include "bench/support/ProcessTree.h"
#include "bench/support/Report.h"
#include "bench/support/TrayDesktop.h"
#include "model/AppModel.h"
#include "platform/PreferencesStore.h"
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

using namespace stashwick;
namespace bench = stashwick::bench;

namespace {

constexpr int kIdleSeconds = 60;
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

IdleMinute measure()
{
    QTemporaryDir home;
    const std::string homePath = home.path().toStdString();
    for (const char *folder : {"/data/Stashwick", "/config", "/cache", "/run"})
        QDir().mkpath(home.path() + folder);
    QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PreferencesStore(home.path() + "/data/Stashwick/preferences.json")
        .setNumber(AppModel::kTermsAcceptedKey, 780000000.0);
    // The xfce desktop suite's panel, its notification area in the bottom-right corner.
    const QString settings = home.path() + "/config/xfce4/xfconf/xfce-perchannel-xml";
    if (!QDir().mkpath(settings) || !QFile::copy(STASHWICK_XFCE_PANEL_SETTINGS, settings + "/xfce4-panel.xml"))
        throw std::runtime_error("cannot write the panel's configuration");

    bench::XServer server(1280, 1000);
    const QString busAddress = QStringLiteral("unix:path=%1/bus").arg(home.path());
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin",
                                            "DISPLAY=" + server.display(),
                                            "DBUS_SESSION_BUS_ADDRESS=" + busAddress.toStdString(),
                                            "HOME=" + homePath,
                                            "XDG_DATA_HOME=" + homePath + "/data",
                                            "XDG_CONFIG_HOME=" + homePath + "/config",
                                            "XDG_CACHE_HOME=" + homePath + "/cache",
                                            "XDG_RUNTIME_DIR=" + homePath + "/run",
                                            "QT_QPA_PLATFORM=xcb",
                                            "LANG=C.UTF-8"};
    bench::LaunchedProgram daemon(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + busAddress.toStdString()}, environment);
    if (!bench::waitFor([&] { return QFile::exists(home.path() + "/bus"); }, kGuardMs))
        throw std::runtime_error("the session bus did not start");
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("bench"));
    if (!bus.isConnected())
        throw std::runtime_error("cannot reach the session bus");
    bench::LaunchedProgram panel({"xfce4-panel", "--disable-wm-check"}, environment);
    if (!bench::waitFor([&] { return hostRegistered(bus); }, kGuardMs))
        throw std::runtime_error("xfce4-panel's notification area did not come up as a StatusNotifierItem host");
    bench::LaunchedProgram program({STASHWICK_PROGRAM}, environment);
    if (!bench::waitFor([&] { return !registeredItems(bus).isEmpty(); }, kGuardMs))
        throw std::runtime_error("the program's icon did not reach the host");
    bench::runEventsFor(kSettleSeconds * 1000);

    NewIconCount newIcons;
    bus.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"),
                &newIcons, SLOT(newIcon()));
    IdleMinute minute;
    const double program0 = bench::treeCpuSeconds(program.pid());
    const double host0 = bench::treeCpuSeconds(panel.pid());
    const double bus0 = bench::treeCpuSeconds(daemon.pid());
    bench::runEventsFor(kIdleSeconds * 1000);
    minute.program = (bench::treeCpuSeconds(program.pid()) - program0) * 1000;
    minute.host = (bench::treeCpuSeconds(panel.pid()) - host0) * 1000;
    minute.bus = (bench::treeCpuSeconds(daemon.pid()) - bus0) * 1000;
    minute.iconChanges = newIcons.count;
    QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
    return minute;
}

bool available()
{
    for (const char *program : {"Xvfb", "dbus-daemon", "xfce4-panel"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            return false;
    return true;
}

} // namespace

// application_tray_idle_bench: one idle minute of the program on a StatusNotifierItem host.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!available()) {
        std::printf("Xvfb, dbus-daemon or xfce4-panel is missing: the idle minute is not measured\n");
        return 0;
    }
    try {
        const bench::Report report("application_tray_idle");
        const IdleMinute minute = measure();
        report.row({"idle minute: the program's processor time", bench::summarize({minute.program}), "ms"});
        report.row({"idle minute: the tray host's (xfce4-panel)", bench::summarize({minute.host}), "ms"});
        report.row({"idle minute: the session bus's", bench::summarize({minute.bus}), "ms"});
        report.row({"idle minute: all three together", bench::summarize({minute.program + minute.host + minute.bus}),
                    "ms", std::nullopt, "", "< 100"});
        report.row({"idle minute: icon changes sent to the host", bench::summarize({double(minute.iconChanges)}), ""});
    } catch (const std::exception &error) {
        std::cerr << "application_tray_idle_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

#include "application_tray_idle_bench.moc"
