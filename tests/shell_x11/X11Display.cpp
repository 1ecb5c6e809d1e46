/*
 * Asks the X server about its windows over a connection of this client's own, and lays a small
 * window over the others. A question sends its request and blocks for the reply, so the answer
 * holds for that moment only and a window may be gone by the next question. A failed request gives
 * a null reply, which becomes an empty or zero answer. Questions about a process go through
 * topLevels() and pidOf(), those about a window manager through rootWindowList().
 */
#include "tests/shell_x11/X11Display.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace stashwick::test {

namespace {

// xcb's replies are malloc'd and freed by their reader.
struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};
// A failed request leaves this pointer null, so a reply is tested before it is read.
template <typename Reply> using Freed = std::unique_ptr<Reply, FreeReply>;

} // namespace

// xcb_connect returns a connection object even when it fails, so the error check has to tell.
// After a failure m_root stays XCB_NONE, which topLevels() and rootWindowList() test before they
// ask.
X11Display::X11Display() : m_connection(xcb_connect(nullptr, nullptr))
{
    // Without a display every question answers "nothing there"; the tests skip before asking.
    if (xcb_connection_has_error(m_connection))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_pidAtom = atom("_NET_WM_PID");
}

xcb_atom_t X11Display::atom(const char *name) const
{
    // The 0 lets the server create the name when no client has used it yet, so an unused property
    // name still gets an atom.
    const Freed<xcb_intern_atom_reply_t> reply{
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr)};
    return reply ? reply->atom : XCB_NONE;
}

X11Display::~X11Display()
{
    for (const xcb_window_t window : m_own)
        xcb_destroy_window(m_connection, window);
    // Comes last, since the destroy requests need the connection; xcb wants it for a failed
    // connection too.
    xcb_disconnect(m_connection);
}

QList<X11Display::TopLevel> X11Display::topLevels() const
{
    QList<TopLevel> windows;
    if (m_root == XCB_NONE)
        return windows;
    const Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr)};
    if (!tree)
        return windows;
    // These ids lie inside the reply, so `tree` must outlive the loop.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        TopLevel window{children[index]};
        // A window may go between the listing and these questions: it then counts as unmapped.
        const Freed<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window.id), nullptr)};
        window.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        window.pid = pidOf(window.id);
        windows << window;
    }
    return windows;
}

qint64 X11Display::pidOf(xcb_window_t window) const
{
    const Freed<xcb_get_property_reply_t> pid{xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
    // A missing property has format 0 and one of another type comes back without a value, so both
    // end as 0. One 32-bit number is exactly 4 bytes.
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(pid.get()));
    return 0;
}

QList<xcb_window_t> X11Display::rootWindowList(const char *property) const
{
    QList<xcb_window_t> windows;
    if (m_root == XCB_NONE)
        return windows;
    // Counted in 32-bit units, so at most 1024 windows are read and a longer list is cut there.
    constexpr std::uint32_t kLongest = 1024;
    const Freed<xcb_get_property_reply_t> list{xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, atom(property), XCB_ATOM_WINDOW, 0, kLongest),
        nullptr)};
    if (!list || list->format != 32)
        return windows;
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
    // The length is in bytes: 8 bytes are two windows.
    for (int index = 0; index < xcb_get_property_value_length(list.get()) / 4; ++index)
        windows << ids[index];
    return windows;
}

bool X11Display::hasWindowManager() const
{
    return !rootWindowList("_NET_SUPPORTING_WM_CHECK").isEmpty();
}

QList<xcb_window_t> X11Display::managedStack() const
{
    return rootWindowList("_NET_CLIENT_LIST_STACKING");
}

xcb_window_t X11Display::activeWindow() const
{
    const QList<xcb_window_t> active = rootWindowList("_NET_ACTIVE_WINDOW");
    return active.isEmpty() ? XCB_NONE : active.first();
}

QRect X11Display::placeOf(xcb_window_t window) const
{
    const Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr)};
    // The geometry's own position is relative to the parent, which may be a window manager's
    // frame, so the window's corner (0, 0) is translated to the root instead.
    const Freed<xcb_translate_coordinates_reply_t> corner{xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr)};
    if (!geometry || !corner)
        return {};
    return QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
}

QList<xcb_window_t> X11Display::viewableWindowsOf(qint64 pid) const
{
    QList<xcb_window_t> windows;
    for (const TopLevel &window : topLevels())
        if (window.viewable && window.pid == pid)
            windows << window.id;
    return windows;
}

bool X11Display::hasWindowAbove(qint64 pid, xcb_window_t window) const
{
    // The list runs from bottom to top, so only windows met after `window` count. With the
    // process's windows A and B stacked as A, `window`, B, A is passed over and B gives true. A
    // `window` that is not listed gives false.
    bool passed = false;
    for (const TopLevel &topLevel : topLevels()) {
        if (topLevel.id == window)
            passed = true;
        else if (passed && topLevel.viewable && topLevel.pid == pid)
            return true;
    }
    return false;
}

xcb_window_t X11Display::mapWindowOnTop()
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(m_connection, window);
    // Remembered so that the destructor destroys it.
    m_own << window;
    // Its round trip also sends the create and map requests, which xcb may still hold in its
    // buffer.
    raise(window);
    return window;
}

void X11Display::raise(xcb_window_t window)
{
    // With no sibling named, the window goes above all its siblings.
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    // A round trip: the window is on top once the server has answered.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

} // namespace stashwick::test
