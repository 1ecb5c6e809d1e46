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
// Each thread's time is read once a second, so that one that ends in the minute is counted too.
// Each minute also names the program's threads that used the processor in it and counts the
// times they were put on a processor (their wakes, which a busy machine does not change), and on
// the StatusNotifierItem host counts the icon changes the host was told of.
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
#include <set>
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

// What a process tree used of the processors in a while, in milliseconds, as the scheduler
// accounts its threads' time to the nanosecond (a thread that wakes for a moment now and then
// would be charged a whole clock tick or nothing, whichever tick its moment spans), and how
// many times its threads were put on a processor, and how many of them ended in the while.
struct TreeUse {
    double milliseconds = 0;
    std::map<std::string, double> threadMilliseconds;
    long long runs = 0;
    int endedThreads = 0;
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

// What a process tree's threads use of the processors over a while, read at its start and
// then once a second: each thread is charged what it used between the first and the last
// reading that found it, so one that starts in the while counts from nothing, and one that
// ends counts up to its last second. The kernel's total for a process also holds the time of
// its threads that ended, but in clock ticks, each thread's rounded on its own: that total and
// the living threads' ticks drift a tick apart now and then, which read as 10 ms that no thread
// used.
class TreeWatch {
public:
    explicit TreeWatch(pid_t root) : m_root(root), m_first(bench::threadTimes(root)), m_last(m_first) {}

    void read()
    {
        const std::map<pid_t, bench::ThreadTime> now = bench::threadTimes(m_root);
        for (const auto &[thread, time] : m_last)
            if (!now.contains(thread))
                m_ended.insert(thread);
        for (const auto &[thread, time] : now)
            m_last[thread] = time;
    }

    TreeUse use() const
    {
        TreeUse use;
        for (const auto &[thread, time] : m_last) {
            const auto first = m_first.find(thread);
            const bench::ThreadTime before = first == m_first.end() ? bench::ThreadTime{} : first->second;
            use.runs += time.runs - before.runs;
            const double used = time.milliseconds - before.milliseconds;
            if (used <= 0)
                continue;
            use.threadMilliseconds[time.name] += used;
            use.milliseconds += used;
        }
        use.endedThreads = int(m_ended.size());
        return use;
    }

private:
    pid_t m_root;
    std::map<pid_t, bench::ThreadTime> m_first;
    std::map<pid_t, bench::ThreadTime> m_last;
    std::set<pid_t> m_ended;
};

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

        std::array watches{TreeWatch(pid), TreeWatch(desktop.hostPid()), TreeWatch(desktop.busPid())};
        minute.iconChanges = desktop.countIconChanges([&watches] {
            for (int second = 0; second < kIdleSeconds; ++second) {
                bench::runEventsFor(1000);
                for (TreeWatch &watch : watches)
                    watch.read();
            }
        });
        minute.program = watches[0].use();
        minute.host = watches[1].use().milliseconds;
        minute.bus = watches[2].use().milliseconds;
    }
    if (!bench::waitFor([&] { return desktop.iconGone(); }, kGuardMs))
        throw std::runtime_error(program + ": its icon stayed after it ended");
    return minute;
}

// The threads that used the processor in the minute, by name, with their milliseconds, the
// times they ran, and how many ended in it.
std::string threadsText(const TreeUse &use)
{
    std::string text;
    for (const auto &[name, milliseconds] : use.threadMilliseconds) {
        char figure[32];
        std::snprintf(figure, sizeof figure, " %.2f ms", milliseconds);
        text += (text.empty() ? "" : ", ") + name + figure;
    }
    if (text.empty())
        return "none";
    text += "; they ran " + std::to_string(use.runs) + " times";
    if (use.endedThreads > 0)
        text += ", " + std::to_string(use.endedThreads) + " of them ended";
    return text;
}

