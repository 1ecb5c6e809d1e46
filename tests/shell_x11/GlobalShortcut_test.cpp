#include "menubar/MenuBarPanel.h"
#include "platform/desktop/XcbGlobalShortcut.h"
#include "shell/SettingsWindow.h"
#include "tests/shell/ShellFixture.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace stashwick::test {
namespace {

constexpr std::uint32_t kControl = 0xffe3;
constexpr std::uint32_t kAlt = 0xffe9;
constexpr std::uint32_t kCapsLock = 0xffe5;
constexpr std::uint32_t kNumLock = 0xff7f;

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Another client typing on the display through the XTest extension.
class Keyboard {
public:
    // Which key of a chord goes up first: the last one pressed, or the first, as xdotool's
    // "key ctrl+alt+s" and many hands do.
    enum class Release { KeyFirst, ModifiersFirst };

    Keyboard() : m_connection(xcb_connect(nullptr, nullptr)), m_symbols(xcb_key_symbols_alloc(m_connection)) {}
    ~Keyboard()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    void press(std::uint32_t keysym) { send(XCB_KEY_PRESS, keysym); }
    void release(std::uint32_t keysym) { send(XCB_KEY_RELEASE, keysym); }
    void chord(std::initializer_list<std::uint32_t> keysyms, Release order = Release::KeyFirst)
    {
        for (const auto keysym : keysyms)
            press(keysym);
        if (order == Release::ModifiersFirst) {
            for (const auto keysym : keysyms)
                release(keysym);
            return;
        }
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

// Sees, before the application does, the focus loss a key grab on the root window reports.
class GrabFocusWatch : public QAbstractNativeEventFilter {
public:
    GrabFocusWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~GrabFocusWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) == XCB_FOCUS_OUT &&
            reinterpret_cast<const xcb_focus_out_event_t *>(event)->mode == XCB_NOTIFY_MODE_GRAB)
            seen = true;
        return false;
    }
    bool seen = false;
};

// The program on the test's X display with the display's own shortcut, registered as start-up
// registers it. The panel, a window of its own without a tray, reads the clipboard each time
// it becomes active, and start-up's activations may reach it late: with the first read not yet
// explained (a setting Linux does not have, kept for the desktops that do), the panel only
// offers the explanation and leaves what is copied to the shortcut, which reads it regardless.
// The fixture lets start-up's activations settle and brings the panel forward.
class GlobalShortcutOnX11 : public ShellTest {
protected:
    void SetUp() override
    {
        if (!onX11())
            GTEST_SKIP() << "no X display: the global shortcut is tested under Xvfb (package xvfb); this run had none";
        acceptTermsBeforeLaunch();
        app = &compose(true);
        clipboard->access = PasteAccess::Default;
        ASSERT_EQ(app->finishLaunching({"stashwick"}), Application::Launch::Running);
        ASSERT_TRUE(waitUntil([&] { return app->services().model().isLibraryLoaded(); }));
        ASSERT_TRUE(app->services().shortcut().isAvailable());
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<MenuBarPanel *>(window))
                panel = found;
        ASSERT_NE(panel, nullptr);
        // Start-up brings the panel forward, then the library window. The user acts there,
        // then switches to the panel window, which reads what is copied.
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() && QApplication::activeWindow() != panel; }));
        QTest::mouseClick(QApplication::activeWindow(), Qt::LeftButton, {}, QPoint(4, 4));
        panel->activateWindow();
        ASSERT_TRUE(waitUntil([&] {
            return panel->isActiveWindow() &&
                   MenuBarSave::handledChange(app->services().defaults()) == clipboard->count;
        }));
        clipboard->probable = true;
    }

    // A copy made in another program.
    void copy(const QString &link)
    {
        clipboard->text = link;
        ++clipboard->count;
    }
    // Each press the saver hears ends in a save or a beep.
    qsizetype answers() const { return inspected->links().size() + sound->beeps; }
    bool saveIsBusy() { return app->services().model().saveState().isBusy(); }

    Application *app = nullptr;
    MenuBarPanel *panel = nullptr;
    Keyboard keyboard;
};

