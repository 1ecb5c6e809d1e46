#include "core/ShareInbox.h"
#include "shell/views/AgreementCard.h"
#include "tests/shell/ShellFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

namespace stashwick::test {
namespace {

using StartUp = ShellTest;

QAbstractButton *agreeButton(Application &application)
{
    return application.tray().panel().findChild<QAbstractButton *>("agree");
}

TEST_F(StartUp, TermsCardGatesTheLibraryAndTheShortcut)
{
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Running);
    AppModel &model = app.services().model();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.services().isStarted());
    EXPECT_EQ(model.libraryStore(), nullptr);
    EXPECT_TRUE(shortcut->grabs.isEmpty());
    EXPECT_FALSE(shortcut->handler);
    EXPECT_FALSE(QFile::exists(appFolder() + "/library.json"));

    QAbstractButton *agree = agreeButton(app);
    ASSERT_NE(agree, nullptr);
    agree->click();
    EXPECT_TRUE(model.hasAgreedToTerms());
    ASSERT_TRUE(waitUntil([&] { return model.isLibraryLoaded(); }));
    EXPECT_EQ(model.libraryStore()->root(), appFolder());
    EXPECT_EQ(shortcut->grabs, QList{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)});

    // The panel drops the card once the terms are accepted; starting again does nothing.
    EXPECT_EQ(agreeButton(app), nullptr);
    app.services().start();
    QCoreApplication::processEvents();
    EXPECT_EQ(shortcut->grabs.size(), 1);
}

TEST_F(StartUp, AcceptedTermsStartEverythingAtLaunchOnce)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick", "--login-launch"}), Application::Launch::Running);
    EXPECT_TRUE(app.services().isStarted());
    EXPECT_TRUE(app.services().launchedAtLogin());
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    EXPECT_EQ(shortcut->grabs.size(), 1);
    app.services().start();
    EXPECT_EQ(shortcut->grabs.size(), 1);
}

TEST_F(StartUp, ShortcutSavesTheCopiedLinkOrBeeps)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));

    // Nothing that looks like a link: only the beep answers.
    shortcut->release();
    ASSERT_TRUE(waitUntil([&] { return sound->beeps == 1; }));
    EXPECT_TRUE(inspected->links().isEmpty());

    clipboard->probable = true;
    clipboard->text = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");
    ++clipboard->count;
    shortcut->release();
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
    EXPECT_EQ(sound->beeps, 1);
    EXPECT_TRUE(app.services().model().isSaveSheetPresented());
}

TEST_F(StartUp, WithoutATrayThePanelIsAWindowOnScreen)
{
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    ASSERT_FALSE(app.tray().hasTrayIcon()) << "the off-screen platform has no tray host";
    EXPECT_TRUE(app.tray().panel().isVisible());
    EXPECT_FALSE(app.tray().panel().windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

TEST_F(StartUp, ReadOnlyPlaceIsReportedAfterLaunch)
{
    QStringList asked;
    readOnlyProbe = [&](const QString &path) {
        asked << path;
        return true;
    };
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    EXPECT_TRUE(locationWarnings.isEmpty()) << "the check waits until the launch step has returned";
    ASSERT_TRUE(waitUntil([&] { return locationWarnings.size() == 1; }));
    EXPECT_EQ(asked, QStringList{dir.filePath("bin/stashwick")});
}

TEST_F(StartUp, RunningCopyTakesSharedLinksAndComesForward)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    app.tray().panel().hide();

    ShareInbox::enqueue(SourceLink::fromText("https://www.tiktok.com/@maker/video/7301234567890123456"), appFolder());
    ASSERT_TRUE(InstanceChannel::send(socketPath(), InstanceChannel::Request::TakeSharedLinks));
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));

    ASSERT_TRUE(InstanceChannel::send(socketPath(), InstanceChannel::Request::Activate));
    EXPECT_TRUE(waitUntil([&] { return app.tray().panel().isVisible(); }));
}

TEST_F(StartUp, SecondCopyHandsOverWithoutStartingAnything)
{
    acceptTermsBeforeLaunch();
    Application &first = compose();
    first.finishLaunching({"stashwick"});
    first.tray().panel().hide();
    auto firstApplication = std::move(application);

    Application &second = compose();
    EXPECT_EQ(second.finishLaunching({"stashwick"}), Application::Launch::HandedOver);
    EXPECT_FALSE(second.services().isStarted());
    EXPECT_TRUE(shortcut->grabs.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return first.tray().panel().isVisible(); }));
}

TEST_F(StartUp, WithATrayClosingWindowsLeavesTheApplicationRunning)
{
    Application &app = compose();
    int settingsOpened = 0;
    TrayItem tray(app.services(), *workspace, *clipboard, true, TrayItem::Actions{[&] { ++settingsOpened; }, {}});
    EXPECT_TRUE(tray.hasTrayIcon());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(tray.panel().windowFlags().testFlag(Qt::Popup)) << "a popup under the icon";
    tray.bringForward();
    EXPECT_TRUE(tray.panel().isVisible());
    EXPECT_TRUE(tray.panel().findChild<QAbstractButton *>("agree")->isVisible()) << "the terms come first";
}

} // namespace
} // namespace stashwick::test