// The program in the window states asked for and, with both, the plain Qt tray program,
// interleaved on one desktop.
void measureOn(IdleDesktop &desktop, const std::string &program, const std::vector<Window> &windows,
               bench::InterleavedOptions options, const bench::Report &report)
{
    const std::string host = desktop.hostName();
    const auto minuteOf = [&desktop, &host](const std::string &name, const std::vector<std::string> &argv,
                                            Window window) {
        const IdleMinute minute = measure(desktop, argv, window);
        std::printf("%s, %d items, %s: threads that ran: %s\n", host.c_str(), desktop.items(), name.c_str(),
                    threadsText(minute.program).c_str());
        std::fflush(stdout);
        const double used = minute.program.milliseconds;
        return std::vector<double>{used,
                                   minute.host,
                                   minute.bus,
                                   used + minute.host + minute.bus,
                                   double(minute.iconChanges),
                                   double(minute.program.runs)};
    };
    // Started as at login, the program leaves only its tray item on screen, as it spends most
    // of its life; started by hand, its library window comes up and stays.
    std::vector<bench::MultiFigureContestant> contestants;
    for (const Window window : windows) {
        const std::string name = window == Window::Closed ? "window closed" : "window open";
        std::vector<std::string> argv{program};
        if (window == Window::Closed)
            argv.push_back("--login-launch");
        contestants.push_back({name, [=] { return minuteOf(name, argv, window); }});
    }
    const bool withPlain = windows.size() > 1;
    if (withPlain)
        contestants.push_back({"plain Qt tray program", [&] {
                                   return minuteOf("plain Qt tray program", {STASHWICK_PLAIN_TRAY}, Window::Closed);
                               }});
    const bench::RoundSamples samples = bench::runInterleavedRounds(contestants, options);
    const std::string library = " (" + std::to_string(desktop.items()) + " items)";
    for (std::size_t state = 0; state < windows.size(); ++state) {
        const auto &ours = samples[state];
        const std::string where =
            "idle minute, " + host + ", window " + (windows[state] == Window::Closed ? "closed" : "open") + ": ";
        const auto row = [&](const std::string &name, int figure, const char *unit, const std::string &goal) {
            bench::Figure row{where + name, bench::summarize(ours[figure]), unit, std::nullopt, "", goal};
            if (withPlain) {
                const auto &plain = samples.back();
                row.peer = bench::summarize(plain[figure]);
                row.peerName = "plain Qt tray program";
                row.pairedRatio = bench::pairedRatio(ours[figure], plain[figure]);
            }
            return row;
        };
        report.row(row("the program's processor time" + library, 0, "ms", "< 30"));
        // Each wake puts a thread on a processor: a count that a busy machine does not change.
        report.row(row("times the program's threads ran", 5, "", ""));
        report.row(row("the tray host's", 1, "ms", ""));
        report.row(row("the session bus's", 2, "ms", ""));
        report.row(row("all three together", 3, "ms", "< 100"));
        if (ours[4].front() >= 0)
            report.row(row("icon changes sent to the host", 4, "", ""));
    }
}

} // namespace

// application_tray_idle_bench [--samples N] [--host trayer|xfce4-panel] [--items N]
// [--window closed|open] [--program PATH]: idle minutes of the program, its library window
// closed and open, and of a plain Qt tray program, interleaved, on trayer and on xfce4-panel,
// each on a fresh desktop for a library of 1,000 and one of 10,000 items; or on the one host,
// for the one library size, or in the one window state (without the plain program), given. The program is the one built
// beside the benchmark, or the one at PATH (another build's, to set two versions side by side).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Each sample starts the program afresh and lets it settle first: no warm-up round.
    bench::InterleavedOptions options{0, 3};
    QString onlyHost;
    int onlyItems = 0;
    std::vector<Window> windows{Window::Closed, Window::Open};
    std::string program = STASHWICK_PROGRAM;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == "--samples")
            options.samples = std::max(1, arguments[i + 1].toInt());
        else if (arguments[i] == "--host")
            onlyHost = arguments[i + 1];
        else if (arguments[i] == "--items")
            onlyItems = arguments[i + 1].toInt();
        else if (arguments[i] == "--window")
            windows = {arguments[i + 1] == "open" ? Window::Open : Window::Closed};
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
    std::printf("processor times are the scheduler's, each thread's read once a second\n");
    const bench::Report report("application_tray_idle");
    try {
        // One desktop at a time: a display given to the benchmark serves one X server.
        if (measures("trayer") && !TrayerDesktop::isAvailable()) {
            std::printf("Xvfb, dbus-daemon or trayer is missing: the idle minute on trayer is not measured\n");
        } else if (measures("trayer")) {
            for (const int items : sizes) {
                TrayerDesktop desktop(items);
                measureOn(desktop, program, windows, options, report);
            }
        }
        if (measures("xfce4-panel") && !XfcePanelDesktop::isAvailable()) {
            std::printf("Xvfb, dbus-daemon or xfce4-panel is missing: the idle minute on xfce4-panel is not "
                        "measured\n");
        } else if (measures("xfce4-panel")) {
            for (const int items : sizes) {
                XfcePanelDesktop desktop(items);
                measureOn(desktop, program, windows, options, report);
            }
        }
    } catch (const std::exception &error) {
        std::cerr << "application_tray_idle_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

#include "application_tray_idle_bench.moc"
