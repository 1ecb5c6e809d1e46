// What an X display shows of a program's windows, read from outside the program as a person
// sees it: whether one of its windows is on screen, and whether a window manager runs.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

struct xcb_connection_t;

namespace stashwick::bench {

class WindowWatch {
public:
    // Throws std::runtime_error when the display cannot be reached.
    explicit WindowWatch(const std::string &display);
    ~WindowWatch();
    WindowWatch(const WindowWatch &) = delete;
    WindowWatch &operator=(const WindowWatch &) = delete;

    // Whether a window of the process `pid` (its _NET_WM_PID) at least `minimumWidth` wide is
    // mapped and viewable, as a top-level window or inside a window manager's frame.
    bool showsWindowOf(pid_t pid, int minimumWidth);
    // Whether a window manager has announced itself on the root window.
    bool hasWindowManager();

private:
    bool isShownWindowOf(std::uint32_t window, pid_t pid, int minimumWidth);
    std::uint32_t atom(const char *name);

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_pidAtom = 0;
};

} // namespace stashwick::bench
