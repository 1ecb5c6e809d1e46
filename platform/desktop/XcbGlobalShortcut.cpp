#include "platform/desktop/XcbGlobalShortcut.h"

#include <QGuiApplication>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace stashwick {

namespace {

// The core protocol's lock modifiers: Caps Lock, and Num Lock on the usual Mod2.
constexpr std::uint16_t kLockMasks[] = {XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2};

std::optional<std::uint32_t> keysymFor(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'a' + (key - Qt::Key_A); // lower-case Latin keysyms equal their ASCII codes
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 0xffbe + (key - Qt::Key_F1);
    if (key == Qt::Key_Space)
        return ' ';
    return std::nullopt;
}

std::uint16_t maskFor(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

XcbGlobalShortcut::XcbGlobalShortcut()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XcbGlobalShortcut::~XcbGlobalShortcut()
{
    if (!m_connection)
        return;
    ungrab();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<XcbGlobalShortcut::Grab> XcbGlobalShortcut::grabFor(const QKeySequence &combination)
{
    if (combination.count() != 1)
        return std::nullopt;
    const QKeyCombination keys = combination[0];
    const auto keysym = keysymFor(keys.key());
    if (!keysym)
        return std::nullopt;
    return Grab{*keysym, maskFor(keys.keyboardModifiers())};
}

QList<std::uint16_t> XcbGlobalShortcut::lockVariants(std::uint16_t modifiers)
{
    QList<std::uint16_t> variants{modifiers};
    for (const std::uint16_t lock : kLockMasks) {
        const qsizetype count = variants.size();
        for (qsizetype index = 0; index < count; ++index)
            variants << static_cast<std::uint16_t>(variants[index] | lock);
    }
    return variants;
}

bool XcbGlobalShortcut::setShortcut(const QKeySequence &combination)
{
    if (!m_connection)
        return false;
    ungrab();
    if (combination.isEmpty()) {
        setStatus({});
        return true;
    }
    const auto grab = grabFor(combination);
    if (!grab) {
        setStatus({.state = State::Failed, .problem = QStringLiteral("This key can't be a shortcut in other apps.")});
        return false;
    }
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, grab->keysym);
    xcb_key_symbols_free(symbols);
    bool grabbed = codes != nullptr;
    for (xcb_keycode_t *code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
        m_keycodes << *code;
        for (const std::uint16_t mask : lockVariants(grab->modifiers)) {
            const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(m_connection, 0, m_root, mask, *code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                grabbed = false; // another program holds the combination
                free(error);
            }
        }
    }
    free(codes);
    m_grab = grab;
    if (!grabbed || m_keycodes.isEmpty()) {
        ungrab();
        setStatus({.state = State::Failed, .problem = QStringLiteral("Another program already uses this shortcut.")});
        return false;
    }
    setStatus({.state = State::Bound});
    return true;
}

void XcbGlobalShortcut::ungrab()
{
    if (m_grab) {
        for (const std::uint8_t code : std::as_const(m_keycodes)) {
            for (const std::uint16_t mask : lockVariants(m_grab->modifiers))
                xcb_ungrab_key(m_connection, code, m_root, mask);
        }
        xcb_flush(m_connection);
    }
    m_grab.reset();
    m_keycodes.clear();
    m_pressedKeycode.reset();
}

bool XcbGlobalShortcut::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !m_grab)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & ~0x80) {
    case XCB_KEY_PRESS: return pressed(*reinterpret_cast<const xcb_key_press_event_t *>(event));
    case XCB_KEY_RELEASE: return released(*reinterpret_cast<const xcb_key_release_event_t *>(event));
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: return isRootGrabShuffle(*reinterpret_cast<const xcb_focus_in_event_t *>(event));
    default: return false;
    }
}

bool XcbGlobalShortcut::pressed(const xcb_key_press_event_t &press)
{
    std::uint16_t held = press.state;
    for (const std::uint16_t lock : kLockMasks)
        held &= static_cast<std::uint16_t>(~lock);
    const std::uint16_t watched = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    // Only what the grab delivers: the same keys typed into one of our own windows are theirs.
    if (press.event != m_root || !m_keycodes.contains(press.detail) || (held & watched) != m_grab->modifiers)
        return false;
    m_pressedKeycode = press.detail;
    return true;
}

bool XcbGlobalShortcut::released(const xcb_key_release_event_t &release)
{
    // The grab holds until the key itself goes up, and hands often let the modifiers go first:
    // the release answers the press, whatever is still held.
    if (release.event != m_root || m_pressedKeycode != release.detail)
        return false;
    m_pressedKeycode.reset();
    // An X display asks no token of a program that brings its window forward.
    if (m_handler)
        m_handler({});
    return true;
}

bool XcbGlobalShortcut::isRootGrabShuffle(const xcb_focus_in_event_t &focus)
{
    // While a key grab on the root window is held, the focused window is told it lost the
    // focus, and then that it got it back. Qt takes a loss that lasts beyond a moment for the
    // window going inactive: the panel would close (dismissing a finished save's card and its
    // notice) and open again while the combination is held. The focus never moved; Qt is not told.
    const bool grabMode = focus.mode == XCB_NOTIFY_MODE_GRAB || focus.mode == XCB_NOTIFY_MODE_UNGRAB;
    const bool rootIsGrabWindow =
        focus.detail == XCB_NOTIFY_DETAIL_ANCESTOR || focus.detail == XCB_NOTIFY_DETAIL_VIRTUAL;
    return grabMode && rootIsGrabWindow;
}

} // namespace stashwick
