// What an idle minute of the program, over libraries of 1,000 and 10,000 items, costs the
// whole desktop: the processor time the program, the tray host and the session bus spend over one
// minute in which nobody touches anything. It is measured on both kinds of tray host, each on
// an Xvfb desktop of the benchmark's own with openbox managing its windows: trayer, which
// embeds the icon's own X window (XEmbed), and xfce4-panel's notification area, a
// StatusNotifierItem host to which every change of the icon travels over the session bus. On
// each, the program runs once with its library window closed (started as at login, leaving
// only the tray item) and once with it open and shown. The times are the scheduler's, to the
// nanosecond (/proc's schedstat): the kernel's clock ticks, 10 ms each, would charge a program
// that wakes for a moment now and then a whole tick or nothing, against a goal of a few ticks.
// Each minute also names the program's threads that used the processor in it, and on the
// StatusNotifierItem host counts the icon changes the host was told of.
#include "bench/support/AppFolder.h"
#include "bench/support/EventWaits.h"
#include "bench/support/ProcessTree.h"
#include "bench/support/Report.h"
#include "bench/support/Samples.h"
#include "bench/support/TrayDesktop.h"
#include "bench/support/WindowWatch.h"
#include "platform/desktop/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace stashwick;
namespace bench = stashwick::bench;

namespace {

using namespace std::chrono_literals;

constexpr int kIdleSeconds = 60;
// A library of a person who saves now and then, and a large one: whatever the program keeps
// doing for its items shows in how the two differ.
constexpr std::array kLibrarySizes{1'000, 10'000};
// The program has settled (its library read, its window drawn, its mascot at rest) once it
// has used at most one clock tick of processor time over this many seconds in a row, and the
// worker threads of its start have ended: Qt's pool ends a thread left idle for half a
// minute, once, and an idle minute of a program started long before has none to end.
constexpr int kQuietSeconds = 5;
constexpr const char *kPoolThread = "Thread (pooled)";
constexpr long long kQuietTicks = 1;
constexpr int kSettleGuardMs = 180'000;
constexpr int kGuardMs = 60'000;
// The library window is at least 760 pixels wide; the panel and the icon are far narrower.
constexpr int kLibraryWindowWidth = 700;

enum class Window { Closed, Open };

// What a process tree used of the processors in a while, in milliseconds: its threads' time as
// the scheduler accounts it to the nanosecond (a thread that wakes for a moment now and then
// would be charged a whole clock tick or nothing, whichever tick its moment spans), and, at a
// clock tick's grain, the time of the threads that ended in the while, whose own accounts went
// with them.
struct TreeUse {
    double milliseconds = 0;
    std::map<std::string, double> threadMilliseconds;
    long long endedTicks = 0;
};

struct IdleMinute {
    TreeUse program;
    double host = 0;
    double bus = 0;
    int iconChanges = -1; // -1: not counted on this host
};

class NewIconCount : public QObject {
    Q_OBJECT

public:
    int count = 0;

public slots:
    void newIcon() { ++count; }
};

// The home of a user whose program folder holds a library of `items` items, and the
// environment of the desktop's programs: this home, the display and the session bus given.
class UserHome {
public:
    explicit UserHome(int items)
    {
        for (const char *folder : {"/data/Stashwick", "/config", "/cache", "/run"})
            QDir().mkpath(m_home.path() + folder);
        QFile::setPermissions(m_home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        bench::prepareAppFolder(m_home.path() + "/data/Stashwick", items);
    }

    QString path() const { return m_home.path(); }

    std::vector<std::string> environment(const std::string &display, const std::string &bus) const
    {
        const std::string home = m_home.path().toStdString();
        return {"PATH=/usr/bin:/bin",
                "DISPLAY=" + display,
                "DBUS_SESSION_BUS_ADDRESS=" + bus,
                "HOME=" + home,
                "XDG_DATA_HOME=" + home + "/data",
                "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_CACHE_HOME=" + home + "/cache",
                "XDG_RUNTIME_DIR=" + home + "/run",
                "QT_QPA_PLATFORM=xcb",
                "LANG=C.UTF-8"};
    }

private:
    QTemporaryDir m_home;
};

// openbox on the desktop, so that an open window is placed, framed and given the focus as a
// person's desktop does it.
void startWindowManager(std::optional<bench::LaunchedProgram> &manager, const std::vector<std::string> &environment,
                        bench::WindowWatch &watch)
{
    manager.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, environment);
    if (!bench::waitFor([&] { return watch.hasWindowManager(); }, kGuardMs))
        throw std::runtime_error("openbox did not take the screen");
}

// A fresh desktop with one tray host, its session bus and a window manager, for a user whose
// library holds `items` items.
class IdleDesktop {
public:
    explicit IdleDesktop(int items) : m_home(items), m_items(items) {}
    virtual ~IdleDesktop() = default;
    int items() const { return m_items; }
    virtual std::string hostName() const = 0;
    virtual std::vector<std::string> environment() const = 0;
    virtual bool iconShown() = 0;
    virtual bool iconGone() = 0;
    virtual pid_t hostPid() const = 0;
    virtual pid_t busPid() const = 0;
    virtual bench::WindowWatch &windows() = 0;
    // Runs `minute` and returns the icon changes the host was told of meanwhile, or -1 when
    // this host is not told of them in a form one can count from outside.
    virtual int countIconChanges(const std::function<void()> &minute)
    {
        minute();
        return -1;
    }

protected:
    const UserHome &home() const { return m_home; }

private:
    UserHome m_home;
    int m_items;
};

// trayer (XEmbed): the icon is seen when its pixels reach the tray.
class TrayerDesktop : public IdleDesktop {
public:
    explicit TrayerDesktop(int items)
        : IdleDesktop(items), m_environment(home().environment(m_desktop.display(), m_desktop.sessionBus())),
          m_windows(m_desktop.display())
    {
        startWindowManager(m_manager, m_environment, m_windows);
    }

