// A quit as the user sees it: the program's windows leave the screen before what is slow to
// close, here the viewer's player, whose real closing waits for its decoders.
#include "core/AtomicFile.h"
#include "core/LibrarySnapshot.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/shell/ShellFixture.h"
#include "tests/viewer/FakePlayer.h"

#include <QApplication>
#include <QDir>
#include <algorithm>
#include <optional>

namespace stashwick::test {
namespace {

class QuitScreen : public ShellTest {
protected:
    // The library file is written before any test composes the application, so the load finds the
    // video that the viewer is asked to show.
    void SetUp() override
    {
        ShellTest::SetUp();
        acceptTermsBeforeLaunch();
        LibrarySnapshot library;
        library.items << video;
        writeFileAtomically(QDir(appFolder()).filePath("library.json"), library.toJson());
        media = MediaParts{players.factory(), [](const QString &) {}};
    }

    // The list of top-level widgets includes hidden ones, so each is asked whether it is visible.
    static bool anyWindowOnScreen()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::ranges::any_of(windows, [](const QWidget *window) { return window->isVisible(); });
    }

    const SavedItem video = makeItem("video:1");
    FakePlayers players;
};

TEST_F(QuitScreen, TheWindowsLeaveTheScreenBeforeTheViewersPlayerCloses)
{
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Running);
    ASSERT_TRUE(waitUntil([&] { return app.services().model().isLibraryLoaded(); }));
    app.openLibrary();
    app.services().presentation().setViewer(ViewerRoute{{video.id}, 0, std::nullopt});
    ASSERT_TRUE(players.last()) << "the viewer plays the video";
    ASSERT_TRUE(anyWindowOnScreen());
    // Stays empty if the player is never destroyed, which keeps that failure apart from windows
    // that were still showing.
    std::optional<bool> windowsAsItCloses;
    // The slot runs directly inside the player's destruction, so it records the screen at that
    // moment and not after the quit is over.
    QObject::connect(players.last(), &QObject::destroyed, [&] { windowsAsItCloses = anyWindowOnScreen(); });

    // Destroying the application stands for the quit, and the player has to go within this call
    // for the next check to pass.
    application.reset();
    ASSERT_TRUE(windowsAsItCloses) << "the quit closes the player";
    EXPECT_FALSE(*windowsAsItCloses);
}

} // namespace
} // namespace stashwick::test
