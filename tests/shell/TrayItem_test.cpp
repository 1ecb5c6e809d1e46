// The tray item on the desktops it meets: a StatusNotifierItem host on a bus of the test's
// own (which passes on where the click was), a desktop that places windows itself, no tray
// host at all, and one that comes after the program started.
#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "model/AppModel.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/XEmbedTrayWatch.h"
#include "shell/SettingsWindow.h"
#include "tests/shell/ShellFixture.h"
#include "tests/shell/StandInTrayHost.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/dbus/PrivateBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusMessage>
#include <QLabel>
#include <QScreen>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace stashwick::test {
namespace {

const QString kLink = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");

class Tray : public ShellTest {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the tray roads are not tested";
    }

    // The application on a desktop with a session bus; `placesWindows` false is Wayland's.
    Application &start(bool placesWindows, bool xDisplay = false)
    {
        trayDesktop = TrayDesktop{bus.connect(QStringLiteral("program")), placesWindows, xDisplay};
        acceptTermsBeforeLaunch();
        Application &app = compose();
        app.finishLaunching({"stashwick"});
        // The start shows its windows once the desktop has said which tray host there is.
        EXPECT_TRUE(waitUntil([&] { return app.libraryWindow() && app.libraryWindow()->isVisible(); }));
        EXPECT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
        runWhatIsQueued();
        return app;
    }
    // The application on X11 without an X tray, where the watcher never answers which host
    // there is: the desktop has not said so until the item's time limit passes.
    Application &startWithSilentWatcher()
    {
        watcher = std::make_unique<StandInWatcher>(bus.address(), true, StandInWatcher::Answers::Never);
        trayDesktop = TrayDesktop{bus.connect(QStringLiteral("program")), true, false};
        acceptTermsBeforeLaunch();
        Application &app = compose();
        app.finishLaunching({"stashwick"});
        return app;
    }
    // The host's click on the icon, at a place on the screen.
    void clickIcon(Application &app, const QPoint &at)
    {
        QDBusMessage click =
            QDBusMessage::createMethodCall(app.tray().statusNotifierItem()->service(), StatusNotifierItem::kItemPath,
                                           QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        click << at.x() << at.y();
        // The item answers on this thread: its events run while the call waits.
        host.call(click, QDBus::BlockWithGui);
        runEventsOrTick();
    }
    // The desktop hands `window` the focus. The off-screen platform keeps its focus window
    // when that window hides, and does not report the same one again when it comes back.
    static void giveFocus(QWidget &window)
    {
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    }
    // The window with the focus leaves the screen (minimized). The off-screen platform keeps
    // the focus on the hidden window, as X11 does until Qt's wait for another window to take
    // it ends; the desktop's report that the window left the screen comes first.
    static void hideWithTheFocus(QWidget &window)
    {
        window.show();
        window.windowHandle()->requestActivate();
        ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
        window.hide();
        ASSERT_TRUE(waitUntil([&] { return !window.windowHandle()->isExposed(); }));
        ASSERT_EQ(QGuiApplication::focusWindow(), window.windowHandle());
    }
    void copyLink()
    {
        clipboard->probable = true;
        clipboard->text = kLink;
        ++clipboard->count;
    }

    PrivateBus bus;
    QDBusConnection host = bus.connect(QStringLiteral("host"));
    std::unique_ptr<StandInWatcher> watcher;
};

// Where a program places its windows, the panel opens by the point the host says was
// clicked, away from the bar, and stays whole on the screen as it grows.
TEST_F(Tray, ThePanelOpensByTheClickAndStaysWholeAsItGrows)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    Application &app = start(true);
    ASSERT_EQ(app.tray().road(), TrayItem::Road::StatusNotifier);
    ASSERT_TRUE(waitUntil([&] { return app.tray().statusNotifierItem()->isHosted(); }));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    MenuBarPanel &panel = app.tray().panel();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    const struct {
        const char *bar;
        QPoint click;
    } bars[] = {{"at the top", {screen.right() - 12, 10}},
                {"at the bottom", {screen.right() - 12, screen.bottom() - 10}}};
    for (const auto &bar : bars) {
        SCOPED_TRACE(bar.bar);
        clickIcon(app, bar.click);
        ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
        EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Popup));
        EXPECT_TRUE(screen.contains(panel.geometry()));
        EXPECT_LE(std::abs(panel.geometry().center().x() - bar.click.x()), 200) << "by the icon";
        // The save card makes it taller: it is placed again, whole.
        panel.resize(panel.width(), panel.height() + 150);
        EXPECT_TRUE(screen.contains(panel.geometry()));
        if (bar.click.y() > screen.center().y())
            EXPECT_LE(panel.geometry().bottom(), bar.click.y()) << "above the bar";
        else
            EXPECT_GE(panel.geometry().top(), bar.click.y()) << "below the bar";
        // The panel takes no click until it is on the screen with the focus.
        ASSERT_TRUE(waitUntil([&] { return panel.windowHandle()->isExposed() && !panel.awaitsFocus(); }));
        clickIcon(app, bar.click);
        EXPECT_TRUE(waitUntil([&] { return !panel.isVisible(); })) << "a second click closes it";
    }
}