    std::string hostName() const override { return "trayer (XEmbed)"; }
    std::vector<std::string> environment() const override { return m_environment; }
    bool iconShown() override { return m_desktop.waitForIcon(bench::TrayDesktop::Clock::now() + 20ms).has_value(); }
    bool iconGone() override { return m_desktop.waitUntilEmpty(bench::TrayDesktop::Clock::now() + 20ms); }
    pid_t hostPid() const override { return m_desktop.trayPid(); }
    pid_t busPid() const override { return m_desktop.busPid(); }
    bench::WindowWatch &windows() override { return m_windows; }

    static bool isAvailable() { return bench::TrayDesktop::isAvailable(); }

private:
    bench::TrayDesktop m_desktop;
    std::vector<std::string> m_environment;
    bench::WindowWatch m_windows;
    std::optional<bench::LaunchedProgram> m_manager;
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

// xfce4-panel's notification area (StatusNotifierItem), the xfce desktop suite's panel: the
// icon is seen when the watcher lists it.
class XfcePanelDesktop : public IdleDesktop {
public:
    explicit XfcePanelDesktop(int items) : IdleDesktop(items), m_server(1280, 1000), m_windows(m_server.display())
    {
        // The panel's configuration, with its notification area in the bottom-right corner.
        const QString settings = home().path() + "/config/xfce4/xfconf/xfce-perchannel-xml";
        if (!QDir().mkpath(settings) || !QFile::copy(STASHWICK_XFCE_PANEL_SETTINGS, settings + "/xfce4-panel.xml"))
            throw std::runtime_error("cannot write the panel's configuration");
        const QString busAddress = QStringLiteral("unix:path=%1/bus").arg(home().path());
        m_environment = home().environment(m_server.display(), busAddress.toStdString());
        m_daemon.emplace(std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                                  "--address=" + busAddress.toStdString()},
                         m_environment);
        if (!bench::waitFor([&] { return QFile::exists(home().path() + "/bus"); }, kGuardMs))
            throw std::runtime_error("the session bus did not start");
        m_bus = QDBusConnection::connectToBus(busAddress, QStringLiteral("bench"));
        if (!m_bus.isConnected())
            throw std::runtime_error("cannot reach the session bus");
        startWindowManager(m_manager, m_environment, m_windows);
        m_panel.emplace(std::vector<std::string>{"xfce4-panel", "--disable-wm-check"}, m_environment);
        if (!bench::waitFor([&] { return hostRegistered(m_bus); }, kGuardMs))
            throw std::runtime_error("xfce4-panel's notification area did not come up as a StatusNotifierItem host");
    }

