// The application as one: launched as main() launches it, used through its windows against
// the loopback site, quit and launched again.
#include "tests/app_e2e/AppFixture.h"

#include "library/ItemGridView.h"
#include "library/LibraryWindow.h"
#include "library/PosterCache.h"
#include "library/Sidebar.h"
#include "library/TileListView.h"
#include "menubar/MenuBarPanel.h"
#include "model/AppModel.h"
#include "shell/SettingsWindow.h"
#include "tests/support/model/ModelStore.h"
#include "tests/support/widgets/WaitUntil.h"
#include "viewer/CarouselPage.h"
#include "viewer/ItemViewer.h"
#include "viewer/MediaView.h"
#include "viewer/VideoPage.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace stashwick::test {
namespace {

// Null while the viewer has no media view, so callers check the result before using it.
QWidget *shownPage(const ItemViewer &viewer)
{
    return viewer.mediaView() ? viewer.mediaView()->pageWidget() : nullptr;
}

// Looks the dialog up by object name on each try, as it may be created only after the click that
// asks for it. The result is null if there is no dialog of that name when the wait ends, which
// callers assert.
template <typename Dialog> Dialog *shownDialog(QWidget &owner, const char *name)
{
    Dialog *dialog = nullptr;
    waitUntil([&] {
        dialog = owner.findChild<Dialog *>(QString::fromLatin1(name));
        return dialog && dialog->isVisible();
    });
    return dialog;
}

// Follows one link from the clipboard to playback: saved by the panel, shown in its folder, opened
// in the library window, then paused and resumed. The viewer part relies on the item that the
// panel saved.
TEST_F(AppEndToEnd, ACopiedLinkIsSavedFromThePanelAndPlaysInTheViewer)
{
    launch();
    screenshot(panel(), "app-panel-idle", {"Stashwick", "Open Stashwick"});

    const SamplePost post = SamplePosts::shortFormVideo();
    const SavedItem item = saveFromPanel(post.link);
    EXPECT_EQ(item.kind, MediaKind::Video);
    // The panel rebuilds for the saved state once the events of the save have run.
    ASSERT_TRUE(waitUntil([&] {
        // Found again on each try, because a rebuild of the panel replaces the button and would
        // leave an older pointer dangling.
        auto *reveal = panel().findChild<QWidget *>("showInFolderButton");
        return reveal && reveal->isVisible();
    }));
    screenshot(panel(), "app-panel-saved", {"Saved to your Library", "Show in Folder", "Open", "Done"});
    click(panel(), "showInFolderButton");
    ASSERT_TRUE(waitUntil([&] { return !workspace->revealed.isEmpty(); }));
    EXPECT_TRUE(workspace->revealed.first().startsWith(downloads())) << "the copy in the save folder is shown";
    // With no program to say that it showed the file, the user is told so and where the copy lies.
    workspace->revealConfirmed = false;
    click(panel(), "showInFolderButton");
    QMessageBox *unconfirmed = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The message box is a window of its own, so it is looked for among the application's
        // top-level widgets and told apart by its object name.
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(shown); box && box->objectName() == "revealUnconfirmed")
                unconfirmed = box;
        return unconfirmed && unconfirmed->isVisible();
    }));
    // The text names the folder of the file last passed to the workspace, so the expected sentence
    // is built from that path instead of a fixed one.
    EXPECT_EQ(unconfirmed->text(), "The desktop didn't confirm that it showed the file, so its folder may not have "
                                   "come up. The file is in " +
                                       QDir::toNativeSeparators(QFileInfo(workspace->revealed.last()).absolutePath()) +
                                       ".");
    unconfirmed->close();

    // The panel's Open shows the item in the library window's viewer.
    click(panel(), "openButton");
    LibraryWindow *window = application->libraryWindow();
    ASSERT_TRUE(window && waitUntil([&] { return window->isVisible(); }));
    ItemViewer *viewer = nullptr;
    // The window may become visible before its viewer has the item, so this is a wait of its own.
    ASSERT_TRUE(waitUntil([&] {
        viewer = qobject_cast<ItemViewer *>(window->detailWidget());
        return viewer && viewer->currentItem() && viewer->currentItem()->id == item.id;
    }));
    auto *page = qobject_cast<VideoPage *>(shownPage(*viewer));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), "videoPage");

    // The viewer plays the video as it opens; its button pauses and plays it again.
    Player &player = page->player();
    // A player error ends the wait too. The next check then prints its text, where a wait for the
    // time alone would only run out.
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2 || !player.errorText().isEmpty(); }));
    EXPECT_EQ(player.errorText(), "");
    EXPECT_TRUE(player.isPlaying());
    click(*page, "playPauseButton");
    EXPECT_FALSE(player.isPlaying());
    // Taken while paused, so that playback doesn't change the picture during the check.
    screenshot(*window, "app-viewer-video", {"0:02"});
    click(*page, "playPauseButton");
    EXPECT_TRUE(player.isPlaying());
}

