#include "platform/desktop/XcbGlobalShortcut.h"
#include "tests/shell/ShellFixture.h"

#include <QGuiApplication>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace stashwick::test {
namespace {

constexpr std::uint32_t kControl = 0xffe3;
constexpr std::uint32_t kAlt = 0xffe9;
constexpr std::uint32_t kCapsLock = 0xffe5;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Another client typing on the display through the XTest extension.
class Keyboard {
public:
    Keyboard() : m_connection(xcb_connect(nullptr, nullptr)), m_symbols(xcb_key_symbols_alloc(m_connection)) {}
    ~Keyboard()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    void press(std::uint32_t keysym) { send(XCB_KEY_PRESS, keysym); }
    void release(std::uint32_t keysym) { send(XCB_KEY_RELEASE, keysym); }
    // Presses the keys in order and lets them go in reverse.
    void chord(std::initializer_list<std::uint32_t> keysyms)
    {
        for (const auto keysym : keysyms)
            press(keysym);
        for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
            release(*it);
    }

private:
    void send(std::uint8_t type, std::uint32_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        ASSERT_NE(codes, nullptr);
        xcb_test_fake_input(m_connection, type, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_connection);
        free(codes);
    }

    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
};

using GlobalShortcutOnX11 = ShellTest;

TEST_F(GlobalShortcutOnX11, CombinationReachesTheSaverAlsoWithCapsLock)
{
    if (!onX11())
        GTEST_SKIP() << "no X display: the global shortcut is tested under Xvfb (package xvfb); this run had none";
    acceptTermsBeforeLaunch();
    Application &app = compose(true);
    ASSERT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Running);
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    ASSERT_TRUE(app.services().shortcut().isAvailable());
    ASSERT_TRUE(app.services().shortcut().setShortcut(app.services().saveShortcut()));
    clipboard->probable = true;
    // A copy made now: the panel that opened at start (no tray under Xvfb) has read the
    // clipboard as it was then.
    clipboard->text = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");
    ++clipboard->count;

    Keyboard keyboard;
    keyboard.chord({kControl, kAlt, 'd'});
    keyboard.chord({kControl, kAlt, 's'});
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
    EXPECT_EQ(sound->beeps, 0);

    // With Caps Lock on, the same combination still arrives; nothing new is copied, so it beeps.
    keyboard.chord({kCapsLock});
    keyboard.chord({kControl, kAlt, 's'});
    keyboard.chord({kCapsLock});
    ASSERT_TRUE(waitUntil([&] { return sound->beeps == 1; }));
    EXPECT_EQ(inspected->links().size(), 1);
}

TEST(XcbGlobalShortcut, LockVariantsAndKeys)
{
    EXPECT_EQ(XcbGlobalShortcut::lockVariants(XCB_MOD_MASK_CONTROL),
              (QList<std::uint16_t>{XCB_MOD_MASK_CONTROL, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK,
                                    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_2,
                                    XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}));
    const struct {
        QKeySequence combination;
        std::optional<XcbGlobalShortcut::Grab> grab;
    } cases[] = {
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
         XcbGlobalShortcut::Grab{'s', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1}},
        {QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_F5),
         XcbGlobalShortcut::Grab{0xffc2, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT}},
        {QKeySequence(Qt::CTRL | Qt::Key_7), XcbGlobalShortcut::Grab{'7', XCB_MOD_MASK_CONTROL}},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), std::nullopt},
        {QKeySequence(QStringLiteral("Ctrl+A, Ctrl+B")), std::nullopt},
        {QKeySequence(), std::nullopt},
    };
    for (const auto &test : cases)
        EXPECT_EQ(XcbGlobalShortcut::grabFor(test.combination), test.grab) << test.combination.toString().toStdString();
}

} // namespace
} // namespace stashwick::test
