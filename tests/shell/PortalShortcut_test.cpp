// The save shortcut as a Wayland session has it, through a stand-in desktop portal on a bus of
// the test's own: letting go of the combination saves the copied link, re-recording in the
// settings binds anew, the settings say what the desktop made of it, and without the portal's
// global shortcuts they say the shortcut is not available, also to a program on XWayland.
#include "platform/desktop/DesktopGlobalShortcut.h"
#include "platform/desktop/PortalGlobalShortcut.h"
#include "shell/SettingsWindow.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/dbus/StandInPortal.h"

#include <QAccessible>
#include <QApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QWindow>

namespace stashwick::test {
namespace {

const QString kId = PortalGlobalShortcut::kShortcutId;

class PortalSaveShortcut : public ShellTest {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the portal's shortcut is not tested";
    }
    // The application of a Wayland session whose portal is on the test's bus, started with
    // the terms accepted; drawn through the session's X11 server where `onXWayland`.
    Application &launch(std::optional<bool> portalOffersShortcuts, bool onXWayland = false,
                        StandInPortal::Answer bindings = StandInPortal::Answer::Granted,
                        const std::optional<QString> &keys = std::nullopt)
    {
        if (portalOffersShortcuts) {
            portal = std::make_unique<StandInPortal>(bus.address(), *portalOffersShortcuts);
            portal->answerBindings(bindings, keys);
        }
        acceptTermsBeforeLaunch();
        Application &app = compose(
            desktopGlobalShortcut({.wayland = true, .x11Display = onXWayland}, bus.connect(QStringLiteral("program"))));
        app.finishLaunching({"stashwick"});
        EXPECT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
        return app;
    }
    SettingsWindow &openSettings()
    {
        settings = std::make_unique<SettingsWindow>(application->services(), *workspace,
                                                    AutostartEntry(dir.filePath("bin/stashwick"), dir.path()));
        settings->show();
        return *settings;
    }
    StandInPortal::Binding boundAt(qsizetype count) const
    {
        EXPECT_TRUE(waitUntil([&] { return portal->bindings().size() >= count; }));
        return portal->bindings().value(count - 1);
    }
    void copyLink()
    {
        clipboard->probable = true;
        clipboard->text = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");
        ++clipboard->count;
    }

    PrivateBus bus;
    std::unique_ptr<StandInPortal> portal;
    std::unique_ptr<SettingsWindow> settings;
};

TEST_F(PortalSaveShortcut, LettingGoOfTheCombinationSavesTheCopiedLinkOnce)
{
    launch(true);
    const StandInPortal::Binding binding = boundAt(1);
    ASSERT_EQ(binding.shortcuts.size(), 1);
    EXPECT_EQ(binding.shortcuts[0].id, kId);
    EXPECT_EQ(binding.shortcuts[0].properties.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("CTRL+ALT+s"));

    copyLink();
    portal->press(binding.session, kId);
    portal->release(binding.session, kId);
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
    // Held down again with nothing new copied: only the release answers, with a beep.
    portal->press(binding.session, kId);
    const QString keys = QStringLiteral("Ctrl+Alt+S");
    portal->changeKeys(binding.session, kId, keys);
    ASSERT_TRUE(waitUntil([&] { return application->services().shortcut().status().boundAs == keys; }));
    // A use is answered on a later turn of the event loop, and the press came before the change.
    runWhatIsQueued();
    EXPECT_EQ(sound->beeps, 0) << "the press alone does nothing";
    portal->release(binding.session, kId);
    ASSERT_TRUE(waitUntil([&] { return sound->beeps >= 1; }));
    EXPECT_EQ(sound->beeps, 1);
    EXPECT_EQ(inspected->links().size(), 1);
}

// In a Wayland session the desktop hands the program the clipboard only with the keyboard
// focus, and the shortcut is pressed while another program has it: the press brings up a
// window of the program, with the token the portal sent, and reads once that window has it.
TEST_F(PortalSaveShortcut, InAWaylandSessionThePressTakesTheFocusToReadTheCopiedLink)
{
    clipboardNeedsFocus = true;
    launch(true);
    const StandInPortal::Binding binding = boundAt(1);
    // Another program has the keyboard, and the link is copied there: the program sees the
    // copy once a window of its own gets the focus.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    bool handedOver = false;
    QObject desktop;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &desktop, [&](QWindow *focus) {
        if (focus && !std::exchange(handedOver, true))
            copyLink();
    });
    const QString token = QStringLiteral("token-of-the-press");
    portal->press(binding.session, kId, token);
    portal->release(binding.session, kId);
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
    EXPECT_EQ(sound->beeps, 0);
    EXPECT_EQ(broughtToFront.filter(QStringLiteral("clipboardFocus:")), QStringList{"clipboardFocus:" + token});
    EXPECT_TRUE(waitUntil([] {
        const auto shown = QApplication::topLevelWidgets();
        return std::none_of(shown.begin(), shown.end(), [](const QWidget *window) {
            return window->objectName() == QStringLiteral("clipboardFocus") && window->isVisible();
        });
    })) << "the window goes once it has read";
}

