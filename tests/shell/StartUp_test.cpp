#include "core/ShareInbox.h"
#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "platform/MachineFacts.h"
#include "shell/SettingsWindow.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/ScopedVariable.h"
#include "tests/support/model/ModelStore.h"
#include "views/AgreementCard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <sys/file.h>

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
    EXPECT_EQ(ModelStore::of(model), nullptr);
    EXPECT_TRUE(shortcut->grabs.isEmpty());
    EXPECT_FALSE(shortcut->handler);
    EXPECT_FALSE(QFile::exists(appFolder() + "/library.json"));

    QAbstractButton *agree = agreeButton(app);
    ASSERT_NE(agree, nullptr);
    agree->click();
    EXPECT_TRUE(model.hasAgreedToTerms());
    ASSERT_TRUE(waitUntil([&] { return model.isLibraryLoaded(); }));
    EXPECT_EQ(ModelStore::of(model)->root(), appFolder());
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
    shortcut->press();
    ASSERT_TRUE(waitUntil([&] { return sound->beeps == 1; }));
    EXPECT_TRUE(inspected->links().isEmpty());

    clipboard->probable = true;
    clipboard->text = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");
    ++clipboard->count;
    shortcut->press();
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
    EXPECT_EQ(sound->beeps, 1);
    EXPECT_TRUE(app.services().model().isSaveSheetPresented());
}

TEST_F(StartUp, WithoutATrayThePanelIsAWindowOnScreen)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    ASSERT_FALSE(app.tray().hasTrayIcon()) << "the off-screen platform has no tray host";
    EXPECT_TRUE(app.tray().panel().isVisible());
    EXPECT_FALSE(app.tray().panel().windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    // The empty library says how a link is saved here, naming no tray.
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    const auto *hint = app.libraryWindow()->grid().findChild<QLabel *>(QStringLiteral("emptyStateDescription"));
    ASSERT_TRUE(hint && waitUntil([&] { return hint->isVisibleTo(app.libraryWindow()); }));
    EXPECT_EQ(hint->text(), QStringLiteral("Copy a link, then click the Stashwick panel window."));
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

// A folder whose locks may not reach every copy (a network folder), on a computer whose id
// the tests know.
LibraryLease::Surroundings sharedFolder()
{
    LibraryLease::Holder self = LibraryLease::Holder::thisCopy();
    self.machine = QStringLiteral("machine-here");
    return {.onLocalFileSystem = [](const QString &) { return false; }, .self = self};
}

QByteArray leaseOf(const QString &computer, const QString &machine, bool renewed = true)
{
    const LibraryLease::Holder self = LibraryLease::Holder::thisCopy();
    return QJsonDocument(QJsonObject{{"computer", computer},
                                     {"machine", machine},
                                     {"boot", self.boot},
                                     {"processes", self.processes},
                                     {"process", self.process},
                                     {"started", self.started},
                                     {"renewed", renewed}})
        .toJson();
}

// Another copy holds a lease on the library that this one's locks do not reach (here: one
// that no lock holds, naming a process of this computer that runs): this copy says where
// and does not run.
TEST_F(StartUp, ACopyUsingTheLibraryBeyondThisOnesLocksKeepsThisOneFromRunning)
{
    leaseSurroundings = sharedFolder();
    dir.write("data/Stashwick/" + LibraryLease::filePrefix() + "other", leaseOf("desk", "machine-here"));
    Application &app = compose();
    EXPECT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Refused);
    ASSERT_EQ(libraryInUse.size(), 1);
    // The lease's computer is this one, whatever name it gives.
    EXPECT_TRUE(libraryInUse.first().message.contains("elsewhere on this computer"))
        << libraryInUse.first().message.toStdString();
    EXPECT_FALSE(libraryInUse.first().message.contains("“desk”"));
    EXPECT_FALSE(app.services().isStarted());
}