// Qt closes the popup on a click outside it and keeps that click: the user's next click on the
// icon, however soon, opens the panel again.
TEST_F(Tray, AClickOnTheIconRightAfterAClickElsewhereOpensThePopup)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    fakeTime = true;
    Application &app = start(true);
    MenuBarPanel &panel = app.tray().panel();
    clickIcon(app, {20, 10});
    ASSERT_TRUE(panel.isVisible());
    panel.close();
    clickIcon(app, {20, 10});
    EXPECT_TRUE(panel.isVisible());
}

// A click right after the window with the focus left the screen (minimized a moment before):
// Qt reports the application inactive a moment later, once no other window of ours took the
// focus, and closes every popup then. The panel opens after that report and stays; a second
// click before it opened counts as closing it.
TEST_F(Tray, AClickRightAfterTheFocusedWindowLeftTheScreenOpensThePanelForGood)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    fakeTime = true;
    Application &app = start(true);
    MenuBarPanel &panel = app.tray().panel();
    QWidget &library = *app.libraryWindow();
    for (const int clicks : {1, 2}) {
        SCOPED_TRACE(clicks);
        ASSERT_NO_FATAL_FAILURE(hideWithTheFocus(library));
        for (int click = 0; click < clicks; ++click)
            clickIcon(app, {20, 10});
        // The end of that wait: the application is no longer active.
        QEvent deactivate(QEvent::ApplicationDeactivate);
        QApplication::sendEvent(qApp, &deactivate);
        scheduler->advance(TrayItem::kFocusSettleSeconds);
        runEventsOrTick();
        EXPECT_EQ(panel.isVisible(), clicks == 1);
        panel.hide();
    }
}

// On Wayland a program places no window: the panel is a small window that the desktop
// places, read once it has the focus, closed by Escape and by a click elsewhere.
TEST_F(Tray, OnWaylandThePanelIsAWindowThatClosesOnEscapeAndElsewhere)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    fakeTime = true;
    Application &app = start(false);
    MenuBarPanel &panel = app.tray().panel();
    clickIcon(app, {});
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.kind(), PanelKind::TransientWindow);
    EXPECT_FALSE(panel.windowFlags().testFlag(Qt::Popup));
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());

    // A click elsewhere takes the focus to another program: the panel closes, and a click on
    // the icon however soon after is the user's next one. (A click on the bar leaves the focus
    // where it is: a click on the icon while the panel is open closes it.)
    clickIcon(app, {});
    ASSERT_TRUE(panel.isVisible());
    giveFocus(panel);
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); })) << "the focus went elsewhere";
    clickIcon(app, {});
    EXPECT_TRUE(panel.isVisible());

    // So does a click on another window of ours.
    giveFocus(panel);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); })) << "the focus went to the other window";
    clickIcon(app, {});
    EXPECT_TRUE(panel.isVisible());
}