    ~XfcePanelDesktop() override
    {
        m_panel.reset();
        m_manager.reset();
        m_daemon.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
    }

    std::string hostName() const override { return "xfce4-panel (StatusNotifierItem)"; }
    std::vector<std::string> environment() const override { return m_environment; }
    bool iconShown() override { return !registeredItems(m_bus).isEmpty(); }
    bool iconGone() override { return registeredItems(m_bus).isEmpty(); }
    pid_t hostPid() const override { return m_panel->pid(); }
    pid_t busPid() const override { return m_daemon->pid(); }
    bench::WindowWatch &windows() override { return m_windows; }

    int countIconChanges(const std::function<void()> &minute) override
    {
        NewIconCount newIcons;
        m_bus.connect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"),
                      &newIcons, SLOT(newIcon()));
        minute();
        m_bus.disconnect(QString(), QString(), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"),
                         &newIcons, SLOT(newIcon()));
        return newIcons.count;
    }

    static bool isAvailable()
    {
        return bench::XServer::isAvailable() && !QStandardPaths::findExecutable("xfce4-panel").isEmpty() &&
               !QStandardPaths::findExecutable("dbus-daemon").isEmpty();
    }

private:
    bench::XServer m_server;
    bench::WindowWatch m_windows;
    std::vector<std::string> m_environment;
    std::optional<bench::LaunchedProgram> m_daemon;
    QDBusConnection m_bus{QString()};
    std::optional<bench::LaunchedProgram> m_manager;
    std::optional<bench::LaunchedProgram> m_panel;
};

long long processTicks(pid_t pid)
{
    return std::llround(bench::treeCpuSeconds(pid) * double(sysconf(_SC_CLK_TCK)));
}

// Waits until the program has come to rest: kQuietSeconds in a row in which it used at most
// kQuietTicks of processor time, and no worker thread left.
void settle(pid_t pid, const std::string &program)
{
    std::deque<long long> lastTicks{processTicks(pid)};
    const QDeadlineTimer guard(kSettleGuardMs);
    while (lastTicks.size() <= std::size_t(kQuietSeconds) || lastTicks.back() - lastTicks.front() > kQuietTicks ||
           bench::threadTicks(pid).contains(kPoolThread)) {
        if (guard.hasExpired())
            throw std::runtime_error(program + " did not come to rest");
        bench::runEventsFor(1000);
        lastTicks.push_back(processTicks(pid));
        if (lastTicks.size() > std::size_t(kQuietSeconds) + 1)
            lastTicks.pop_front();
    }
}

// What each thread used between the two readings, where it used anything.
template <typename Amount>
std::map<std::string, Amount> usedBetween(const std::map<std::string, Amount> &before,
                                          const std::map<std::string, Amount> &after)
{
    std::map<std::string, Amount> used;
    for (const auto &[name, amount] : after) {
        const auto earlier = before.find(name);
        const Amount more = amount - (earlier == before.end() ? 0 : earlier->second);
        if (more > 0)
            used[name] = more;
    }
    return used;
}

// What a process tree has used of the processors so far, read at one moment.
struct TreeReading {
    long long ticks = 0;
    std::map<std::string, long long> threadTicks;
    std::map<std::string, double> threadMilliseconds;

    explicit TreeReading(pid_t root)
        : ticks(processTicks(root)), threadTicks(bench::threadTicks(root)),
          threadMilliseconds(bench::threadMilliseconds(root))
    {
    }
};

