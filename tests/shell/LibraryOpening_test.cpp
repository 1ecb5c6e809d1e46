#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "library/Sidebar.h"
#include "menubar/AddLinkSheet.h"
#include "tests/shell/ShellFixture.h"
#include "viewer/ItemViewer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace stashwick::test {
namespace {

using LibraryOpening = ShellTest;

// A launched application with its library loaded and its window open.
class OpenLibrary : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        acceptTermsBeforeLaunch();
        app = &compose();
        ASSERT_EQ(app->finishLaunching({"stashwick"}), Application::Launch::Running);
        ASSERT_TRUE(waitUntil([&] { return app->services().model().isLibraryLoaded(); }));
        app->openLibrary();
        window = app->libraryWindow();
        ASSERT_NE(window, nullptr);
    }

    Application *app = nullptr;
    LibraryWindow *window = nullptr;
};

QAction *command(LibraryWindow &window, const QString &title)
{
    for (QAction *menu : window.menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            if (action->text() == title)
                return action;
    return nullptr;
}

TEST_F(LibraryOpening, TheWindowOpensOnceWithTheMenusActingOnTheGrid)
{
    acceptTermsBeforeLaunch();
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick", "--login-launch"}), Application::Launch::Running);
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));

    // Started at login, the window that comes up with the application closes itself at
    // once; opened later, it stays.
    LibraryWindow *window = app.libraryWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "library");
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_FALSE(app.services().launchedAtLogin());
    app.openLibrary();
    EXPECT_EQ(app.libraryWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->content(), WindowContent::Library);

    QAction *find = command(*window, "Find…");
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isEnabled());
    QAction *open = command(*window, "Open");
    EXPECT_FALSE(open->isEnabled()) << "nothing is selected";
    app.services().presentation().setSection(LibrarySection::history());
    EXPECT_FALSE(find->isEnabled()) << "the history pane offers no find";
}

TEST_F(LibraryOpening, StartedAtLoginBeforeTheTermsTheWindowStaysWithTheAgreement)
{
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick", "--login-launch"}), Application::Launch::Running);
    LibraryWindow *window = app.libraryWindow();
    ASSERT_NE(window, nullptr);
    // A window that closes itself does so from the event loop.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->content(), WindowContent::Agreement);
    EXPECT_FALSE(app.services().launchedAtLogin());
}

TEST_F(OpenLibrary, ARouteToTheViewerShowsTheItemViewerInTheDetail)
{
    EXPECT_EQ(window->findChild<ItemViewer *>(), nullptr);

    app->services().presentation().setViewer(ViewerRoute{{QUuid::createUuid()}, 0, std::nullopt});
    EXPECT_NE(window->findChild<ItemViewer *>(), nullptr);
    EXPECT_EQ(window->findChild<QWidget *>("viewerStandIn"), nullptr);
}

TEST_F(OpenLibrary, TheViewMenuHidesAndShowsTheSidebar)
{
    QAction *hide = command(*window, "Hide Sidebar");
    ASSERT_NE(hide, nullptr);
    hide->trigger();
    EXPECT_TRUE(window->sidebar().isHidden());
    EXPECT_EQ(command(*window, "Hide Sidebar"), nullptr);

    QAction *show = command(*window, "Show Sidebar");
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_FALSE(window->sidebar().isHidden());
    EXPECT_NE(command(*window, "Hide Sidebar"), nullptr);
}

TEST_F(OpenLibrary, TheLinkSheetOpensInTheWindowAndItsCloseEndsIt)
{

    Presentation &presentation = app->services().presentation();
    presentation.setLinkSheetPresented(true);
    auto *sheet = window->findChild<AddLinkSheet *>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->isVisible(); }));
    sheet->reject();
    EXPECT_TRUE(waitUntil([&] { return !presentation.isLinkSheetPresented(); }));
}

} // namespace
} // namespace stashwick::test