TEST_F(PortalSaveShortcut, ReRecordingTheShortcutInTheSettingsBindsItAnew)
{
    launch(true);
    const QString first = boundAt(1).session;
    openSettings();
    auto *recorder = settings->findChild<QKeySequenceEdit *>(QStringLiteral("shortcutRecorder"));
    ASSERT_NE(recorder, nullptr);
    // This time the desktop says which keys it bound; the open window follows.
    portal->answerBindings(StandInPortal::Answer::Granted, QStringLiteral("Ctrl+Shift+L"));
    recorder->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    emit recorder->editingFinished();
    const auto *status = settings->findChild<QLabel *>(QStringLiteral("shortcutStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(waitUntil([&] { return status->text() == QStringLiteral("Your desktop set it to Ctrl+Shift+L."); }))
        << status->text().toStdString();

    const StandInPortal::Binding second = boundAt(2);
    EXPECT_NE(second.session, first);
    EXPECT_EQ(second.shortcuts.value(0).id, kId);
    EXPECT_EQ(second.shortcuts.value(0).properties.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("CTRL+SHIFT+l"));
    EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == QStringList{first}; }));

    copyLink();
    portal->press(second.session, kId);
    portal->release(second.session, kId);
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
}

TEST_F(PortalSaveShortcut, WithoutThePortalsShortcutsTheSettingsSayItIsNotAvailable)
{
    const struct {
        const char *desktop;
        std::optional<bool> portalOffersShortcuts;
        bool onXWayland;
    } cases[] = {
        {"a portal without global shortcuts", false, false},
        {"no portal", std::nullopt, false},
        {"XWayland, a portal without global shortcuts", false, true},
        {"XWayland, no portal", std::nullopt, true},
    };
    for (const auto &test : cases) {
        settings.reset();
        application.reset();
        portal.reset();
        launch(test.portalOffersShortcuts, test.onXWayland);
        // The portal's answer comes in its own time.
        ASSERT_TRUE(waitUntil([&] { return !application->services().shortcut().isAvailable(); })) << test.desktop;
        openSettings();
        EXPECT_EQ(settings->findChild<QKeySequenceEdit *>(QStringLiteral("shortcutRecorder")), nullptr) << test.desktop;
        const auto *unavailable = settings->findChild<QLabel *>(QStringLiteral("shortcutUnavailable"));
        ASSERT_NE(unavailable, nullptr) << test.desktop;
        EXPECT_EQ(unavailable->text(), QStringLiteral("Not available on this display")) << test.desktop;
        QStringList texts;
        for (const QLabel *label : settings->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(
            QStringLiteral("This desktop doesn't let programs use a shortcut of their own in other apps.")))
            << test.desktop;
    }
}