TreeUse usedBetween(const TreeReading &before, const TreeReading &after)
{
    TreeUse use;
    use.threadMilliseconds = usedBetween(before.threadMilliseconds, after.threadMilliseconds);
    long long livingTicks = 0;
    for (const auto &[name, ticks] : usedBetween(before.threadTicks, after.threadTicks))
        livingTicks += ticks;
    use.endedTicks = std::max(0LL, after.ticks - before.ticks - livingTicks);
    use.milliseconds = double(use.endedTicks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    for (const auto &[name, milliseconds] : use.threadMilliseconds)
        use.milliseconds += milliseconds;
    return use;
}

// Starts the program, waits until its icon is in the tray and its window in the state asked
// for, lets it settle, and measures the minute after.
IdleMinute measure(IdleDesktop &desktop, const std::vector<std::string> &argv, Window window)
{
    const std::string &program = argv.front();
    IdleMinute minute;
    {
        bench::LaunchedProgram launched(argv, desktop.environment());
        const pid_t pid = launched.pid();
        const auto windowAsAsked = [&] {
            return desktop.windows().showsWindowOf(pid, kLibraryWindowWidth) == (window == Window::Open);
        };
        if (!bench::waitFor([&] { return desktop.iconShown(); }, kGuardMs))
            throw std::runtime_error(program + ": its icon did not reach " + desktop.hostName());
        if (!bench::waitFor(windowAsAsked, kGuardMs))
            throw std::runtime_error(program + ": its library window is not " +
                                     (window == Window::Open ? "shown" : "closed"));
        settle(pid, program);
        if (!windowAsAsked())
            throw std::runtime_error(program + ": its library window changed while it settled");

        const TreeReading program0(pid);
        const TreeReading host0(desktop.hostPid());
        const TreeReading bus0(desktop.busPid());
        minute.iconChanges = desktop.countIconChanges([] { bench::runEventsFor(kIdleSeconds * 1000); });
        minute.program = usedBetween(program0, TreeReading(pid));
        minute.host = usedBetween(host0, TreeReading(desktop.hostPid())).milliseconds;
        minute.bus = usedBetween(bus0, TreeReading(desktop.busPid())).milliseconds;
    }
    if (!bench::waitFor([&] { return desktop.iconGone(); }, kGuardMs))
        throw std::runtime_error(program + ": its icon stayed after it ended");
    return minute;
}

// The threads that used the processor in the minute, by name, with their milliseconds, and the
// clock ticks of those that ended in it.
std::string threadsText(const TreeUse &use)
{
    std::string text;
    for (const auto &[name, milliseconds] : use.threadMilliseconds) {
        char figure[32];
        std::snprintf(figure, sizeof figure, " %.2f ms", milliseconds);
        text += (text.empty() ? "" : ", ") + name + figure;
    }
    if (use.endedTicks > 0)
        text +=
            (text.empty() ? "" : ", ") + std::string("threads that ended ") + std::to_string(use.endedTicks) + " ticks";
    return text.empty() ? "none" : text;
}

// The program in both window states and the plain Qt tray program, interleaved on one desktop.
void measureOn(IdleDesktop &desktop, const std::string &program, bench::InterleavedOptions options,
               const bench::Report &report)
{
    const std::string host = desktop.hostName();
    const auto minuteOf = [&desktop, &host](const std::string &name, const std::vector<std::string> &argv,
                                            Window window) {
        const IdleMinute minute = measure(desktop, argv, window);
        std::printf("%s, %d items, %s: threads that ran: %s\n", host.c_str(), desktop.items(), name.c_str(),
                    threadsText(minute.program).c_str());
        std::fflush(stdout);
        const double used = minute.program.milliseconds;
        return std::vector<double>{used, minute.host, minute.bus, used + minute.host + minute.bus,
                                   double(minute.iconChanges)};
    };
    // Started as at login, the program leaves only its tray item on screen, as it spends most
    // of its life; started by hand, its library window comes up and stays.
    const bench::RoundSamples samples = bench::runInterleavedRounds(
        {{"window closed",
          [&] {
              return minuteOf("window closed", {program, "--login-launch"}, Window::Closed);
          }},
         {"window open", [&] { return minuteOf("window open", {program}, Window::Open); }},
         {"plain Qt tray program",
          [&] { return minuteOf("plain Qt tray program", {STASHWICK_PLAIN_TRAY}, Window::Closed); }}},
        options);
    const auto &plain = samples[2];
    const std::string library = " (" + std::to_string(desktop.items()) + " items)";
    for (const std::size_t state : {0u, 1u}) {
        const auto &ours = samples[state];
        const std::string where = "idle minute, " + host + ", window " + (state == 0 ? "closed" : "open") + ": ";
        const auto row = [&](const std::string &name, int figure, const char *unit, const std::string &goal) {
            return bench::Figure{where + name,
                                 bench::summarize(ours[figure]),
                                 unit,
                                 bench::summarize(plain[figure]),
                                 "plain Qt tray program",
                                 goal,
                                 bench::pairedRatio(ours[figure], plain[figure])};
        };
        report.row(row("the program's processor time" + library, 0, "ms", "< 30"));
        report.row(row("the tray host's", 1, "ms", ""));
        report.row(row("the session bus's", 2, "ms", ""));
        report.row(row("all three together", 3, "ms", "< 100"));
        if (ours[4].front() >= 0)
            report.row({where + "icon changes sent to the host", bench::summarize(ours[4]), "",
                        bench::summarize(plain[4]), "plain Qt tray program"});
    }
}

} // namespace