// Each sample post saved from the "Save from a link" sheet and opened from the grid.
// The viewer's page for the kind.
QString viewerPage(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Video: return QStringLiteral("videoPage");
    case MediaKind::Photos: return QStringLiteral("carouselPage");
    case MediaKind::Audio: return QStringLiteral("soundPage");
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new kind is added without a page; the empty name then fails the comparison
    // in the test.
    return {};
}

// Runs the test below once for each sample post, on the same fixture as the other tests.
class EachKind : public AppEndToEnd, public ::testing::WithParamInterface<SamplePost> {};

TEST_P(EachKind, IsSavedFromTheSheetAndOpensInTheViewer)
{
    launch();
    const SamplePost &post = GetParam();
    const SavedItem item = saveFromSheet(post.link);
    EXPECT_EQ(item.kind, post.kind);
    // Checks the media file on disk as well as the item, since the model's state alone doesn't
    // prove that the file is there.
    const auto store = ModelStore::of(application->services().model());
    EXPECT_TRUE(QFileInfo::exists(store->fileURL(item)));
    LibraryWindow &window = libraryWindow();
    screenshot(*window.linkSheet(), QStringLiteral("app-save-sheet-%1").arg(post.name), {"Saved to your Library"});
    click(*window.linkSheet(), "closeButton");
    // The sheet has to be gone before the grid is used, or it could still take the clicks and keys
    // meant for the tiles.
    ASSERT_TRUE(waitUntil([&] { return !window.linkSheet(); }));

    ItemViewer &viewer = openInViewer(item);
    QWidget *page = shownPage(viewer);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->objectName(), viewerPage(post.kind));
    // The cast picks the checks by the page that is actually shown: a post with photos is expected
    // to have three of them and a soundtrack, and other pages skip this.
    if (auto *carousel = qobject_cast<CarouselPage *>(page)) {
        EXPECT_EQ(carousel->count(), 3);
        EXPECT_TRUE(carousel->soundtrack()) << "the photos play with their soundtrack";
    }
    // A video page is shown once it plays, with a picture rather than the black of no frame yet.
    if (auto *video = qobject_cast<VideoPage *>(page)) {
        Player &player = video->player();
        ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0.2 || !player.errorText().isEmpty(); }));
        EXPECT_EQ(player.errorText(), "");
    }
    screenshot(window, QStringLiteral("app-viewer-%1").arg(post.name));
}

// The posts are listed while tests are registered, before any site exists, so they are made here
// without the spoken sound. A post's name becomes part of the test's name: it must be unique and
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Posts, EachKind, ::testing::ValuesIn(SamplePosts::all()),
                         [](const auto &info) { return std::string(info.param.name); });