// Keeps a window's activation from it, as sway does until it has shown the window: Qt counts
// the window as exposed once the desktop configured it, before that.
class ActivationHeldBack : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::ActivationChange; }
};

// waybar reports a click on the icon that comes soon after another twice, one report right
// after the other: the panel the first opened may not be on the screen yet when the second
// comes, or may be there and have the focus already; either way it stays open. A click once
// a double click's time has passed closes it.
TEST_F(Tray, ASecondReportOfTheSameClickLeavesThePanelOpen)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    fakeTime = true;
    Application &app = start(false);
    MenuBarPanel &panel = app.tray().panel();
    const double doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    const double pastADoubleClick = doubleClick + 0.1;
    app.tray().iconClicked({});
    app.tray().iconClicked({});
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(waitUntil([&] { return panel.windowHandle()->isExposed(); }));
    scheduler->advance(pastADoubleClick);
    app.tray().iconClicked({});
    ASSERT_FALSE(panel.isVisible());

    // Exposed, but not yet given the focus: not on the screen, however late the report.
    ActivationHeldBack heldBack;
    panel.installEventFilter(&heldBack);
    app.tray().iconClicked({});
    ASSERT_TRUE(waitUntil([&] { return panel.windowHandle()->isExposed(); }));
    runEventsOrTick();
    scheduler->advance(pastADoubleClick);
    app.tray().iconClicked({});
    EXPECT_TRUE(panel.isVisible()) << "a report that came before the desktop gave the panel the focus closed it";
    panel.removeEventFilter(&heldBack);
    giveFocus(panel);
    app.tray().iconClicked({});
    ASSERT_FALSE(panel.isVisible());

    // On the screen with the focus before the second report comes.
    scheduler->advance(pastADoubleClick);
    app.tray().iconClicked({});
    ASSERT_TRUE(waitUntil([&] { return panel.windowHandle()->isExposed(); }));
    giveFocus(panel);
    scheduler->advance(doubleClick / 2);
    app.tray().iconClicked({});
    EXPECT_TRUE(panel.isVisible()) << "the second report of a click closed the panel the first had opened";
    scheduler->advance(pastADoubleClick);
    app.tray().iconClicked({});
    EXPECT_FALSE(panel.isVisible());
}

// Without a tray host the panel window comes up with the program, whole on the screen and
// active, so that no window manager leaves it under the library window. Neither that nor the
// user's switching back to it reads the copied link: a click in it does.
TEST_F(Tray, WithoutAHostThePanelWindowComesUpInFrontAndOnlyAClickInItReads)
{
    trayDesktop = TrayDesktop{bus.connect(QStringLiteral("program")), true, false};
    acceptTermsBeforeLaunch();
    Application &app = compose();
    copyLink();
    app.finishLaunching({"stashwick"});
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    ASSERT_EQ(app.tray().road(), TrayItem::Road::None);
    MenuBarPanel &panel = app.tray().panel();
    LibraryWindow &library = *app.libraryWindow();
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    ASSERT_TRUE(waitUntil([&] { return panel.isActiveWindow(); })) << "the library window is in front of it";
    EXPECT_TRUE(panel.screen()->availableGeometry().contains(panel.frameGeometry()));

    // The window manager gives each new window the focus as it maps it, in its own order (sway
    // with the program on XWayland: the library window, then the panel window); the user
    // works in the library window, goes elsewhere and comes back to the panel window.
    for (QWidget *window : {static_cast<QWidget *>(&library), static_cast<QWidget *>(&panel)})
        giveFocus(*window);
    giveFocus(library);
    QTest::mouseClick(&library, Qt::LeftButton, {}, QPoint(20, 20));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return !panel.isActiveWindow(); }));
    panel.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return panel.isActiveWindow(); }));
    // A read would be queued at the activation: a call queued after it runs after it.
    bool turnTaken = false;
    QTimer::singleShot(0, &panel, [&] { turnTaken = true; });
    ASSERT_TRUE(waitUntil([&] { return turnTaken; }));
    EXPECT_EQ(clipboard->textReads, 0);
    EXPECT_TRUE(inspected->links().isEmpty());

    QTest::mouseClick(panel.findChild<QWidget *>(QStringLiteral("productName")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return inspected->links() == QStringList{kLink}; }));
}