// application_tray_idle_bench [--samples N] [--host trayer|xfce4-panel] [--items N]
// [--program PATH]: idle minutes of the program, its library window closed and open, and of a
// plain Qt tray program, interleaved, on trayer and on xfce4-panel, each on a fresh desktop for
// a library of 1,000 and one of 10,000 items; or on the one host, or for the one library size,
// given. The program is the one built beside the benchmark, or the one at PATH (another
// build's, to set two versions side by side).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Each sample starts the program afresh and lets it settle first: no warm-up round.
    bench::InterleavedOptions options{0, 3};
    QString onlyHost;
    int onlyItems = 0;
    std::string program = STASHWICK_PROGRAM;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--samples")
            options.samples = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == "--host")
            onlyHost = arguments[i + 1];
        else if (arguments[i] == "--items")
            onlyItems = arguments[i + 1].toInt();
        else if (arguments[i] == "--program")
            program = arguments[i + 1].toStdString();
    }
    const auto measures = [&onlyHost](const char *host) { return onlyHost.isEmpty() || onlyHost == host; };
    const std::vector<int> sizes =
        onlyItems > 0 ? std::vector<int>{onlyItems} : std::vector<int>(kLibrarySizes.begin(), kLibrarySizes.end());
    if (QStandardPaths::findExecutable("openbox").isEmpty()) {
        std::printf("openbox is missing: the idle minute is not measured\n");
        return 0;
    }
    std::printf("processor times are the scheduler's; threads that end are counted in the kernel's clock ticks of "
                "%.0f ms\n",
                1000.0 / double(sysconf(_SC_CLK_TCK)));
    const bench::Report report("application_tray_idle");
    try {
        // One desktop at a time: a display given to the benchmark serves one X server.
        if (measures("trayer") && !TrayerDesktop::isAvailable()) {
            std::printf("Xvfb, dbus-daemon or trayer is missing: the idle minute on trayer is not measured\n");
        } else if (measures("trayer")) {
            for (const int items : sizes) {
                TrayerDesktop desktop(items);
                measureOn(desktop, program, options, report);
            }
        }
        if (measures("xfce4-panel") && !XfcePanelDesktop::isAvailable()) {
            std::printf("Xvfb, dbus-daemon or xfce4-panel is missing: the idle minute on xfce4-panel is not "
                        "measured\n");
        } else if (measures("xfce4-panel")) {
            for (const int items : sizes) {
                XfcePanelDesktop desktop(items);
                measureOn(desktop, program, options, report);
            }
        }
    } catch (const std::exception &error) {
        std::cerr << "application_tray_idle_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

#include "application_tray_idle_bench.moc"