// Has the real engine transcribe the sound page's spoken sentences, then checks the transcript
// loosely, since recognition needn't get every word right.
TEST_F(AppEndToEnd, SubtitlesForASavedSoundComeFromTheSpeechEngine)
{
    launch();
    const SavedItem item = saveFromSheet(SamplePosts::soundPage().link);
    click(*libraryWindow().linkSheet(), "closeButton");
    ItemViewer &viewer = openInViewer(item);

    click(viewer, "createSubtitlesButton");
    auto *languages = shownDialog<QDialog>(viewer, "languageSheet");
    ASSERT_TRUE(languages);
    // The sheet's button has the same name as the viewer's, so the click is given the sheet as its
    // owner to reach the right one.
    click(*languages, "createSubtitlesButton");
    // Recognition takes a while on a busy machine: the guard is long, the wait ends at once.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QWidget *read = viewer.findChild<QWidget *>("viewTranscriptButton");
            return read && read->isVisible();
        },
        100000))
        << "no transcript was made";
    screenshot(libraryWindow(), "app-viewer-subtitles", {"Subtitles", "Show Subtitles", "View Transcript"});

    click(viewer, "viewTranscriptButton");
    auto *sheet = shownDialog<QDialog>(viewer, "transcriptSheet");
    ASSERT_TRUE(sheet);
    const QString said = sheet->findChild<QLabel *>("transcriptText")->text();
    int heard = 0;
    // Each word found adds one, however often it occurs: "young man might" gives 3, which passes
    // the limit of 2. The comparison is case-sensitive and also matches inside longer words.
    for (const char *word : {"young", "man", "might", "been", "made", "himself"})
        heard += said.contains(QString::fromLatin1(word));
    EXPECT_GE(heard, 2) << said.toStdString();
    screenshot(*sheet, "app-transcript");
}

// Saves three items but drags only two. The third shows that neither the collection nor the
// deletion touches items outside the selection.
TEST_F(AppEndToEnd, TwoItemsAreDraggedIntoACollectionAndOneIsDeleted)
{
    launch();
    const SavedItem reel = saveFromPanel(SamplePosts::instagramReel().link);
    const SavedItem post = saveFromPanel(SamplePosts::threadsPost().link);
    const SavedItem video = saveFromPanel(SamplePosts::shortFormVideo().link);
    const ItemCollection walks = newCollection(QStringLiteral("Walks"));
    ASSERT_FALSE(walks.id.isNull());

    dragOntoCollection({reel, post}, walks.id);
    AppModel &model = application->services().model();
    // value(0) gives a default collection when the list is empty, so the condition can be tried at
    // any time. The ids are compared as a set, since their order has no meaning here.
    ASSERT_TRUE(waitUntil([&] { return model.library().collections.value(0).itemIDs.size() == 2; }));
    EXPECT_EQ(model.library().collections.value(0).itemIDs, (QSet<QUuid>{reel.id, post.id}));

    chooseSection(LibrarySection::collection(walks.id));
    LibraryWindow &window = libraryWindow();
    // The grid changes from three items to the collection's two, and the picture must not catch it
    // before that.
    ASSERT_TRUE(waitUntil([&] { return window.grid().visibleItems().size() == 2; }));
    screenshot(window, "app-library-collection", {"Walks", "2 items"});

    // Deleted from the collection's grid, after its confirmation: gone from the library.
    const QString reelMedia = ModelStore::of(model)->fileURL(reel);
    window.grid().select(reel.id, false);
    window.grid().tileView().setFocus();
    // The key goes to the tile view, which was given the focus for it. keyClick() returns with the
    // confirmation open, so the test can go on to find it and press its button.
    QTest::keyClick(&window.grid().tileView(), Qt::Key_Delete);
    auto *confirmation = shownDialog<QMessageBox>(window, "deleteConfirmation");
    ASSERT_TRUE(confirmation);
    click(*confirmation, "confirmDelete");
    // From three items to two. The collection must lose the deleted id as well, so that it doesn't
    // point to an item that no longer exists.
    ASSERT_TRUE(waitUntil([&] { return model.library().items.size() == 2; }));
    EXPECT_EQ(model.library().collections.value(0).itemIDs, QSet<QUuid>{post.id});
    EXPECT_FALSE(QFileInfo::exists(reelMedia));
    EXPECT_TRUE(waitUntil([&] { return window.grid().visibleItems().size() == 1; }));
    QList<QUuid> left;
    for (const SavedItem &each : model.library().items)
        left << each.id;
    // Compared as sets, so the test doesn't depend on the order in which the library lists its
    // items.
    EXPECT_EQ(QSet<QUuid>(left.cbegin(), left.cend()), (QSet<QUuid>{post.id, video.id}));
}

