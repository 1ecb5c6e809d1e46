/*
 * Runs the whole application for a test and works it as a user would, with mouse clicks, key
 * presses and drag events sent to its widgets. launch() gives the environment its fakes and keeps
 * plain pointers to three of them, which stay good until quit(); the helpers that use the
 * application's windows need a launch() before them. Helpers wait for conditions rather than for a
 * fixed time. A step that goes wrong either records a failure and goes on, or throws where there
 * is nothing useful to return. The loopback site is shared by a suite, while folders and
 * application belong to one test.
 */
#include "tests/app_e2e/AppFixture.h"

#include "library/DraggedItems.h"
#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "library/Sidebar.h"
#include "library/TileListView.h"
#include "menubar/MenuBarPanel.h"
#include "model/AppModel.h"
#include "platform/WorkerPool.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"
#include "viewer/ItemViewer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QThreadPool>
#include <stdexcept>

namespace stashwick::test {

namespace {

// Made in SetUpTestSuite() and dropped in TearDownTestSuite(), so it doesn't live on into the
// destruction of statics. EachKind, a suite of its own, gets a new one through the same two
// functions.
std::unique_ptr<LoopbackSite> s_site;

// Two sentences read aloud, from Debian's speech test recordings: "he was not an ill
// disposed young man" and "he might even have been made amiable himself".
const QString kRecording =
    QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-%1.wav");

// The item's place in visibleItems() serves as its row in the tile model, so the two must keep the
// same order. The view gets the focus as well, for key presses that follow the click. A failed
// assertion returns from this function only: the caller goes on with the failure recorded.
void clickTile(ItemGridView &grid, const SavedItem &item, Qt::KeyboardModifiers modifiers = {})
{
    const QList<SavedItem> &shown = grid.visibleItems();
    const auto at =
        std::find_if(shown.cbegin(), shown.cend(), [&](const SavedItem &each) { return each.id == item.id; });
    ASSERT_NE(at, shown.cend()) << "no tile for " << item.id.toString().toStdString();
    TileListView &tiles = grid.tileView();
    tiles.setFocus();
    const QModelIndex tile = tiles.model()->index(int(at - shown.cbegin()), 0);
    QTest::mouseClick(tiles.viewport(), Qt::LeftButton, modifiers, tiles.visualRect(tile).center());
}

// A negative row means that the caller's lookup found nothing; it is reported here, before the row
// is used to fetch an item.
void clickRow(Sidebar &sidebar, int row)
{
    ASSERT_GE(row, 0) << "no such sidebar row";
    QTest::mouseClick(sidebar.viewport(), Qt::LeftButton, {}, sidebar.visualItemRect(sidebar.item(row)).center());
}

} // namespace

// Without the recording this returns before the site is made, and the failure names the package to
// install. The posts are built with the spoken sound here, as the sound page needs real speech for
// the subtitles test.
void AppEndToEnd::SetUpTestSuite()
{
    if (!QFileInfo::exists(kRecording.arg("0880")))
        GTEST_FAIL() << "install pocketsphinx-testdata (tools/install-deps.sh)";
    s_site = std::make_unique<LoopbackSite>();
    for (const SamplePost &post : SamplePosts::all(spokenSound()))
        post.serve(*s_site);
}

void AppEndToEnd::TearDownTestSuite()
{
    s_site.reset();
}

// Joins five inputs in order: pause, sentence, pause, sentence, pause. Each "-f lavfi" applies
// only to the input after it, so the pauses are generated, one second each, and the recordings are
// read as files. The concat filter's n=5:v=0:a=1 stands for five segments with no video and one
// sound stream, and the result is encoded as MP3 at 44100 Hz.
QString AppEndToEnd::spokenSound()
{
    // With pauses around them, as the sound of a post would have.
    const QString pause = QStringLiteral("anullsrc=r=16000:cl=mono:d=1");
    return MediaFixtures::make(QStringLiteral("spoken-sentences.mp3"), {"-f",
                                                                        "lavfi",
                                                                        "-i",
                                                                        pause,
                                                                        "-i",
                                                                        kRecording.arg("0880"),
                                                                        "-f",
                                                                        "lavfi",
                                                                        "-i",
                                                                        pause,
                                                                        "-i",
                                                                        kRecording.arg("0930"),
                                                                        "-f",
                                                                        "lavfi",
                                                                        "-i",
                                                                        pause,
                                                                        "-filter_complex",
                                                                        "[0][1][2][3][4]concat=n=5:v=0:a=1[a]",
                                                                        "-map",
                                                                        "[a]",
                                                                        "-c:a",
                                                                        "libmp3lame",
                                                                        "-ar",
                                                                        "44100"});
}

// Only prepares the folders and preferences; the application starts when the test calls launch().
// The accepted terms have to be on disk before that.
AppEndToEnd::AppEndToEnd()
{
    QDir().mkpath(dir.filePath(QStringLiteral("runtime")));
    QDir().mkpath(downloads());
    // The terms were accepted at an earlier launch.
    PreferencesStore(QDir(appFolder()).filePath(QStringLiteral("preferences.json")))
        .setNumber(AppModel::kTermsAcceptedKey, 789000000.0);
}

// Also ends the application when a test stopped early on a failed assertion or an exception. It
// runs while the temporary folder still exists, as members are destroyed after this body.
AppEndToEnd::~AppEndToEnd()
{
    quit();
}

// Each call builds a new environment over the same folders, so a launch after quit() finds what
// the earlier run stored. The checks are EXPECT rather than ASSERT because an ASSERT can't be used
// in a function that returns a value.
Application &AppEndToEnd::launch()
{
    Environment environment;
    environment.pipeline = liveSaveOperations(FakeResolverService::base());
    environment.appFolder = appFolder();
    environment.socketPath = dir.filePath(QStringLiteral("runtime/stashwick.socket"));
    environment.programPath = dir.filePath(QStringLiteral("bin/stashwick"));
    environment.autostartFolder = dir.filePath(QStringLiteral("config/autostart"));
    environment.downloads = downloads();
    environment.resourceFolder = QStringLiteral(STASHWICK_RESOURCE_DIR);
    // No folder counts as read-only, and a location warning that comes up all the same fails the
    // test instead of opening a window.
    environment.readOnlyProbe = [](const QString &) { return false; };
    environment.showLocationWarning = [](const LocationWarning &warning) {
        ADD_FAILURE() << "location warning: " << warning.title.toStdString();
    };
    // The clipboard starts empty, so the panel has no link to save until saveFromPanel() puts one
    // there. The plain pointer is taken before the fake is moved into the environment, which then
    // owns it; the sound and workspace fakes are handled the same way.
    auto fakeClipboard = std::make_unique<FakeClipboard>();
    fakeClipboard->text = std::nullopt;
    fakeClipboard->probable = false;
    clipboard = fakeClipboard.get();
    environment.clipboard = std::move(fakeClipboard);
    environment.shortcut = std::make_unique<FakeShortcut>();
    // No tray host of the machine's session takes the icon: the panel is the window.
    environment.trayDesktop = TrayDesktop{QDBusConnection(QStringLiteral("no bus")), true, false};
    auto fakeSound = std::make_unique<FakeSound>();
    sound = fakeSound.get();
    environment.sound = std::move(fakeSound);
    auto fakeWorkspace = std::make_unique<FakeWorkspace>();
    workspace = fakeWorkspace.get();
    environment.workspace = std::move(fakeWorkspace);
    environment.fileChooser = std::make_unique<FakeFileChooser>();
    environment.media = mediaModuleParts(QStringLiteral(STASHWICK_MEDIA_MODULE));
    environment.handOff = std::make_unique<FakeFileHandOff>();

    application = composeApplication(std::move(environment));
    EXPECT_EQ(application->finishLaunching({QStringLiteral("stashwick")}), Application::Launch::Running);
    // Returning only once the library is loaded lets a test compare the model's contents straight
    // away.
    EXPECT_TRUE(waitUntil([&] { return application->services().model().isLibraryLoaded(); }));
    return *application;
}

// The order matters: workers finish first, their posted results are delivered, and only then does
// the application go. Calling it again does nothing, so a test may quit by itself and leave the
// destructor to call it once more.
void AppEndToEnd::quit()
{
    if (!application)
        return;
    // Work under way hands back its results while the application is still there to take them.
    workerPool()->waitForDone();
    QCoreApplication::processEvents();
    application.reset();
    // Objects given to deleteLater() wait for this event, which processEvents() doesn't deliver
    // outside a running loop. Without it, widgets of the old application could outlive it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // The fakes went with the application, so the pointers are cleared; the next launch() sets
    // them again.
    clipboard = nullptr;
    workspace = nullptr;
    sound = nullptr;
}

MenuBarPanel &AppEndToEnd::panel()
{
    return application->tray().panel();
}

LibraryWindow &AppEndToEnd::libraryWindow()
{
    if (!application->libraryWindow() || !application->libraryWindow()->isVisible())
        click(panel(), "openStashwickButton");
    // Fetched again after the click, because the window may not have existed before it.
    LibraryWindow *window = application->libraryWindow();
    if (!window || !waitUntil([&] { return window->isVisible(); }))
        throw std::runtime_error("the library window did not open");
    return *window;
}

SavedItem AppEndToEnd::saveFromPanel(const QString &link)
{
    // The three fields change together to stand for one copy. The count goes up with each call, so
    // two saves in one test are told apart even for the same link.
    clipboard->text = link;
    clipboard->probable = true;
    ++clipboard->count;
    // The user comes back to the panel window and clicks in it: that reads the copied link.
    // The off-screen platform activates no window by itself, so the activations the desktop
    // would make as the user goes elsewhere and back are made here.
    QApplication::setActiveWindow(nullptr);
    panel().show();
    QApplication::setActiveWindow(&panel());
    QTest::mouseClick(panel().findChild<QWidget *>(QStringLiteral("productName")), Qt::LeftButton);
    return waitForSaved(link);
}

SavedItem AppEndToEnd::saveFromSheet(const QString &link)
{
    // Goes through the sheet's two stages: Continue has to end in Ready, and only then is Save
    // clicked. A link that fails in the first stage throws with the model's own message.
    LibraryWindow &window = libraryWindow();
    click(window, "saveFromLinkButton");
    EXPECT_TRUE(waitUntil([&] { return window.linkSheet() && window.linkSheet()->isVisible(); }));
    QDialog &sheet = *window.linkSheet();
    auto *field = sheet.findChild<QLineEdit *>(QStringLiteral("link-field"));
    if (!field)
        throw std::runtime_error("no link field on the sheet");
    QTest::keyClicks(field, link);
    click(sheet, "continueButton");
    const AppModel &model = application->services().model();
    EXPECT_TRUE(waitUntil(
        [&] { return model.saveState().is<SaveState::Ready>() || model.saveState().is<SaveState::Failed>(); }));
    if (const auto *failed = model.saveState().get<SaveState::Failed>())
        throw std::runtime_error(link.toStdString() + " failed: " + failed->message.toStdString());
    click(sheet, "saveButton");
    return waitForSaved(link);
}

// Waits for either end of a save, so a failure is reported at once instead of after the whole
// wait. An earlier save's Saved state would end the wait too: the step before the call must
// already have moved the model on from it.
SavedItem AppEndToEnd::waitForSaved(const QString &link)
{
    AppModel &model = application->services().model();
    const bool ended = waitUntil(
        [&] { return model.saveState().is<SaveState::Saved>() || model.saveState().is<SaveState::Failed>(); });
    if (!ended || !model.saveState().is<SaveState::Saved>()) {
        // Null when the wait ran out with the save still under way; the message then says "no end"
        // instead of giving an error text.
        const auto *failed = model.saveState().get<SaveState::Failed>();
        throw std::runtime_error(link.toStdString() +
                                 " was not saved: " + (failed ? failed->message.toStdString() : std::string("no end")));
    }
    // A copy, because the model's state can change during the waits below.
    const SavedItem item = model.saveState().get<SaveState::Saved>()->item;
    // The copy in the save folder and the history entry follow the saved state.
    SaveFolder &saveFolder = application->services().saveFolder();
    // Three things must hold: no export is still running, the folder has this item's copy, and the
    // first history entry is this item's. A test may then look at the file or quit without cutting
    // the save short.
    EXPECT_TRUE(waitUntil([&] {
        return saveFolder.exporting().isEmpty() && saveFolder.existingCopy(item.id).has_value() &&
               !model.history().isEmpty() && model.history().first().itemID == item.id;
    })) << "no copy or history entry for "
        << link.toStdString();
    return item;
}

ItemViewer &AppEndToEnd::openInViewer(const SavedItem &item)
{
    LibraryWindow &window = libraryWindow();
    clickTile(window.grid(), item);
    QTest::keyClick(&window.grid().tileView(), Qt::Key_Return);
    ItemViewer *viewer = nullptr;
    // The detail widget is asked for anew each time, since opening an item may replace it. The id
    // is compared because a viewer may still be showing another item.
    if (!waitUntil([&] {
            viewer = qobject_cast<ItemViewer *>(window.detailWidget());
            return viewer && viewer->currentItem() && viewer->currentItem()->id == item.id;
        }))
        throw std::runtime_error("the viewer did not open on the item");
    return *viewer;
}

void AppEndToEnd::chooseSection(const LibrarySection &section)
{
    Sidebar &sidebar = libraryWindow().sidebar();
    clickRow(sidebar, sidebar.rowOf(section));
}

// Returns a default ItemCollection when the alert or the new collection doesn't show, with the
// failure recorded; a caller that goes on to use the collection should check its id. The lookup
// takes the first collection of that name, so names should differ within a test.
ItemCollection AppEndToEnd::newCollection(const QString &name)
{
    LibraryWindow &window = libraryWindow();
    Sidebar &sidebar = window.sidebar();
    const QList<SidebarRow> &rows = sidebar.rows();
    const auto newRow = std::find_if(rows.cbegin(), rows.cend(),
                                     [](const SidebarRow &row) { return row.kind == SidebarRow::Kind::NewCollection; });
    // A missing row becomes -1, which clickRow() reports.
    clickRow(sidebar, newRow == rows.cend() ? -1 : int(newRow - rows.cbegin()));
    QDialog *alert = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        alert = window.findChild<QDialog *>(QStringLiteral("newCollectionAlert"));
        return alert && alert->isVisible();
    })) << "no New Collection alert";
    if (!alert)
        return {};
    QTest::keyClicks(alert->findChild<QLineEdit *>(QStringLiteral("collectionName")), name);
    click(*alert, "collectionNameConfirm");
    const AppModel &model = application->services().model();
    const auto named = [&] {
        for (const ItemCollection &collection : model.library().collections)
            if (collection.name == name)
                return std::optional(collection);
        return std::optional<ItemCollection>();
    };
    EXPECT_TRUE(waitUntil([&] { return named().has_value(); })) << "no collection " << name.toStdString();
    return named().value_or(ItemCollection{});
}

