#include "platform/desktop/XEmbedTrayWatch.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace stashwick {

namespace {

// Adds `mask` to the events of `window` this client hears of, keeping those Qt asked for.
void hearOf(xcb_connection_t *connection, std::uint32_t window, std::uint32_t mask)
{
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const std::uint32_t events = (attributes ? attributes->your_event_mask : 0) | mask;
    std::free(attributes);
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
}

std::uint32_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    const std::uint32_t value = reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

} // namespace

XEmbedTrayWatch::XEmbedTrayWatch(QObject *parent) : QObject(parent)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_selection = atom(m_connection, QByteArrayLiteral("_NET_SYSTEM_TRAY_S0"));
    m_manager = atom(m_connection, QByteArrayLiteral("MANAGER"));
    // The MANAGER message reaches the clients that follow the root window's structure.
    hearOf(m_connection, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTrayWatch::~XEmbedTrayWatch()
{
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XEmbedTrayWatch::trayIsPresent()
{
    if (!m_connection || m_selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    const std::uint32_t owner = reply ? reply->owner : std::uint32_t{XCB_WINDOW_NONE};
    std::free(reply);
    if (owner != XCB_WINDOW_NONE)
        watchForLeaving(owner);
    return owner != XCB_WINDOW_NONE;
}

// The tray's window goes with the tray (ended, crashed or restarting).
void XEmbedTrayWatch::watchForLeaving(std::uint32_t tray)
{
    if (tray == m_tray)
        return;
    m_tray = tray;
    hearOf(m_connection, tray, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

bool XEmbedTrayWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->window == m_root && client->type == m_manager && client->data.data32[1] == m_selection) {
            watchForLeaving(client->data.data32[2]);
            emit trayAppeared();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (m_tray != 0 && static_cast<const xcb_destroy_notify_event_t *>(message)->window == m_tray) {
            m_tray = 0;
            emit trayLeft();
        }
        break;
    default: break;
    }
    return false;
}

} // namespace stashwick
