// The save shortcut as a Wayland session has it, through a stand-in desktop portal on a bus of
// the test's own: a press saves the copied link, re-recording in the settings binds anew, and
// without the portal's global shortcuts the settings say the shortcut is not available.
#include "platform/desktop/DesktopGlobalShortcut.h"
#include "platform/desktop/PortalGlobalShortcut.h"
#include "shell/SettingsWindow.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/dbus/StandInPortal.h"

#include <QKeySequenceEdit>
#include <QLabel>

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
    // the terms accepted.
    Application &launch(std::optional<bool> portalOffersShortcuts)
    {
        if (portalOffersShortcuts)
            portal = std::make_unique<StandInPortal>(bus.address(), *portalOffersShortcuts);
        acceptTermsBeforeLaunch();
        Application &app = compose(desktopGlobalShortcut({true, false}, bus.connect(QStringLiteral("program"))));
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

TEST_F(PortalSaveShortcut, APressSavesTheCopiedLinkOnceAndItsReleaseNothing)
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
    // A second save of the unchanged clipboard only beeps: had the release saved, this press
    // would beep a second time.
    portal->press(binding.session, kId);
    ASSERT_TRUE(waitUntil([&] { return sound->beeps >= 1; }));
    EXPECT_EQ(sound->beeps, 1);
    EXPECT_EQ(inspected->links().size(), 1);
}

TEST_F(PortalSaveShortcut, ReRecordingTheShortcutInTheSettingsBindsItAnew)
{
    launch(true);
    const QString first = boundAt(1).session;
    openSettings();
    auto *recorder = settings->findChild<QKeySequenceEdit *>(QStringLiteral("shortcutRecorder"));
    ASSERT_NE(recorder, nullptr);
    recorder->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    emit recorder->editingFinished();

    const StandInPortal::Binding second = boundAt(2);
    EXPECT_NE(second.session, first);
    EXPECT_EQ(second.shortcuts.value(0).id, kId);
    EXPECT_EQ(second.shortcuts.value(0).properties.value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("CTRL+SHIFT+l"));
    EXPECT_TRUE(waitUntil([&] { return portal->closedSessions() == QStringList{first}; }));

    copyLink();
    portal->press(second.session, kId);
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
}

TEST_F(PortalSaveShortcut, WithoutThePortalsShortcutsTheSettingsSayItIsNotAvailable)
{
    const struct {
        const char *desktop;
        std::optional<bool> portalOffersShortcuts;
    } cases[] = {{"a portal without global shortcuts", false}, {"no portal", std::nullopt}};
    for (const auto &test : cases) {
        settings.reset();
        application.reset();
        portal.reset();
        launch(test.portalOffersShortcuts);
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

} // namespace
} // namespace stashwick::test