TEST_F(PortalSaveShortcut, TheSettingsSayWhatTheDesktopMadeOfTheShortcut)
{
    using Answer = StandInPortal::Answer;
    const struct {
        const char *desktop;
        Answer answer;
        std::optional<QString> keys;
        const char *said;
    } cases[] = {
        {"binds it", Answer::Granted, std::nullopt, ""},
        {"binds it to other keys", Answer::Granted, QStringLiteral("Meta+S"), "Your desktop set it to Meta+S."},
        {"the user turns it down", Answer::TurnedDown, std::nullopt,
         "Not set: The shortcut was turned down on your desktop."},
        {"refuses the call", Answer::Refused, std::nullopt,
         "Not set: Your desktop refused the request (Shortcuts are switched off)."},
        {"binds only others", Answer::GrantedWithoutIt, std::nullopt,
         "Not set: Your desktop didn't bind the shortcut."},
    };
    for (const auto &test : cases) {
        settings.reset();
        application.reset();
        portal.reset();
        launch(true, false, test.answer, test.keys);
        // The window may open before the desktop answers: it follows the answer.
        openSettings();
        const auto *status = settings->findChild<QLabel *>(QStringLiteral("shortcutStatus"));
        ASSERT_NE(status, nullptr) << test.desktop;
        ASSERT_NE(settings->findChild<QKeySequenceEdit *>(QStringLiteral("shortcutRecorder")), nullptr) << test.desktop;
        ASSERT_TRUE(waitUntil([&] { return !portal->bindings().isEmpty(); })) << test.desktop;
        const QString said = QString::fromUtf8(test.said);
        EXPECT_TRUE(waitUntil([&] { return status->text() == said && status->isVisible() == !said.isEmpty(); }))
            << test.desktop << ": " << status->text().toStdString();
    }
}

TEST_F(PortalSaveShortcut, WhileTheDesktopDecidesTheSettingsSaySo)
{
    launch(true, false, StandInPortal::Answer::Never);
    ASSERT_TRUE(waitUntil([&] { return !portal->bindings().isEmpty(); }));
    openSettings();
    const auto *status = settings->findChild<QLabel *>(QStringLiteral("shortcutStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), QStringLiteral("Waiting for your desktop to set the shortcut…"));
    EXPECT_TRUE(status->isVisible());
}

// What accessibility tools read follows the status: the label's accessible name, and the
// description of the recorder that has the focus.
TEST_F(PortalSaveShortcut, AccessibilityToolsReadTheStatusTheDesktopGaveLast)
{
    launch(true, false, StandInPortal::Answer::Never);
    const QString session = boundAt(1).session;
    openSettings();
    const auto *status = settings->findChild<QLabel *>(QStringLiteral("shortcutStatus"));
    auto *recorder = settings->findChild<QKeySequenceEdit *>(QStringLiteral("shortcutRecorder"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(recorder, nullptr);
    const auto read = [&] {
        return QStringList{QAccessible::queryAccessibleInterface(const_cast<QLabel *>(status))->text(QAccessible::Name),
                           QAccessible::queryAccessibleInterface(recorder)->text(QAccessible::Description)};
    };
    const QString waiting = QStringLiteral("Waiting for your desktop to set the shortcut…");
    EXPECT_EQ(status->accessibleName(), waiting);
    EXPECT_EQ(read(), (QStringList{waiting, waiting}));

    portal->changeKeys(session, kId, QStringLiteral("Ctrl+Alt+K"));
    const QString bound = QStringLiteral("Your desktop set it to Ctrl+Alt+K.");
    ASSERT_TRUE(waitUntil([&] { return status->text() == bound; }));
    EXPECT_EQ(status->accessibleName(), bound);
    EXPECT_EQ(read(), (QStringList{bound, bound}));
}

} // namespace
} // namespace stashwick::test