// On a local disk the lease that this computer's copy left when it ended uncleanly costs
// nothing: the library opens without a wait, and the left lease is gone.
TEST_F(StartUp, OnALocalDiskALeaseLeftByThisComputerIsNotWaitedFor)
{
    acceptTermsBeforeLaunch();
    QJsonObject left = QJsonDocument::fromJson(leaseOf("desk", machineId(), false)).object();
    left["process"] = qint64(1) << 30;
    dir.write("data/Stashwick/" + LibraryLease::filePrefix() + "other", QJsonDocument(left).toJson());
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Running);
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    EXPECT_FALSE(app.services().model().copyElsewhere());
    const QStringList leases =
        QDir(appFolder()).entryList({LibraryLease::filePrefix() + "*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(leases.size(), 1);
    EXPECT_NE(leases.constFirst(), LibraryLease::filePrefix() + "other");
}

// The lease of a copy on another computer, kept by its lock where this copy cannot see it:
// this start asks whether to open the library anyway, and runs only when the person says so.
TEST_F(StartUp, ACopyElsewhereThatMayHaveEndedIsOpenedOverOnlyWhenThePersonSays)
{
    acceptTermsBeforeLaunch();
    leaseSurroundings = sharedFolder();
    const QString other =
        dir.write("data/Stashwick/" + LibraryLease::filePrefix() + "other", leaseOf("desk", "m", false));
    {
        Application &app = compose();
        EXPECT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Refused);
        ASSERT_EQ(askedToOpenAnyway.size(), 1);
        EXPECT_TRUE(askedToOpenAnyway.first().message.contains("“desk”"));
        EXPECT_TRUE(libraryInUse.isEmpty()) << "the answer was the person's own";
        EXPECT_TRUE(QFile::exists(other));
    }
    application.reset();
    opensAnyway = true;
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Running);
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    EXPECT_FALSE(QFile::exists(other));
}

// A lease from another computer must show by renewing that its copy still runs. The start
// does not wait for that: the tray item comes up, and the panel and the library window say
// for which computer the library waits and for how long at most.
TEST_F(StartUp, AWaitForACopyElsewhereComesAfterTheIconAndSaysWhichAndHowLong)
{
    acceptTermsBeforeLaunch();
    leaseSurroundings = sharedFolder();
    const QString other = dir.write("data/Stashwick/" + LibraryLease::filePrefix() + "other", leaseOf("desk", "m"));
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Running);
    AppModel &model = app.services().model();
    ASSERT_TRUE(waitUntil([&] { return model.isWaitingForLibrary() && model.copyElsewhere(); }));
    EXPECT_EQ(model.copyElsewhere()->computer, "desk");
    EXPECT_EQ(model.copyElsewhere()->longest, std::chrono::seconds(20));
    const QString expected =
        "Stashwick may still be open on the computer “desk” with this library. Finding out whether it is takes up to "
        "20 seconds.";
    QLabel *panelReason = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panelReason = app.tray().panel().findChild<QLabel *>(QStringLiteral("libraryWaitReason"));
        return panelReason != nullptr;
    }));
    EXPECT_EQ(panelReason->text(), expected);
    ASSERT_NE(app.libraryWindow(), nullptr);
    EXPECT_EQ(app.libraryWindow()->grid().emptyState(), GridEmptyState::WaitingForLibrary);
    const auto texts = app.libraryWindow()->grid().findChildren<QLabel *>();
    EXPECT_TRUE(
        std::any_of(texts.cbegin(), texts.cend(), [&](const QLabel *label) { return label->text() == expected; }));

    // The other copy's lease goes (it quit): the library opens at once.
    QFile::remove(other);
    ASSERT_TRUE(waitUntil([&] { return model.isLibraryLoaded(); }));
    EXPECT_FALSE(model.copyElsewhere());
}