void AppEndToEnd::dragOntoCollection(const QList<SavedItem> &items, const QUuid &collectionID)
{
    LibraryWindow &window = libraryWindow();
    ItemGridView &grid = window.grid();
    // The first click, without a modifier, replaces any earlier selection, and the Ctrl clicks add
    // to it. The list must not be empty, and its items must be showing in the grid.
    for (qsizetype i = 0; i < items.size(); ++i)
        clickTile(grid, items[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    // What the grid puts on the drag from the first item's tile. The drag itself cannot run
    // off-screen (it waits for the desktop's pointer), so its events come from here.
    const QList<SavedItem> &shown = grid.visibleItems();
    const auto first =
        std::find_if(shown.cbegin(), shown.cend(), [&](const SavedItem &each) { return each.id == items.first().id; });
    // Owned here until the function ends: the drag events only point to the data and don't delete
    // it.
    const std::unique_ptr<QMimeData> payload(DraggedItems{grid.dragTargets(int(first - shown.cbegin()))}.toMimeData());
    Sidebar &sidebar = window.sidebar();
    const int row = sidebar.rowOf(LibrarySection::collection(collectionID));
    ASSERT_GE(row, 0) << "no sidebar row for the collection";
    const QPoint onRow = sidebar.visualItemRect(sidebar.item(row)).center();
    // Enter, move and drop are sent in the order Qt gives them in a real drag. A refused enter
    // ends the helper, since no drop would follow it on a desktop.
    QDragEnterEvent enter(onRow, Qt::CopyAction, payload.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the collection row refused the drag";
    QDragMoveEvent move(onRow, Qt::CopyAction, payload.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar.viewport(), &move);
    QDropEvent drop(onRow, Qt::CopyAction, payload.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar.viewport(), &drop);
}

void AppEndToEnd::click(QWidget &owner, const char *name)
{
    // Several buttons may carry the same name, for instance while a view is being rebuilt, so all
    // are looked at and a hidden or disabled one is passed over. If more than one fits, the last
    // is clicked.
    QAbstractButton *shown = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        for (QAbstractButton *button : owner.findChildren<QAbstractButton *>(QString::fromLatin1(name)))
            if (button->isVisible() && button->isEnabled())
                shown = button;
        return shown != nullptr;
    })) << "no visible, enabled button "
        << name;
    // The wait above only records its failure, so a missing button must be kept from mouseClick().
    if (shown)
        QTest::mouseClick(shown, Qt::LeftButton);
}

void AppEndToEnd::screenshot(QWidget &widget, const QString &name, const QStringList &texts)
{
    // Lays out what the last changes resized.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QImage picture = saveScreenshot(widget, name);
    expectContent(picture, widget, texts);
}

} // namespace stashwick::test
