// Another client's view of the X display the tests run on: which top-level windows are
// mapped, whose they are (by the _NET_WM_PID property every Qt window carries) and how they
// are stacked; and a small window of this client's to lay over the others.
#pragma once

#include <QList>
#include <QRect>
#include <xcb/xcb.h>

namespace stashwick::test {

class X11Display {
public:
    struct TopLevel {
        xcb_window_t id = XCB_NONE;
        qint64 pid = 0; // 0 when the window names no process
        bool viewable = false;
    };

    X11Display();
    ~X11Display();
    X11Display(const X11Display &) = delete;
    X11Display &operator=(const X11Display &) = delete;

    // The root window's children from the bottom of the stack to its top.
    QList<TopLevel> topLevels() const;
    // The process's mapped top-level windows.
    QList<xcb_window_t> viewableWindowsOf(qint64 pid) const;
    // Whether a mapped window of the process lies above `window` in the stack.
    bool hasWindowAbove(qint64 pid, xcb_window_t window) const;

    // Whether a window manager has announced itself on the root window.
    bool hasWindowManager() const;
    // The windows a window manager manages, from the bottom of its stack to the top.
    QList<xcb_window_t> managedStack() const;
    // The window the window manager made the active one; none before any.
    xcb_window_t activeWindow() const;
    // The process that made the window; 0 when it names none.
    qint64 pidOf(xcb_window_t window) const;
    // Where the window lies on the root window, and the root window's own size.
    QRect placeOf(xcb_window_t window) const;
    QRect rootPlace() const { return placeOf(m_root); }

    // Maps a small window of this client's at the top of the stack.
    xcb_window_t mapWindowOnTop();
    // Puts a window of this client's at the top of the stack again.
    void raise(xcb_window_t window);

private:
    xcb_atom_t atom(const char *name) const;
    // The root window's list of windows under `property`.
    QList<xcb_window_t> rootWindowList(const char *property) const;

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_NONE;
    QList<xcb_window_t> m_own;
};

} // namespace stashwick::test