// Saves by both routes and fills a collection, then compares the whole library and history across
// a restart on the same folders.
TEST_F(AppEndToEnd, AfterQuittingAndStartingAgainTheLibraryIsAsItWas)
{
    launch();
    const SavedItem video = saveFromPanel(SamplePosts::shortFormVideo().link);
    const SavedItem photos = saveFromSheet(SamplePosts::photoPostWithSoundtrack().link);
    click(*libraryWindow().linkSheet(), "closeButton");
    const ItemCollection walks = newCollection(QStringLiteral("Walks"));
    dragOntoCollection({photos}, walks.id);
    AppModel &before = application->services().model();
    ASSERT_TRUE(waitUntil([&] { return before.library().collections.value(0).itemIDs.size() == 1; }));
    // Copies, because the model that "before" refers to is destroyed by quit(). That reference
    // must not be used after it.
    const LibrarySnapshot library = before.library();
    const QList<HistoryEntry> history = before.history();
    // Makes sure that there is something to compare: two empty libraries would be equal as well.
    ASSERT_EQ(library.items.size(), 2);
    ASSERT_EQ(history.size(), 2);

    quit();
    launch();
    // No wait is needed here, as launch() returns only after the library is loaded.
    const AppModel &after = application->services().model();
    EXPECT_EQ(after.library(), library);
    EXPECT_EQ(after.history(), history);
    const auto store = ModelStore::of(after);
    for (const SavedItem &item : {video, photos})
        EXPECT_TRUE(QFileInfo::exists(store->fileURL(item))) << item.id.toString().toStdString();

    LibraryWindow &window = libraryWindow();
    ASSERT_TRUE(waitUntil([&] { return window.grid().visibleItems().size() == 2; }));
    const int walksRow = window.sidebar().rowOf(LibrarySection::collection(walks.id));
    ASSERT_GE(walksRow, 0);
    // The badge counts the collection's items: only the photos were dragged in, so 1 and not the
    // library's 2.
    EXPECT_EQ(window.sidebar().rows()[walksRow].badge, 1);
    // Posters decode off the GUI thread once a paint asks for them; the picture shows the
    // grid once they are in.
    window.grid().tileView().viewport()->repaint();
    window.posters().waitForDecodes();
    // Runs what the finished decodes have posted to the GUI thread, so that the posters can reach
    // the grid before the picture.
    QCoreApplication::processEvents();
    screenshot(window, "app-library-grid", {"Library", "2 items"});
    ItemViewer &viewer = openInViewer(photos);
    EXPECT_EQ(shownPage(viewer)->objectName(), "carouselPage");
}

// Makes one save and looks for its traces: a single history row tied to the item, and the save
// folder named in the settings window.
TEST_F(AppEndToEnd, SettingsAndHistoryShowTheRun)
{
    launch();
    const SavedItem video = saveFromPanel(SamplePosts::shortFormVideo().link);
    click(panel(), "doneButton");

    chooseSection(LibrarySection::history());
    LibraryWindow &window = libraryWindow();
    auto *list = window.findChild<QListWidget *>("historyList");
    ASSERT_TRUE(list);
    // The list must be both visible and filled, since it may be shown before its row is in.
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->count() == 1; }));
    ASSERT_FALSE(application->services().model().history().isEmpty());
    EXPECT_EQ(application->services().model().history().first().itemID, video.id);
    screenshot(window, "app-history", {"History"});
    // Rows fill the list's width without overflowing it.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());

    click(panel(), "settingsButton");
    // Asked for only after the click, which is what opens the window.
    SettingsWindow *settings = application->settingsWindow();
    ASSERT_TRUE(settings && waitUntil([&] { return settings->isVisible(); }));
    screenshot(*settings, "app-settings");
    // The label holds only the folder's own name, so the expected value is the last part of the
    // path: "Downloads".
    EXPECT_EQ(settings->findChild<QLabel *>("saveFolderName")->text(), QFileInfo(downloads()).fileName());
}

} // namespace
} // namespace stashwick::test
