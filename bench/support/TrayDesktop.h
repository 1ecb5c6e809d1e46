// A desktop of the benchmark's own, as a user's session has one: a virtual X server with a
// tray host (trayer) in its bottom-right corner, and a session bus. A program started on it docks its tray icon
// there, and the benchmark sees the icon when its pixels reach the screen: the moment a user
// sees it, not the moment the program asks for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct xcb_connection_t;

namespace stashwick::bench {

// A virtual X server (Xvfb) of the benchmark's own, ended with it.
class XServer {
public:
    // Names the display the server takes (":57"); without it, the lowest free one.
    static constexpr const char *kDisplayVariable = "STASHWICK_BENCH_DISPLAY";

    // Starts Xvfb with a screen of this size on the display the caller gave, if any; throws
    // std::runtime_error when it cannot start (the given display is taken, say).
    XServer(int width, int height);
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // The X display, as DISPLAY takes it (":3").
    const std::string &display() const { return m_display; }

    static bool isAvailable();

private:
    pid_t m_pid = -1;
    std::string m_display;
};

class TrayDesktop {
public:
    using Clock = std::chrono::steady_clock;

    // Starts Xvfb and trayer and waits until the tray is ready for icons; throws
    // std::runtime_error when either cannot start.
    TrayDesktop();
    ~TrayDesktop();
    TrayDesktop(const TrayDesktop &) = delete;
    TrayDesktop &operator=(const TrayDesktop &) = delete;

    // The X display, as DISPLAY takes it (":3").
    const std::string &display() const { return m_server.display(); }
    // The session bus's address, as DBUS_SESSION_BUS_ADDRESS takes it.
    const std::string &sessionBus() const { return m_sessionBus; }
    pid_t busPid() const { return m_bus; }
    pid_t trayPid() const { return m_tray; }
    // The environment of a user on this desktop whose home is `home`: this environment with
    // their own data, settings, cache and runtime folders (home/data, home/config, home/cache,
    // home/run), this display and its session bus.
    std::vector<std::string> userEnvironment(const std::string &home) const;

    // Waits until the tray shows an icon: its pixels differ from the empty tray's. Returns
    // when that was seen, or nothing at the deadline.
    std::optional<Clock::time_point> waitForIcon(Clock::time_point deadline);
    // Waits until the tray looks empty again (the last icon's program has ended).
    bool waitUntilEmpty(Clock::time_point deadline);

    struct PictureChanges {
        int changes = 0; // reads that differed from the read before them
        int reads = 0;
    };
    // Reads the tray's pixels back to back until `until` and counts how often they changed:
    // each new icon picture that reached the screen, as long as the reads come faster than
    // the pictures.
    PictureChanges countPictureChanges(Clock::time_point until);

    // Whether Xvfb, trayer and dbus-daemon are installed.
    static bool isAvailable();

private:
    std::vector<std::uint8_t> trayPixels();
    int changedPixels();

    XServer m_server;
    pid_t m_bus = -1;
    pid_t m_tray = -1;
    std::string m_sessionBus;
    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    int m_x = 0, m_y = 0;
    std::vector<std::uint8_t> m_empty;
};

// A program started the way a desktop starts it, in a process group of its own with the
// environment given, so that it and every process it starts can be ended together.
class LaunchedProgram {
public:
    // Throws std::runtime_error when the program cannot start.
    LaunchedProgram(const std::vector<std::string> &argv, const std::vector<std::string> &environment);
    // Ends the whole group: asked first, then killed.
    ~LaunchedProgram();
    LaunchedProgram(const LaunchedProgram &) = delete;
    LaunchedProgram &operator=(const LaunchedProgram &) = delete;

    pid_t pid() const { return m_pid; }
    // Whether the program still runs (it has not exited).
    bool isRunning() const;

private:
    pid_t m_pid = -1;
};

} // namespace stashwick::bench
