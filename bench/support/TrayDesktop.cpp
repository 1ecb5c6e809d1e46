/*
 * Builds a private X screen with a tray and a session bus, runs programs on it, and tells from
 * screen pixels whether an icon has appeared. Helper processes go through spawn and are stopped by
 * end; those that must report a display number or bus address go through startAnnouncing. The
 * TrayDesktop constructor needs its order: the X server first, then the bus, trayer, a connection
 * of its own, and last a picture of the settled empty tray. That picture, m_empty, is what
 * waitForIcon and waitUntilEmpty compare fresh reads with. Teardown runs the other way, so the X
 * server outlasts trayer and the connection.
 */
#include "bench/support/TrayDesktop.h"

#include "bench/support/ProcessRun.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace stashwick::bench {
namespace {

using namespace std::chrono_literals;

// A screen large enough that the library window a program opens at start, wherever it is
// placed without a window manager, leaves the bottom-right tray uncovered.
constexpr int kScreenWidth = 2400;
constexpr int kScreenHeight = 1600;
// The tray: 22 pixels high, as on a common desktop panel.
constexpr int kTrayWidth = 160;
// The same width and height go to trayer's command line and to the rectangle trayPixels reads, so
// the two stay in step.
constexpr int kTrayHeight = 22;
// An icon is seen when at least this many of the tray's pixels change: a cursor-sized
// blemish is not an icon.
constexpr int kIconPixels = 24;

// Starts argv[0], looked up on the PATH, and returns its pid without waiting for it. argv must
// hold at least the program name, and environment must end with a null pointer. A null actions
// leaves the descriptors as they are.
pid_t spawn(const std::vector<std::string> &argv, char *const *environment, posix_spawn_file_actions_t *actions,
            bool ownGroup)
{
    std::vector<char *> arguments;
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    // The argument array is ended by a null pointer. The entries point into argv's strings, which
    // outlive the call.
    arguments.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own pid; end relies on this when it
        // signals -pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // The call returns an error number instead of setting errno, so any value but 0 is a failure.
    const int failed = posix_spawnp(&pid, arguments[0], actions, &attributes, arguments.data(), environment);
    posix_spawnattr_destroy(&attributes);
    if (failed)
        throw std::runtime_error("cannot start " + argv.front());
    return pid;
}

// Asks the process (and, for a group leader, its group) to end, then kills what is left
// after a grace period, and waits for it.
void end(pid_t pid, bool group)
{
    // Pids start at -1 in the classes, so cleanup may call this for a process that was not
    // started. Without the check, kill(-1) would signal every process this user may signal.
    if (pid <= 0)
        return;
    // A negative number addresses the process group with that id.
    const pid_t target = group ? -pid : pid;
    ::kill(target, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // With WNOHANG, 0 means the child still runs. Its pid means it has ended and is now reaped,
    // and -1 an error; both leave the loop.
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(target, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // Processes of the group that outlive their leader (a web engine's helpers) go too.
    if (group)
        ::kill(target, SIGKILL);
}

// Starts a program that writes a line naming what it serves (a display number, a bus
// address) on descriptor 3 once it is ready, and returns that line.
pid_t startAnnouncing(const std::vector<std::string> &argv, std::string &announced)
{
    // The child gets the write end as descriptor 3 and the parent reads the other. The line is
    // appended to announced, so callers pass an empty string.
    int pipe[2];
    if (::pipe(pipe) != 0)
        throw std::runtime_error("no pipe for " + argv.front());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    pid_t pid = -1;
    try {
        pid = spawn(argv, environ, &actions, false);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // Reading stops at the newline or at end of file. The parent's write end is closed above
    // because an open one would keep end of file from coming if the child died silently, and the
    // read would block.
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        announced += c;
    ::close(pipe[0]);
    // Nothing announced means the program gave up or closed the pipe; it is ended and reaped here,
    // since the caller gets no pid.
    if (announced.empty()) {
        end(pid, false);
        throw std::runtime_error(argv.front() + " did not start");
    }
    return pid;
}

// Copies this process's environment, leaving out any entry for name, and appends the new value.
// The comparison includes the equals sign: for DISPLAY it covers 8 characters, so a variable such
// as DISPLAY_X is kept.
std::vector<std::string> environmentWith(const std::string &name, const std::string &value)
{
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) != 0)
            environment.emplace_back(*entry);
    environment.push_back(name + "=" + value);
    return environment;
}

// Gives the null-ended array that spawn expects. The pointers borrow from strings, which must stay
// alive and unchanged while the array is used.
std::vector<char *> pointers(const std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (const std::string &text : strings)
        result.push_back(const_cast<char *>(text.c_str()));
    result.push_back(nullptr);
    return result;
}

// The 0 asks the server to create the atom if it does not exist yet, so the name can be looked up
// before trayer has used it. XCB_ATOM_NONE comes back when there is no reply.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// A missing reply counts as no owner, so a lost connection makes the constructor's wait run into
// its deadline.
bool trayHasOwner(xcb_connection_t *connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace

XServer::XServer(int width, int height)
{
    // For the tray desktop this gives "2400x1600x24". The depth of 24 matters: changedPixels steps
    // through the image 4 bytes at a time.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> argv{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    // On a shared machine the caller may hand out displays; Xvfb then names the given one
    // once it serves it, and nothing when it is taken. Otherwise it takes the lowest free.
    const char *given = std::getenv(kDisplayVariable);
    // An empty variable is treated like an unset one.
    if (!given || !*given) {
        m_pid = startAnnouncing(argv, m_display);
    } else {
        // The display goes right after the program name, as in "Xvfb :57 -displayfd 3".
        argv.insert(argv.begin() + 1, given);
        try {
            m_pid = startAnnouncing(argv, m_display);
        } catch (const std::runtime_error &) {
            throw std::runtime_error(std::string("Xvfb could not serve the display ") + kDisplayVariable + " names, " +
                                     given + ": another X server may hold it");
        }
    }
    // Xvfb announces the bare number, so "57" becomes ":57".
    m_display = ":" + m_display;
}

XServer::~XServer()
{
    end(m_pid, false);
}

bool XServer::isAvailable()
{
    return programExists("Xvfb");
}

bool TrayDesktop::isAvailable()
{
    return XServer::isAvailable() && programExists("trayer") && programExists("dbus-daemon");
}

// If this throws, the destructor does not run, so the catch block ends what was started. m_server
// is by then a complete member and is destroyed after that block.
TrayDesktop::TrayDesktop() : m_server(kScreenWidth, kScreenHeight)
{
    try {
        // --nofork keeps the daemon in the process started here, so m_bus is the pid to end later.
        m_bus =
            startAnnouncing({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"}, m_sessionBus);
        const std::vector<std::string> environment = environmentWith("DISPLAY", display());
        m_tray = spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                        std::to_string(kTrayWidth), "--height", std::to_string(kTrayHeight), "--transparent", "false",
                        "--tint", "0x303030", "--SetDockType", "true", "--SetPartialStrut", "false"},
                       pointers(environment).data(), nullptr, false);
        // xcb_connect returns an object even when it fails, hence the separate error check.
        m_connection = xcb_connect(display().c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            throw std::runtime_error("cannot reach the X server " + display());
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        // On the 2400 by 1600 screen the tray's corner is at x 2240, y 1578.
        m_x = screen->width_in_pixels - kTrayWidth;
        m_y = screen->height_in_pixels - kTrayHeight;
        // A tray host claims this selection; the trailing 0 is the screen number. Ownership shows
        // that trayer accepts icons, not that it has finished drawing.
        const xcb_atom_t selection = atom(m_connection, "_NET_SYSTEM_TRAY_S0");
        // One limit of 20 seconds covers both waits below.
        const auto deadline = Clock::now() + 20s;
        while (!trayHasOwner(m_connection, selection)) {
            if (Clock::now() > deadline)
                throw std::runtime_error("trayer did not take the tray");
            std::this_thread::sleep_for(10ms);
        }
        // The tray is empty once it has drawn itself and stays the same for a while.
        std::vector<std::uint8_t> last;
        // Each read that differs from the one before restarts the 500 ms. A first successful read
        // always does, because last starts empty.
        auto stableSince = Clock::now();
        while (Clock::now() - stableSince < 500ms) {
            if (Clock::now() > deadline)
                throw std::runtime_error("trayer did not settle");
            std::vector<std::uint8_t> now = trayPixels();
            if (now != last)
                stableSince = Clock::now();
            last = std::move(now);
            std::this_thread::sleep_for(20ms);
        }
        m_empty = std::move(last);
    } catch (...) {
        if (m_connection)
            xcb_disconnect(m_connection);
        end(m_tray, false);
        end(m_bus, false);
        throw;
    }
}

std::vector<std::string> TrayDesktop::userEnvironment(const std::string &home) const
{
    // QT_QPA_PLATFORM and WAYLAND_DISPLAY are removed and not set again, so a value from the
    // caller's session cannot steer the program away from this X display.
    static const std::vector<std::string> replaced = {
        "DISPLAY",
        "HOME",
        "XDG_DATA_HOME",
        "XDG_CONFIG_HOME",
        "XDG_CACHE_HOME",
        "XDG_RUNTIME_DIR",
        "DBUS_SESSION_BUS_ADDRESS",
        "QT_QPA_PLATFORM",
        "WAYLAND_DISPLAY",
    };
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Whole names are compared, so HOME does not also remove HOMEPAGE.
        if (std::find(replaced.begin(), replaced.end(), text.substr(0, text.find('='))) == replaced.end())
            environment.push_back(text);
    }
    // The folders are just named here; none is created.
    environment.insert(environment.end(),
                       {"DISPLAY=" + display(), "DBUS_SESSION_BUS_ADDRESS=" + m_sessionBus, "HOME=" + home,
                        "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
                        "XDG_CACHE_HOME=" + home + "/cache", "XDG_RUNTIME_DIR=" + home + "/run"});
    return environment;
}

TrayDesktop::~TrayDesktop()
{
    xcb_disconnect(m_connection);
    end(m_tray, false);
    end(m_bus, false);
}

// Copies the tray's rectangle from the root window; X includes visible child windows in such an
// image, so trayer and docked icons appear in it. At 4 bytes a pixel, 160 by 22 gives 14080 bytes.
// No reply gives an empty vector.
std::vector<std::uint8_t> TrayDesktop::trayPixels()
{
    xcb_get_image_reply_t *reply =
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(m_x),
                                          std::int16_t(m_y), kTrayWidth, kTrayHeight, ~0u),
                            nullptr);
    if (!reply)
        return {};
    const std::uint8_t *data = xcb_get_image_data(reply);
    std::vector<std::uint8_t> pixels(data, data + xcb_get_image_data_length(reply));
    std::free(reply);
    return pixels;
}

int TrayDesktop::changedPixels()
{
    const std::vector<std::uint8_t> now = trayPixels();
    // A failed read is empty and yields 0, so it cannot pass for an icon. Equal sizes also keep
    // the index into m_empty within bounds.
    if (now.size() != m_empty.size())
        return 0;
    int changed = 0;
    // 32 bits a pixel at depth 24; the pad byte carries nothing.
    for (std::size_t i = 0; i + 3 < now.size(); i += 4)
        changed += std::memcmp(&now[i], &m_empty[i], 3) != 0;
    return changed;
}

std::optional<TrayDesktop::Clock::time_point> TrayDesktop::waitForIcon(Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        // The time is taken before the read, so the time the read itself takes is not added to the
        // result.
        const auto before = Clock::now();
        if (changedPixels() >= kIconPixels)
            return before;
        std::this_thread::sleep_for(2ms);
    }
    return std::nullopt;
}