TEST_F(StartUp, RunningCopyTakesSharedLinksAndOpensTheLibraryAgain)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    LibraryWindow *library = app.libraryWindow();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->isVisible()) << "the library window comes up with the application";
    library->close();

    ShareInbox::enqueue(SourceLink::fromText("https://www.tiktok.com/@maker/video/7301234567890123456"), appFolder());
    ASSERT_TRUE(whileEventsRun(
        [this] { return InstanceChannel::send(socketPath(), InstanceChannel::Request::TakeSharedLinks); }));
    ASSERT_TRUE(waitUntil([&] { return inspected->links().size() == 1; }));
    EXPECT_FALSE(library->isVisible()) << "taking shared links opens no window";

    ASSERT_TRUE(
        whileEventsRun([this] { return InstanceChannel::send(socketPath(), InstanceChannel::Request::Activate); }));
    EXPECT_TRUE(waitUntil([&] { return library->isVisible(); }));
    EXPECT_EQ(app.libraryWindow(), library);
}

// Opening the application again brings up the library window only when none of its
// windows is on screen; a window that is shown stays as it is.
TEST_F(StartUp, ReopeningOpensTheLibraryOnlyWhenNoWindowIsShown)
{
    struct Case {
        const char *name;
        bool libraryShown;
        bool settingsShown;
        bool libraryAfter;
    };
    const Case cases[] = {
        {"nothing shown", false, false, true},
        {"only the settings shown", false, true, false},
        {"the library shown", true, false, true},
    };
    acceptTermsBeforeLaunch();
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    LibraryWindow *library = app.libraryWindow();
    ASSERT_NE(library, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        library->setVisible(c.libraryShown);
        if (c.settingsShown)
            app.openSettings();
        else if (app.settingsWindow())
            app.settingsWindow()->close();
        app.reopen();
        EXPECT_EQ(library->isVisible(), c.libraryAfter);
        EXPECT_EQ(app.settingsWindow() && app.settingsWindow()->isVisible(), c.settingsShown);
        EXPECT_EQ(app.libraryWindow(), library);
    }
}

// Qt counts a minimized window as shown, and raising it leaves it minimized: a second start
// and the panel's "Open Stashwick" must both bring the library window back as it was.
TEST_F(StartUp, ASecondStartAndOpenStashwickRestoreAMinimizedLibraryWindow)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    LibraryWindow *library = app.libraryWindow();
    ASSERT_NE(library, nullptr);
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"a second start",
         [&] {
             whileEventsRun([this] { return InstanceChannel::send(socketPath(), InstanceChannel::Request::Activate); });
         }},
        {"Open Stashwick", [&] { app.tray().panel().findChild<QAbstractButton *>("openStashwickButton")->click(); }},
    };
    for (const auto &[name, open] : ways) {
        SCOPED_TRACE(name);
        library->setWindowState(Qt::WindowMaximized);
        library->showMinimized();
        ASSERT_TRUE(library->isMinimized());
        open();
        EXPECT_TRUE(waitUntil([&] { return !library->isMinimized(); }));
        EXPECT_TRUE(library->isMaximized()) << "restored to its state before";
    }
}

