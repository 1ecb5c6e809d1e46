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
template <typename Reply> using Freed = std::unique_ptr<Reply, FreeReply>;

} // namespace

X11Display::X11Display() : m_connection(xcb_connect(nullptr, nullptr))
{
    // Without a display every question answers "nothing there"; the tests skip before asking.
    if (xcb_connection_has_error(m_connection))
        return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const char name[] = "_NET_WM_PID";
    const Freed<xcb_intern_atom_reply_t> atom{
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr)};
    if (atom)
        m_pidAtom = atom->atom;
}

X11Display::~X11Display()
{
    for (const xcb_window_t window : m_own)
        xcb_destroy_window(m_connection, window);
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
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        TopLevel window{children[index]};
        // A window may go between the listing and these questions: it then counts as unmapped.
        const Freed<xcb_get_window_attributes_reply_t> attributes{
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window.id), nullptr)};
        window.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        const Freed<xcb_get_property_reply_t> pid{xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window.id, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr)};
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4)
            window.pid = *static_cast<const std::uint32_t *>(xcb_get_property_value(pid.get()));
        windows << window;
    }
    return windows;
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
    m_own << window;
    raise(window);
    return window;
}

void X11Display::raise(xcb_window_t window)
{
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    // A round trip: the window is on top once the server has answered.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

} // namespace stashwick::test