bool TrayDesktop::waitUntilEmpty(Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        // Stricter than waitForIcon: with 10 changed pixels the tray shows no icon, yet it is not
        // empty either.
        if (changedPixels() == 0)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TrayDesktop::PictureChanges TrayDesktop::countPictureChanges(Clock::time_point until)
{
    PictureChanges counted;
    // This first picture is the baseline and is not counted in reads. If it is A and the loop then
    // reads A, B, B, C, the result is 4 reads and 2 changes.
    std::vector<std::uint8_t> last = trayPixels();
    while (Clock::now() < until) {
        std::vector<std::uint8_t> now = trayPixels();
        ++counted.reads;
        if (now != last)
            ++counted.changes;
        last = std::move(now);
    }
    return counted;
}

// The temporary pointer array lasts until spawn has returned, which is as long as it is needed.
// The last argument makes the program leader of its own group, which the destructor ends as a
// whole.
LaunchedProgram::LaunchedProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
    : m_pid(spawn(argv, pointers(environment).data(), nullptr, true))
{
}

LaunchedProgram::~LaunchedProgram()
{
    end(m_pid, true);
}

bool LaunchedProgram::isRunning() const
{
    // Zeroed first, because si_pid tells the two outcomes apart: it is 0 while the program runs
    // and its pid once it has exited. WNOWAIT leaves an exited program unreaped, so its pid is not
    // reused before the destructor collects it.
    siginfo_t info{};
    return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

} // namespace stashwick::bench
