// The application put together by composeApplication() over temporary folders, with the
// live save pipeline against the loopback site (shared by every test of the suite) and the
// resolver service's stand-in, the real views, player and speech engine, and fakes only for
// the desktop layers an off-screen run has no use for: clipboard, global shortcut, sound,
// workspace and file chooser. Tests drive it through its windows.
#pragma once

#include "core/SavedItem.h"
#include "shell/Application.h"
#include "tests/support/FakeClipboard.h"
#include "tests/support/FakeFileChooser.h"
#include "tests/support/FakeFileHandOff.h"
#include "tests/support/FakeShortcut.h"
#include "tests/support/FakeSound.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/TempDir.h"
#include "tests/support/site/LoopbackSite.h"
#include "tests/support/site/SamplePosts.h"
#include "views/Presentation.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class QAbstractButton;

namespace stashwick {
class ItemViewer;
class LibraryWindow;
class MenuBarPanel;
} // namespace stashwick

namespace stashwick::test {

class AppEndToEnd : public ::testing::Test {
protected:
    // One site for the whole suite, serving every sample post; the sound page's sound is a
    // spoken sentence, for the subtitles.
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static QString spokenSound();

    AppEndToEnd();
    ~AppEndToEnd() override;

    // Puts the application together on this test's folders and launches it, as main() does;
    // the terms were accepted at an earlier launch. Waits until the library is loaded.
    Application &launch();
    // Quits: the application and every window of it go.
    void quit();

    // The helpers below throw, ending the test, when a save fails or a window does not show.
    MenuBarPanel &panel();
    // Opens the library window as the panel's "Open Stashwick" does.
    LibraryWindow &libraryWindow();
    // The link copied, then the panel brought forward: it saves the copied link by itself.
    SavedItem saveFromPanel(const QString &link);
    // "Save from a link" in the library window: the link typed, Continue, then Save.
    SavedItem saveFromSheet(const QString &link);
    // The item's tile clicked and Return pressed; the viewer that opens on it.
    ItemViewer &openInViewer(const SavedItem &item);

    // Clicks the sidebar's row for the section.
    void chooseSection(const LibrarySection &section);
    // "New Collection" in the sidebar, then the name typed and confirmed; the new collection.
    ItemCollection newCollection(const QString &name);
    // The items' tiles selected in the grid, dragged onto the collection's sidebar row and
    // dropped there.
    void dragOntoCollection(const QList<SavedItem> &items, const QUuid &collectionID);

    // Clicks the named button of `owner`, failing the test when it is missing or disabled.
    static void click(QWidget &owner, const char *name);
    // Saves build/screenshots/<name>.png of the widget and checks it shows the texts.
    static void screenshot(QWidget &widget, const QString &name, const QStringList &texts = {});

    QString appFolder() const { return dir.filePath(QStringLiteral("data/Stashwick")); }
    QString downloads() const { return dir.filePath(QStringLiteral("Downloads")); }

    TempDir dir;
    FakeClipboard *clipboard = nullptr;
    FakeWorkspace *workspace = nullptr;
    FakeSound *sound = nullptr;
    std::unique_ptr<Application> application;

private:
    SavedItem waitForSaved(const QString &link);
};

} // namespace stashwick::test