// A panel that starts after the program: the icon goes to it, the panel window gives way, and
// the empty library names the icon to click in place of the panel window.
TEST_F(Tray, AHostThatComesLaterTakesTheIcon)
{
    Application &app = start(true);
    MenuBarPanel &panel = app.tray().panel();
    ASSERT_EQ(app.tray().road(), TrayItem::Road::None);
    ASSERT_TRUE(panel.isVisible());
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    const auto emptyLibraryText = [&] {
        return app.libraryWindow()->grid().findChild<QLabel *>(QStringLiteral("emptyStateDescription"))->text();
    };
    ASSERT_TRUE(waitUntil([&] { return emptyLibraryText().contains(QStringLiteral("panel window")); }));

    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    ASSERT_TRUE(waitUntil([&] { return app.tray().road() == TrayItem::Road::StatusNotifier; }));
    EXPECT_EQ(emptyLibraryText(), QStringLiteral("Copy a link, then click the Stashwick icon in the system tray."));
    EXPECT_EQ(watcher->items(), QStringList{app.tray().statusNotifierItem()->service()});
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.kind(), PanelKind::Popup);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    clickIcon(app, {20, 10});
    EXPECT_TRUE(waitUntil([&] { return panel.isVisible(); }));
}

// The start asks the watcher which host there is without waiting on it: a watcher that never
// answers holds nothing up, and once the item's time limit passes the program goes on
// without a tray host.
TEST_F(Tray, AWatcherThatNeverAnswersDoesNotHoldTheStartUp)
{
    Application &app = startWithSilentWatcher();
    EXPECT_FALSE(app.tray().roadIsSettled()) << "the start went on before the answer";
    ASSERT_TRUE(waitUntil([&] { return app.tray().roadIsSettled(); }));
    EXPECT_EQ(app.tray().road(), TrayItem::Road::None);
    EXPECT_TRUE(waitUntil([&] { return app.tray().panel().isVisible(); })) << "the panel window instead";
}

// The icon is what a start shows first: until it is drawn (here: until the desktop has said
// which host takes it) the library is not read, the mascot's sheet is not decoded (the icon
// shows its placeholder meanwhile) and the panel, whose text set-up is slow, is not built; all
// come once it is.
TEST_F(Tray, TheLibraryTheMascotAndThePanelWaitForTheIcon)
{
    Application &app = startWithSilentWatcher();
    runWhatIsQueued();
    ASSERT_FALSE(app.tray().roadIsSettled());
    EXPECT_FALSE(app.services().isStarted()) << "the library load started before the icon";
    EXPECT_FALSE(app.services().tibbit().loadHasBegun()) << "the mascot's sheet was read before the icon";
    const auto panelBuilt = [] {
        return std::ranges::any_of(QApplication::topLevelWidgets(), [](const QWidget *window) {
            return window->objectName() == QStringLiteral("menuBarPanel");
        });
    };
    EXPECT_FALSE(panelBuilt()) << "the panel was built before the icon";
    ASSERT_TRUE(waitUntil([&] { return app.tray().roadIsSettled(); }));
    EXPECT_TRUE(panelBuilt());
    EXPECT_TRUE(app.services().tibbit().loadHasBegun());
    EXPECT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    EXPECT_TRUE(waitUntil([&] { return app.services().tibbit().isLoaded(); }));
}