TEST_F(GlobalShortcutOnX11, EveryWayOfPressingTheCombinationSavesTheNewCopyOnce)
{
    GrabFocusWatch grabFocus;
    const struct {
        const char *how;
        std::function<void()> press;
    } presses[] = {
        {"after a combination that is not the shortcut",
         [&] {
             keyboard.chord({kControl, kAlt, 'd'});
             keyboard.chord({kControl, kAlt, 's'});
         }},
        {"modifiers let go before the key",
         [&] {
             keyboard.chord({kControl, kAlt, 's'}, Keyboard::Release::ModifiersFirst);
         }},
        {"with Caps Lock on",
         [&] {
             keyboard.chord({kCapsLock});
             keyboard.chord({kControl, kAlt, 's'});
             keyboard.chord({kCapsLock});
         }},
        {"with Num Lock on",
         [&] {
             keyboard.chord({kNumLock});
             keyboard.chord({kControl, kAlt, 's'});
             keyboard.chord({kNumLock});
         }},
        // Qt counts a window's focus as lost once a loss has lasted 100 ms; the grab's loss
        // is held five times that before the keys go up.
        {"held while the panel is in front",
         [&] {
             grabFocus.seen = false;
             keyboard.press(kControl);
             keyboard.press(kAlt);
             keyboard.press('s');
             ASSERT_TRUE(waitUntil([&] { return grabFocus.seen; }));
             const QDeadlineTimer held(500);
             waitUntil([&] { return held.hasExpired(); });
             QCoreApplication::processEvents();
             EXPECT_TRUE(panel->isActiveWindow()) << "the panel stays in front while the keys are down";
             keyboard.release('s');
             keyboard.release(kAlt);
             keyboard.release(kControl);
         }},
    };
    for (const auto &press : presses) {
        const qsizetype saved = inspected->links().size();
        const QString link = QStringLiteral("https://www.tiktok.com/@maker/video/73012345678901234%1").arg(saved + 10);
        copy(link);
        press.press();
        ASSERT_TRUE(waitUntil([&] { return answers() > saved; })) << press.how;
        EXPECT_EQ(sound->beeps, 0) << press.how;
        EXPECT_EQ(inspected->links().value(saved), link) << press.how;
        EXPECT_TRUE(panel->isActiveWindow()) << press.how;
        ASSERT_TRUE(waitUntil([&] { return !saveIsBusy(); }));
    }
}

TEST_F(GlobalShortcutOnX11, APressWithNothingNewCopiedBeepsAndARecordedCombinationReplacesTheOld)
{
    keyboard.chord({kControl, kAlt, 's'});
    ASSERT_TRUE(waitUntil([&] { return sound->beeps == 1; }));
    EXPECT_TRUE(inspected->links().isEmpty());

    ASSERT_TRUE(app->services().setSaveShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)));
    // The old combination first, with nothing new copied: heard, it would beep again.
    keyboard.chord({kControl, kAlt, 's'});
    copy(QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456"));
    keyboard.chord({kControl, kAlt, 'd'}, Keyboard::Release::ModifiersFirst);
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
    EXPECT_EQ(sound->beeps, 1) << "the old combination was let go";
}

TEST_F(GlobalShortcutOnX11, ACombinationAnotherProgramHoldsIsNotSetAndTheSettingsSaySo)
{
    // Another client of the display grabs Ctrl+Alt+D first.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 'd');
    ASSERT_NE(codes, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_generic_error_t *error =
        xcb_request_check(other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    free(codes);
    xcb_key_symbols_free(symbols);
    ASSERT_EQ(error, nullptr);

    EXPECT_FALSE(app->services().setSaveShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)));
    SettingsWindow settings(app->services(), *workspace, AutostartEntry(dir.filePath("bin/stashwick"), dir.path()));
    const auto *status = settings.findChild<QLabel *>(QStringLiteral("shortcutStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Not set: Another program already uses this shortcut."));

    // Let go, and known to be let go once the server has answered the other client after it.
    xcb_ungrab_key(other, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
    free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    xcb_disconnect(other);
    EXPECT_TRUE(app->services().setSaveShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D)));
    EXPECT_EQ(status->text(), QString()) << "set once the other program let go";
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
