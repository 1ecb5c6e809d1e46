#include "library/LibraryWindow.h"
#include "shell/MenuCommands.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/shell/ShellFixture.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace stashwick::test {
namespace {

QAction *command(QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no command " << title.toStdString();
    static QAction missing;
    return &missing;
}

class MenuCommandsTest : public ShellTest {
protected:
    MenuCommands &build(bool accepted)
    {
        if (accepted)
            acceptTermsBeforeLaunch();
        Application &app = compose();
        app.finishLaunching({"stashwick"});
        if (accepted) {
            EXPECT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
        }
        m_commands = std::make_unique<MenuCommands>(
            app.services(), MenuCommands::LibraryWindow{[this] { ++windowOpened; }, [this] { return fileChosen; }});
        return *m_commands;
    }
    Presentation &presentation() { return application->services().presentation(); }

    int windowOpened = 0;
    bool fileChosen = false;
    std::unique_ptr<MenuCommands> m_commands;
};

TEST_F(MenuCommandsTest, BeforeTheTermsOnlyFocusCommandsCanRun)
{
    MenuCommands &commands = build(false);
    const SavedItem item = makeItem("tiktok:1");
    commands.setFocus(ItemCommands{{item}, [] {}});
    commands.setFind([] {});
    for (const char *title : {"Save from a Link…", "Add File…", "New Collection…"})
        EXPECT_FALSE(command(commands.fileMenu(), title)->isEnabled()) << title;
    for (const char *title : {"All", "Videos", "Carousels", "History"})
        EXPECT_FALSE(command(commands.viewMenu(), title)->isEnabled()) << title;
    for (const char *title : {"Open", "Show in Folder", "Copy Link"})
        EXPECT_TRUE(command(commands.fileMenu(), title)->isEnabled()) << title;
    QAction *quit = command(commands.fileMenu(), "Quit Stashwick");
    EXPECT_TRUE(quit->isEnabled()) << "the program can always be ended from its window";
    EXPECT_EQ(quit->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(commands.fileMenu().actions().last(), quit);
    EXPECT_TRUE(command(commands.editMenu(), "Find…")->isEnabled());

    // Accepting re-evaluates the menus at once.
    application->services().model().agreeToTerms();
    EXPECT_TRUE(command(commands.fileMenu(), "Save from a Link…")->isEnabled());
    EXPECT_TRUE(command(commands.viewMenu(), "History")->isEnabled());
}

TEST_F(MenuCommandsTest, CommandsOpenTheLibraryWindowOnWhatTheyShow)
{
    MenuCommands &commands = build(true);
    command(commands.fileMenu(), "Save from a Link…")->trigger();
    EXPECT_EQ(windowOpened, 1);
    EXPECT_TRUE(presentation().isLinkSheetPresented());
    command(commands.fileMenu(), "New Collection…")->trigger();
    EXPECT_TRUE(presentation().isNamingCollection());

    presentation().setLinkSheetPresented(false);
    command(commands.fileMenu(), "Add File…")->trigger();
    EXPECT_EQ(windowOpened, 2) << "a cancelled file choice opens nothing";
    EXPECT_FALSE(presentation().isLinkSheetPresented());
    fileChosen = true;
    command(commands.fileMenu(), "Add File…")->trigger();
    EXPECT_EQ(windowOpened, 3);
    EXPECT_TRUE(presentation().isLinkSheetPresented());

    QAction *back = command(commands.viewMenu(), "Back");
    EXPECT_FALSE(back->isEnabled());
    presentation().setSection(LibrarySection::items(LibraryFilter::Videos));
    presentation().setViewer(ViewerRoute{{QUuid::createUuid()}, 0, std::nullopt});
    EXPECT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_FALSE(presentation().viewer());
    EXPECT_EQ(presentation().section(), LibrarySection::items(LibraryFilter::Videos));

    presentation().setViewer(ViewerRoute{{QUuid::createUuid()}, 0, std::nullopt});
    command(commands.viewMenu(), "History")->trigger();
    EXPECT_EQ(presentation().section(), LibrarySection::history());
    EXPECT_FALSE(presentation().viewer());
    EXPECT_EQ(command(commands.viewMenu(), "Carousels")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_3));
}

// The commands are the library window's own menus, chosen while it is on screen: none asks
// the desktop to bring it forward again, which a desktop that keeps the focus where it is
// (sway, after the file chooser) answers by marking it urgent.
TEST_F(MenuCommandsTest, CommandsFromTheLibraryWindowsMenusDoNotAskItForward)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    app.finishLaunching({"stashwick"});
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    LibraryWindow *library = app.libraryWindow();
    ASSERT_TRUE(library && waitUntil([&] { return library->isVisible(); }));
    QList<QMenu *> menus;
    for (QAction *entry : library->menuBar()->actions())
        if (entry->menu())
            menus << entry->menu();
    ASSERT_FALSE(menus.isEmpty());
    fileChooser->answer = dir.write("clip.mp4", "bytes");
    broughtToFront.clear();
    for (const QString &title : {QStringLiteral("Save from a Link…"), QStringLiteral("New Collection…"),
                                 QStringLiteral("Add File…"), QStringLiteral("History")}) {
        SCOPED_TRACE(title.toStdString());
        presentation().setLinkSheetPresented(false);
        command(*menus[title == QStringLiteral("History") ? 2 : 0], title)->trigger();
    }
    EXPECT_EQ(fileChooser->showings, 1);
    EXPECT_EQ(presentation().section(), LibrarySection::history());
    EXPECT_TRUE(broughtToFront.isEmpty()) << broughtToFront.join(u' ').toStdString();
}

TEST_F(MenuCommandsTest, ItemCommandsActOnTheOneFocusedItem)
{
    MenuCommands &commands = build(true);
    const SavedItem item = makeItem("tiktok:1");
    int opened = 0;
    commands.setFocus(ItemCommands{{item, makeItem("tiktok:2")}, [&] { ++opened; }});
    EXPECT_TRUE(command(commands.fileMenu(), "Open")->isEnabled());
    EXPECT_FALSE(command(commands.fileMenu(), "Copy Link")->isEnabled());
    command(commands.fileMenu(), "Open")->trigger();
    EXPECT_EQ(opened, 1);

    commands.setFocus(ItemCommands{{item}, nullptr});
    EXPECT_FALSE(command(commands.fileMenu(), "Open")->isEnabled());
    command(commands.fileMenu(), "Copy Link")->trigger();
    EXPECT_EQ(clipboard->text, item.source.url().toString());

    SavedItem local = item;
    local.source = SourceLink::local(QUuid::createUuid());
    commands.setFocus(ItemCommands{{local}, nullptr});
    EXPECT_FALSE(command(commands.fileMenu(), "Copy Link")->isEnabled());
    EXPECT_TRUE(command(commands.fileMenu(), "Show in Folder")->isEnabled());
}

} // namespace
} // namespace stashwick::test