// A tray host that leaves (its panel ended, crashed or restarting) takes the only way back to
// the program with it: the panel window comes back in its place, as on a desktop with no tray,
// and a host that comes again takes the icon again.
TEST_F(Tray, AHostThatLeavesGivesThePanelWindowBack)
{
    const struct {
        const char *how;
        std::function<void(std::unique_ptr<StandInWatcher> &)> leave;
    } leavings[] = {
        {"the panel with its watcher ends", [](std::unique_ptr<StandInWatcher> &watcher) { watcher.reset(); }},
        {"the host goes, its watcher stays",
         [](std::unique_ptr<StandInWatcher> &watcher) { watcher->unregisterHost(); }},
    };
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    Application &app = start(true);
    ASSERT_EQ(app.tray().road(), TrayItem::Road::StatusNotifier);
    MenuBarPanel &panel = app.tray().panel();
    for (const auto &leaving : leavings) {
        SCOPED_TRACE(leaving.how);
        leaving.leave(watcher);
        ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); })) << "the panel window came back";
        EXPECT_EQ(app.tray().road(), TrayItem::Road::None);
        EXPECT_EQ(panel.kind(), PanelKind::StandingWindow);
        EXPECT_EQ(panel.contextMenuPolicy(), Qt::ActionsContextMenu) << "with the settings and quitting";
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

        if (watcher)
            watcher->registerHost();
        else
            watcher = std::make_unique<StandInWatcher>(bus.address(), true);
        ASSERT_TRUE(waitUntil([&] { return app.tray().road() == TrayItem::Road::StatusNotifier; }));
        EXPECT_FALSE(panel.isVisible());
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    }
}

// The same with an X tray: its window goes with it.
TEST_F(Tray, AnXTrayThatLeavesGivesThePanelWindowBack)
{
    Application &app = start(true, true);
    emit app.tray().xembedTrayWatch()->trayAppeared();
    ASSERT_EQ(app.tray().road(), TrayItem::Road::XEmbed);
    MenuBarPanel &panel = app.tray().panel();
    ASSERT_FALSE(panel.isVisible());

    emit app.tray().xembedTrayWatch()->trayLeft();
    EXPECT_EQ(app.tray().road(), TrayItem::Road::None);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(app.tray().findChildren<QSystemTrayIcon *>(), QList<QSystemTrayIcon *>()) << "no icon left behind";
    emit app.tray().xembedTrayWatch()->trayAppeared();
    EXPECT_EQ(app.tray().road(), TrayItem::Road::XEmbed);
    EXPECT_FALSE(panel.isVisible());
}

// Qt closes every popup as it ends a change of the focus to no window of ours: a popup that
// waited for that change opens after it, or it would close as it opens.
TEST_F(Tray, APopupThatWaitsForTheFocusOpensAfterItsChange)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    fakeTime = true;
    Application &app = start(true);
    MenuBarPanel &panel = app.tray().panel();
    ASSERT_NO_FATAL_FAILURE(hideWithTheFocus(*app.libraryWindow()));
    clickIcon(app, {20, 10});
    ASSERT_FALSE(panel.isVisible()) << "waits for the focus to settle";

    // Qt's own end of the change, after what the program does on it.
    QObject qt;
    QObject::connect(
        qGuiApp, &QGuiApplication::focusWindowChanged, &qt,
        [] {
            QEvent deactivate(QEvent::ApplicationDeactivate);
            QApplication::sendEvent(qApp, &deactivate);
        },
        Qt::SingleShotConnection);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.windowHandle()->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == elsewhere.windowHandle(); }));
    scheduler->advance(0);
    runWhatIsQueued();
    EXPECT_TRUE(panel.isVisible());
}

// On Wayland the host hands a token with its click for the window that click brings up: one
// opening uses it, and a later one, which comes with no token, does not use it again.
TEST_F(Tray, TheHostsActivationTokenServesOneOpening)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    fakeTime = true;
    Application &app = start(false);
    MenuBarPanel &panel = app.tray().panel();
    QDBusMessage token = QDBusMessage::createMethodCall(
        app.tray().statusNotifierItem()->service(), StatusNotifierItem::kItemPath,
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ProvideXdgActivationToken"));
    token << QStringLiteral("waybar-7");
    host.call(token, QDBus::BlockWithGui);
    for (const char *expected : {"waybar-7", ""}) {
        SCOPED_TRACE(expected);
        broughtToFront.clear();
        clickIcon(app, {});
        ASSERT_TRUE(panel.isVisible());
        ASSERT_EQ(broughtToFront.size(), 1);
        EXPECT_TRUE(broughtToFront[0].endsWith(QLatin1Char(':') + QLatin1String(expected)))
            << broughtToFront[0].toStdString();
        QTest::keyClick(&panel, Qt::Key_Escape);
        ASSERT_FALSE(panel.isVisible());
    }
}

