// The global shortcut on an X11 display: a passive key grab on the root window for the
// combination and for each of its lock-key variants (Caps Lock and Num Lock held or not).
// The press is matched with its modifiers; the key's release answers it, whichever keys
// went up first. Qt asks the server for detectable auto-repeat, so a held combination
// releases once.
#pragma once

#include "platform/desktop/GlobalShortcut.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <cstdint>
#include <optional>

struct xcb_connection_t;
struct xcb_key_press_event_t;
struct xcb_focus_in_event_t;

namespace stashwick {

class XcbGlobalShortcut : public GlobalShortcut, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // The X11 key and modifier mask of a combination; none for a key this layer cannot name.
    struct Grab {
        std::uint32_t keysym = 0;
        std::uint16_t modifiers = 0;
        friend bool operator==(const Grab &, const Grab &) = default;
    };

    // Works on the application's own X11 connection; on any other display it is unavailable.
    XcbGlobalShortcut();
    ~XcbGlobalShortcut() override;

    bool isAvailable() const override { return m_connection != nullptr; }
    bool setShortcut(const QKeySequence &combination) override;
    void setHandler(Handler handler) override { m_handler = std::move(handler); }

    static std::optional<Grab> grabFor(const QKeySequence &combination);
    // The modifier masks to grab so that lock keys do not stop the combination.
    static QList<std::uint16_t> lockVariants(std::uint16_t modifiers);

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    bool pressed(const xcb_key_press_event_t &press);
    bool released(const xcb_key_press_event_t &release);
    // Whether the focus event only tells of a key grab on the root window starting or ending.
    static bool isRootGrabShuffle(const xcb_focus_in_event_t &focus);
    void ungrab();

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::optional<Grab> m_grab;
    QList<std::uint8_t> m_keycodes;
    // The grabbed key whose press matched, until it goes up.
    std::optional<std::uint8_t> m_pressedKeycode;
    Handler m_handler;
};

} // namespace stashwick
