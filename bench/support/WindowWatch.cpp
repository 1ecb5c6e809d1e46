/*
 * Looks through an X display's window tree for a visible window of a given process. The
 * constructor opens one connection and keeps the root window and the pid atom, which the later
 * queries share. showsWindowOf walks two levels of the tree and lets isShownWindowOf judge each
 * window. Every call asks the server afresh, so callers can poll; a window that vanishes midway
 * just yields no reply and does not match.
 */
#include "bench/support/WindowWatch.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace stashwick::bench {
namespace {

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB hands out replies allocated with malloc, which the caller must free. A null reply is fine:
// the pointer then holds nothing and free is not called.
template <typename Reply> Owned<Reply> own(Reply *reply)
{
    return Owned<Reply>(reply, &std::free);
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t *connection, xcb_window_t window)
{
    const auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

// Reads the first 32 bits of a property; the length of 1 counts 4-byte units. A missing property
// or one of another type has an empty value and gives 0, as does a missing reply, so callers take
// 0 as not set.
std::uint32_t cardinalProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    const auto reply =
        own(xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < int(sizeof(std::uint32_t)))
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

} // namespace

WindowWatch::WindowWatch(const std::string &display) : m_connection(xcb_connect(display.c_str(), nullptr))
{
    // A failed connection is still an object that must be released, and the destructor does not
    // run when the constructor throws.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        throw std::runtime_error("cannot reach the X server " + display);
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_pidAtom = atom("_NET_WM_PID");
}

WindowWatch::~WindowWatch()
{
    xcb_disconnect(m_connection);
}

std::uint32_t WindowWatch::atom(const char *name)
{
    const auto reply =
        own(xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool WindowWatch::showsWindowOf(pid_t pid, int minimumWidth)
{
    // A window manager puts each top-level window inside a frame of its own: one level down.
    for (const xcb_window_t top : childrenOf(m_connection, m_root)) {
        if (isShownWindowOf(top, pid, minimumWidth))
            return true;
        for (const xcb_window_t framed : childrenOf(m_connection, top))
            if (isShownWindowOf(framed, pid, minimumWidth))
                return true;
    }
    return false;
}

bool WindowWatch::isShownWindowOf(std::uint32_t window, pid_t pid, int minimumWidth)
{
    // Checked first, since it spares two more round trips for windows of other processes. A window
    // without the property gives 0, which matches no real pid.
    if (cardinalProperty(m_connection, window, m_pidAtom, XCB_ATOM_CARDINAL) != std::uint32_t(pid))
        return false;
    const auto attributes =
        own(xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    const auto geometry = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so one inside a hidden
    // frame does not count. A width equal to the minimum does.
    return attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width >= minimumWidth;
}

// The property holds a window id, also 32 bits wide, so cardinalProperty can read it; 0 means no
// manager has set it.
bool WindowWatch::hasWindowManager()
{
    return cardinalProperty(m_connection, m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW) != 0;
}

} // namespace stashwick::bench