// xfce4-panel's tray takes both kinds of icon and may offer its X tray before its
// StatusNotifierItem host: the icon goes to the host that draws it itself all the same.
TEST_F(Tray, AnXTrayThatCameFirstGivesWayToAHostThatDrawsTheIcon)
{
    Application &app = start(true, true);
    ASSERT_EQ(app.tray().road(), TrayItem::Road::None);
    ASSERT_NE(app.tray().xembedTrayWatch(), nullptr);
    emit app.tray().xembedTrayWatch()->trayAppeared();
    ASSERT_EQ(app.tray().road(), TrayItem::Road::XEmbed);

    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    ASSERT_TRUE(waitUntil([&] { return app.tray().road() == TrayItem::Road::StatusNotifier; }));
    EXPECT_EQ(watcher->items(), QStringList{app.tray().statusNotifierItem()->service()});
    EXPECT_EQ(app.tray().findChildren<QSystemTrayIcon *>(), QList<QSystemTrayIcon *>()) << "the X tray's icon is gone";
    MenuBarPanel &panel = app.tray().panel();
    clickIcon(app, {20, 10});
    EXPECT_TRUE(waitUntil([&] { return panel.isVisible(); }));
}

// The popup holds the pointer and the keys while it is open: the window it opens must not
// come up under it.
TEST_F(Tray, ThePanelClosesAsItOpensAWindow)
{
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    Application &app = start(true);
    for (const char *button : {"openStashwickButton", "settingsButton"}) {
        SCOPED_TRACE(button);
        clickIcon(app, {20, 10});
        ASSERT_TRUE(app.tray().panel().isVisible());
        app.tray().panel().findChild<QAbstractButton *>(button)->click();
        EXPECT_FALSE(app.tray().panel().isVisible());
    }
    EXPECT_TRUE(app.libraryWindow()->isVisible());
    EXPECT_TRUE(app.settingsWindow()->isVisible());
}

// Where the desktop places every window, a window the panel opens is not on the screen until
// the desktop maps it and gives it the focus: the panel stays until then, or the desktop
// would hand the focus to another window first. A window already shown is only brought
// forward, and the panel goes at once.
TEST_F(Tray, OnWaylandThePanelGivesWayToTheWindowItOpens)
{
    struct Case {
        const char *button;
        bool windowShownBefore;
        bool panelStays;
    };
    const Case cases[] = {
        {"settingsButton", false, true},
        {"openStashwickButton", true, false},
    };
    watcher = std::make_unique<StandInWatcher>(bus.address(), true);
    grantsActivation = false;
    Application &app = start(false);
    MenuBarPanel &panel = app.tray().panel();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.windowShownBefore ? ", shown before" : ""));
        app.libraryWindow()->setVisible(c.windowShownBefore);
        if (app.settingsWindow())
            app.settingsWindow()->close();
        clickIcon(app, {});
        giveFocus(panel);

        panel.findChild<QAbstractButton *>(c.button)->click();
        QWidget *opened = c.button == std::string("settingsButton") ? static_cast<QWidget *>(app.settingsWindow())
                                                                    : app.libraryWindow();
        ASSERT_TRUE(opened && opened->isVisible());
        EXPECT_EQ(panel.isVisible(), c.panelStays);
        // The desktop maps the window and gives it the focus.
        giveFocus(*opened);
        EXPECT_TRUE(waitUntil([&] { return !panel.isVisible(); })) << "closes once the window has the focus";
    }
}

} // namespace
} // namespace stashwick::test