// A launcher gives the start it makes a token with which the desktop lets a window come
// forward; a second start passes it on, and the running copy's window comes forward with it.
// The token is good for one activation: the window that ends in front gets it.
TEST_F(StartUp, ASecondStartsActivationTokenBringsTheRunningCopyForward)
{
    struct Case {
        const char *name;
        const char *variable;
        bool libraryShown;
        bool settingsShown;
        QStringList brought;
    };
    const Case cases[] = {
        {"nothing shown, a Wayland launcher's token", "XDG_ACTIVATION_TOKEN", false, false, {"library:token-1"}},
        {"the library shown, an X11 launcher's token", "DESKTOP_STARTUP_ID", true, false, {"library:token-1"}},
        {"the library and the settings shown",
         "XDG_ACTIVATION_TOKEN",
         true,
         true,
         {"library:", "settingsWindow:token-1"}},
    };
    acceptTermsBeforeLaunch();
    Application &first = compose();
    first.finishLaunching({"stashwick"});
    LibraryWindow *library = first.libraryWindow();
    ASSERT_NE(library, nullptr);
    auto firstApplication = std::move(application);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        library->setVisible(c.libraryShown);
        if (c.settingsShown)
            first.openSettings();
        else if (first.settingsWindow())
            first.settingsWindow()->close();
        broughtToFront.clear();
        const ScopedVariable wayland("XDG_ACTIVATION_TOKEN", {});
        const ScopedVariable x11("DESKTOP_STARTUP_ID", {});
        const ScopedVariable given(c.variable, "token-1");

        // The second start waits for the first copy's answer, which this thread gives.
        Application &second = compose();
        ASSERT_EQ(whileEventsRun([&second] { return second.finishLaunching({"stashwick"}); }),
                  Application::Launch::HandedOver);
        EXPECT_TRUE(waitUntil([&] { return broughtToFront.size() == c.brought.size(); }));
        EXPECT_EQ(broughtToFront, c.brought);
        EXPECT_TRUE(library->isVisible());
    }
}

TEST_F(StartUp, TheSettingsOpenFullyOnTheScreenAndEscapeClosesThem)
{
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    app.openSettings();
    SettingsWindow *settings = app.settingsWindow();
    ASSERT_TRUE(settings && settings->isVisible());
    const QRect area = settings->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(settings->frameGeometry()));

    QWidget *focus = settings->focusWidget() ? settings->focusWidget() : settings;
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(settings->isVisible());

    // Left hanging below the screen's edge, it comes back onto the screen when opened again.
    settings->move(area.left() + 10, area.bottom() - 100);
    app.openSettings();
    EXPECT_TRUE(area.contains(settings->frameGeometry()));
}

TEST_F(StartUp, SecondCopyHandsOverWithoutStartingAnything)
{
    acceptTermsBeforeLaunch();
    Application &first = compose();
    first.finishLaunching({"stashwick"});
    first.libraryWindow()->close();
    auto firstApplication = std::move(application);

    Application &second = compose();
    EXPECT_EQ(whileEventsRun([&second] { return second.finishLaunching({"stashwick"}); }),
              Application::Launch::HandedOver);
    EXPECT_FALSE(second.services().isStarted());
    EXPECT_TRUE(shortcut->grabs.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return first.libraryWindow()->isVisible(); }));
}

// A copy already runs on the data folder, but this start cannot hand over to it: the copy was
// started with another runtime folder (from an ssh, su or sudo shell), so no socket of this
// start's leads to it; it runs in this session but does not answer (busy, or stopped: this
// thread, which would answer for it, is inside the second start); or someone removed its
// socket. The start says which, and runs nothing.
TEST_F(StartUp, ASecondStartThatCannotHandOverSaysWhy)
{
    const struct {
        const char *name;
        QString listensAt;
        bool socketRemoved;
        const char *said;
    } cases[] = {
        {"started in another session", dir.filePath("another session's runtime/stashwick.socket"), false,
         "already running, but this start can't reach it: it was started in another session"},
        {"busy, or stopped", socketPath(), false, "already running, but it didn't answer"},
        {"its socket removed", socketPath(), true,
         "already running, but this start can't reach it: someone removed the socket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        outOfReach.clear();
        InstanceChannel running(c.listensAt, appFolder());
        ASSERT_TRUE(running.claim());
        if (c.socketRemoved) {
            ASSERT_TRUE(QFile::remove(c.listensAt));
        }

        Application &second = compose();
        EXPECT_EQ(second.finishLaunching({"stashwick"}), Application::Launch::OutOfReach);
        ASSERT_EQ(outOfReach.size(), 1);
        EXPECT_TRUE(outOfReach[0].message.contains(QLatin1String(c.said))) << outOfReach[0].message.toStdString();
        EXPECT_FALSE(second.services().isStarted());
        EXPECT_EQ(second.libraryWindow(), nullptr);
    }
}

} // namespace
} // namespace stashwick::test
