/*
 * Drives a real library window with clicks, keys, menus and drag events, and checks what reaches
 * the grid, the model, the navigation state and the recording fakes. A typical test loads the
 * sample, opens the window, acts on it and compares the result with the sample's own items. Edits
 * that pass through the store arrive later, so those tests poll with waitUntil() before they look,
 * while selection and navigation are checked at once. Rows are numbered in the order shown, which
 * is newest first unless a test changes it. Several tests also save a picture and check the texts
 * in it.
 */
#include "library/DraggedItems.h"
#include "library/HistoryView.h"
#include "library/ItemGridView.h"
#include "library/Sidebar.h"
#include "library/TileListView.h"
#include "tests/support/model/ModelStore.h"
#include "views/AgreementCard.h"

#include "tests/library/LibraryFixture.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <map>

using namespace stashwick;
using namespace stashwick::test;

namespace {

// Reads the tiles in the order shown. An item without a creator becomes "-", which in the sample
// is only the imported clip.
QStringList shownCreators(const ItemGridView &grid)
{
    QStringList creators;
    for (const SavedItem &item : grid.visibleItems())
        creators << item.creator.value_or(QStringLiteral("-"));
    return creators;
}

// The row counts visible tiles, so a search or another order changes which item is hit. The click
// goes to the viewport, since visualRect() is in its coordinates and a view takes its mouse events
// there.
void clickTile(ItemGridView &grid, int row, Qt::KeyboardModifiers modifiers = {})
{
    TileListView &view = grid.tileView();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers,
                      view.visualRect(view.model()->index(row, 0)).center());
}

// Searches depth first and returns the first exact match, so an entry in a submenu is found from
// the top menu. Null means that no such entry is offered, which several tests check for.
QAction *actionNamed(QMenu &menu, const QString &title)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == title)
            return action;
        if (action->menu())
            if (QAction *inner = actionNamed(*action->menu(), title))
                return inner;
    }
    return nullptr;
}

// Looks the child up again on each poll, because the dialog may not have been created when the
// wait starts. It is null if no child of that type and name turned up.
template <typename Dialog> Dialog *waitForDialog(QWidget &owner, const char *name)
{
    Dialog *dialog = nullptr;
    waitUntil([&] {
        dialog = owner.findChild<Dialog *>(QString::fromLatin1(name));
        return dialog && dialog->isVisible();
    });
    return dialog;
}

class LibraryWindowWidgets : public LibraryWindowTest {
protected:
    // Made anew for each test, so its random ids match only the library that this test loads.
    Sample s = sample();
};

TEST_F(LibraryWindowWidgets, SearchNarrowsTheGridAndTheSortOrderIsRemembered)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    EXPECT_EQ(shownCreators(grid), (QStringList{"ana", "Bruno", "carla", "dj", "-"}));
    EXPECT_EQ(shown.findChild<QLabel *>("gridTitle")->text(), "Library");
    EXPECT_EQ(shown.findChild<QLabel *>("gridSubtitle")->text(), "5 items");

    auto *search = shown.findChild<QLineEdit *>("gridSearch");
    // Finds "Café crème", so the search ignores both case and accents.
    QTest::keyClicks(search, "CREME");
    EXPECT_EQ(shownCreators(grid), QStringList{"Bruno"});
    EXPECT_EQ(shown.findChild<QLabel *>("gridSubtitle")->text(), "1 item");
    search->clear();

    auto *sort = shown.findChild<QToolButton *>("sortMenu");
    actionNamed(*sort->menu(), "Largest First")->trigger();
    // By size: 9,000,000, 5,000,000, 3,000,000 and 2,000,000 bytes, then the import with 1,000.
    EXPECT_EQ(shownCreators(grid), (QStringList{"Bruno", "ana", "carla", "dj", "-"}));
    EXPECT_EQ(preferences.string(ItemGridView::kSortKey), "largest");
    EXPECT_TRUE(actionNamed(*sort->menu(), "Largest First")->isChecked());

    // Writing the preference is enough to make the grid follow. An order it does not know falls
    // back to newest first and leaves no menu entry checked.
    preferences.setString(ItemGridView::kSortKey, "sideways");
    EXPECT_EQ(shownCreators(grid), (QStringList{"ana", "Bruno", "carla", "dj", "-"}));
    for (QAction *order : sort->menu()->actions())
        EXPECT_FALSE(order->isChecked()) << order->text().toStdString();

    // With no match the empty state offers a button, and here that button clears the search and
    // brings all five items back.
    QTest::keyClicks(search, "nothing like this");
    EXPECT_EQ(grid.emptyState(), GridEmptyState::NoMatching);
    saveScreenshot(shown, "library-search-no-match");
    QTest::mouseClick(shown.grid().findChild<QPushButton *>("emptyStateAction"), Qt::LeftButton);
    EXPECT_EQ(grid.search(), "");
    EXPECT_EQ(grid.visibleItems().size(), 5);
}

TEST_F(LibraryWindowWidgets, ClicksAndKeysSelectAndReturnOpensTheViewerOnTheVisibleItems)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    grid.tileView().setFocus();

    clickTile(grid, 1);
    EXPECT_EQ(grid.selection(), QSet<QUuid>{s.cafe.id});
    clickTile(grid, 3, Qt::ControlModifier);
    EXPECT_EQ(grid.selection(), (QSet<QUuid>{s.cafe.id, s.sound.id}));
    // Rows 1 and 3 are selected. Left moves to row 0, one before the first of them, and drops the
    // rest; Right then goes from 0 to 1.
    QTest::keyClick(&grid.tileView(), Qt::Key_Left);
    EXPECT_EQ(grid.selection(), QSet<QUuid>{s.sunset.id}) << "left starts from the first selected";
    QTest::keyClick(&grid.tileView(), Qt::Key_Right);
    EXPECT_EQ(grid.selection(), QSet<QUuid>{s.cafe.id});
    QTest::keyClick(&grid.tileView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid.selection().size(), 5);
    QTest::keyClick(&grid.tileView(), Qt::Key_Escape);
    EXPECT_TRUE(grid.selection().isEmpty());
    // Without a selection there is nothing for item commands to act on, so there are none.
    EXPECT_FALSE(grid.itemCommands());

    clickTile(grid, 2);
    ASSERT_TRUE(grid.itemCommands());
    EXPECT_EQ(grid.itemCommands()->items, QList<SavedItem>{s.carousel});
    QTest::keyClick(&grid.tileView(), Qt::Key_Return);
    ASSERT_TRUE(presentation.viewer());
    // The viewer receives all five visible items and starts at the selected one, row 2, instead of
    // getting that item alone.
    EXPECT_EQ(presentation.viewer()->index, 2);
    EXPECT_EQ(presentation.viewer()->itemIDs.size(), 5);
    EXPECT_EQ(shown.detail().kind, WindowDetail::Kind::Viewer);
    EXPECT_EQ(shown.detailWidget()->objectName(), "viewerStandIn");

    // Choosing the row already shown keeps the viewer; another row closes it.
    presentation.setSection(LibrarySection::items(LibraryFilter::All));
    EXPECT_TRUE(presentation.viewer());
    presentation.setSection(LibrarySection::collection(s.trips.id));
    EXPECT_FALSE(presentation.viewer());
    EXPECT_TRUE(grid.selection().isEmpty()) << "a new scope clears the selection";
    // Trips holds the first and third items, and they keep the newest-first order.
    EXPECT_EQ(shownCreators(grid), (QStringList{"ana", "carla"}));
}

TEST_F(LibraryWindowWidgets, LeavingTheViewerGivesTheArrowsBackToTheGrid)
{
    load(s.library);
    LibraryWindow &shown = window();
    shown.activateWindow();
    // A widget reports focus only in an active window, so the checks below would mean nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    ItemGridView &grid = shown.grid();
    grid.tileView().setFocus();
    clickTile(grid, 1);
    QTest::keyClick(&grid.tileView(), Qt::Key_Return);
    ASSERT_EQ(shown.detail().kind, WindowDetail::Kind::Viewer);
    // The detail must be able to take the focus away from the grid. Otherwise the grid might
    // simply have kept it, and the check that it comes back would prove nothing.
    shown.detailWidget()->setFocusPolicy(Qt::StrongFocus);
    shown.detailWidget()->setFocus();

    presentation.setViewer(std::nullopt);
    ASSERT_TRUE(grid.tileView().hasFocus());
    // Sent to whichever widget has the focus, not to the grid by name. If the focus had gone to
    // the sidebar, the section checked below could change instead. From row 1, Right reaches row
    // 2, the carousel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(grid.selection(), QSet<QUuid>{s.carousel.id}) << "the arrow moved in the grid";
    EXPECT_EQ(presentation.section(), LibrarySection::items(LibraryFilter::All));
}

TEST_F(LibraryWindowWidgets, SelectionKeepsHiddenItemsAndDeleteAsksForThemAll)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    grid.selectAll();
    // Leaves one tile visible while all five items stay selected, so the count in the question has
    // to come from the selection and not from what is shown.
    QTest::keyClicks(shown.findChild<QLineEdit *>("gridSearch"), "sunset");
    EXPECT_EQ(grid.selection().size(), 5) << "a search does not change the selection";
    grid.tileView().setFocus();
    QTest::keyClick(&grid.tileView(), Qt::Key_Delete);
    ASSERT_TRUE(grid.deleting());
    EXPECT_EQ(grid.deleting()->size(), 5);
    auto *dialog = waitForDialog<QMessageBox>(shown, "deleteConfirmation");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QPushButton *>("confirmDelete")->text(), "Delete 5 items");
    EXPECT_EQ(dialog->defaultButton(), dialog->button(QMessageBox::Cancel)) << "Return never deletes";
    // Cancelling must clear the pending deletion as well as leave the library alone.
    dialog->button(QMessageBox::Cancel)->click();
    EXPECT_FALSE(grid.deleting());
    EXPECT_EQ(model->library().items.size(), 5);
}

TEST_F(LibraryWindowWidgets, ConfirmedDeletionRemovesTheItemAndItsSelection)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    grid.tileView().setFocus();
    clickTile(grid, 0);
    clickTile(grid, 1, Qt::ControlModifier);
    QTest::keyClick(&grid.tileView(), Qt::Key_Delete);
    auto *dialog = waitForDialog<QMessageBox>(shown, "deleteConfirmation");
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton *>("confirmDelete")->click();
    // The library shrinks from five to three once the store has written the change. The selection
    // is waited for separately, as it need not drop the deleted ids at the same moment.
    ASSERT_TRUE(waitUntil([&] { return model->library().items.size() == 3; }));
    ASSERT_TRUE(waitUntil([&] { return grid.selection().isEmpty(); }));
    EXPECT_EQ(shownCreators(grid), (QStringList{"carla", "dj", "-"}));
    // The seed wrote this poster, so its absence shows that deletion removes files and not just
    // the library's entries.
    EXPECT_FALSE(QFile::exists(root() + "/Media/" + s.sunset.posterName()));
}

TEST_F(LibraryWindowWidgets, TheSearchKeysAreMadeOnlyOnceTheGridHasPainted)
{
    load(s.library);
    // Set before the window opens, so that the grid is never the page shown and gets no paint.
    presentation.setSection(LibrarySection::history());
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    settle();
    EXPECT_FALSE(grid.tileView().hasPainted()) << "the history is shown, not the grid";
    EXPECT_FALSE(grid.keysReady()) << "a grid never painted makes no keys";

    presentation.setSection(LibrarySection::items(LibraryFilter::All));
    // Switching to the items lets the grid paint for the first time, and the keys follow some time
    // after that.
    ASSERT_TRUE(waitUntil([&] { return grid.keysReady(); }));
    EXPECT_TRUE(grid.tileView().hasPainted());
    QTest::keyClicks(shown.findChild<QLineEdit *>("gridSearch"), "creme");
    EXPECT_EQ(shownCreators(grid), QStringList{"Bruno"});
}

TEST_F(LibraryWindowWidgets, TheGridFollowsAnEditedLibraryAndSearchesAndSortsByItsNewTexts)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    auto *search = shown.findChild<QLineEdit *>("gridSearch");
    ASSERT_TRUE(waitUntil([&] { return grid.keysReady(); }));
    QTest::keyClicks(search, "creme");
    EXPECT_EQ(shownCreators(grid), QStringList{"Bruno"});

    // A title given to an item whose keys were made before, and an item gone.
    const auto store = ModelStore::of(*model);
    ASSERT_TRUE(store);
    store->setCustomTitle(QStringLiteral("Crème glacée"), s.sunset.id);
    store->deleteItems({s.sound.id});
    model->refreshLibrary();
    // Both edits come before the refresh, so a count of four means that the new title has arrived
    // too.
    ASSERT_TRUE(waitUntil([&] { return model->library().items.size() == 4; }));
    // The search for "creme" is still in force: the first item now matches by its new title, and
    // Bruno still matches by his caption.
    EXPECT_EQ(shownCreators(grid), (QStringList{"ana", "Bruno"}));
    // Equal addresses mean that the grid holds the model's own list through Qt's implicit sharing,
    // even while a search narrows the rows. Any detaching write to either list would break this.
    EXPECT_EQ(grid.visibleRows().items.constData(), model->library().items.constData()) << "shared, not copied";

    search->clear();
    // Attached after the search is cleared, so that only resets caused by the new order are
    // counted.
    QSignalSpy resets(grid.tileView().model(), &QAbstractItemModel::modelReset);
    grid.setSortRaw("creator");
    // Case is ignored, since a plain comparison would put "Bruno" before "ana", and the item
    // without a creator comes last.
    EXPECT_EQ(shownCreators(grid), (QStringList{"ana", "Bruno", "carla", "-"}));
    EXPECT_EQ(resets.size(), 1) << "one refresh for one change of order";
    EXPECT_TRUE(waitUntil([&] { return grid.keysReady(); }));
}

TEST_F(LibraryWindowWidgets, DroppingTwoDraggedItemsOnACollectionRowAddsThem)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    clickTile(grid, 1);
    clickTile(grid, 3, Qt::ControlModifier);
    // Dragging a selected tile takes the whole selection along, here rows 1 and 3.
    EXPECT_EQ(grid.dragTargets(3), (QSet<QUuid>{s.cafe.id, s.sound.id}));
    EXPECT_EQ(grid.dragTargets(4), QSet<QUuid>{s.imported.id}) << "an unselected tile drags alone";

    Sidebar &sidebar = shown.sidebar();
    const int emptyRow = sidebar.rowOf(LibrarySection::collection(s.empty.id));
    // The row's centre in viewport coordinates, used for every event below because they are all
    // sent to the viewport.
    const QPoint onRow = sidebar.visualItemRect(sidebar.item(emptyRow)).center();
    // The events only point at this data, so it has to stay alive until the drop has been handled.
    const std::unique_ptr<QMimeData> payload(DraggedItems{grid.dragTargets(3)}.toMimeData());
    // No real drag runs here, so the test sends the enter, move and drop events itself, in the
    // order Qt would deliver them.
    QDragEnterEvent enter(onRow, Qt::CopyAction, payload.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(onRow, Qt::CopyAction, payload.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar.viewport(), &move);
    // While the drag hovers, the row is marked as the target and its folder symbol is filled; the
    // drop takes the mark away again.
    EXPECT_EQ(sidebar.dropTarget(), s.empty.id);
    EXPECT_EQ(sidebar.rows()[emptyRow].symbol, Symbol::FolderFill);
    QDropEvent drop(onRow, Qt::CopyAction, payload.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar.viewport(), &drop);
    EXPECT_FALSE(sidebar.dropTarget());

    // Collection 1 is the sample's empty one, so two ids can only have come from the drop.
    ASSERT_TRUE(waitUntil([&] { return model->library().collections[1].itemIDs.size() == 2; }));
    EXPECT_EQ(model->library().collections[1].itemIDs, (QSet<QUuid>{s.cafe.id, s.sound.id}));
    EXPECT_EQ(presentation.section(), LibrarySection::items(LibraryFilter::All)) << "a drop selects nothing";
    EXPECT_EQ(sidebar.rows()[emptyRow].badge, 2);

    // Plain text carries no dragged items, so the sidebar has to refuse it as soon as it enters.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    QDragEnterEvent other(onRow, Qt::CopyAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(sidebar.viewport(), &other);
    EXPECT_FALSE(other.isAccepted());
}

// The count beside a selected collection stands out from the selection's highlight as the
// row's name does (light grey on the accent could barely be read).
TEST_F(LibraryWindowWidgets, TheCountOfASelectedCollectionCanBeRead)
{
    load(s.library);
    LibraryWindow &shown = window();
    Sidebar &sidebar = shown.sidebar();
    // Takes the first row with a count above zero, whichever it is, so the test does not depend on
    // the sidebar's layout.
    const auto counted = std::ranges::find_if(sidebar.rows(), [](const SidebarRow &row) { return row.badge > 0; });
    ASSERT_NE(counted, sidebar.rows().end());
    presentation.setSection(*counted->section);
    settle();
    const QRect row = sidebar.visualItemRect(sidebar.item(sidebar.rowOf(*counted->section)));
    ASSERT_TRUE(sidebar.item(sidebar.rowOf(*counted->section))->isSelected());
    // The count is drawn at the row's right end.
    const QImage badge = sidebar.viewport()->grab(row.adjusted(row.width() - 40, 2, 0, -2)).toImage();
    // Relative luminance as WCAG defines it: each sRGB channel is made linear and then weighted.
    // The weights add up to 1, so white gives 1 and black gives 0.
    const auto luminance = [](QRgb pixel) {
        const auto linear = [](int channel) {
            const double value = channel / 255.0;
            return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) + 0.0722 * linear(qBlue(pixel));
    };
    std::map<QRgb, int> counts;
    for (int y = 0; y < badge.height(); ++y)
        for (int x = 0; x < badge.width(); ++x)
            ++counts[badge.pixel(x, y)];
    // The digits cover few pixels of the strip, so its most frequent colour is taken to be the
    // highlight behind them.
    const QRgb highlight = std::ranges::max_element(counts, {}, [](const auto &entry) { return entry.second; })->first;
    // Starts at 1, the ratio of a colour to itself. Taking the largest ratio finds the digits'
    // full colour and passes over their blended edges. White on black would give 1.05 / 0.05,
    // which is 21.
    double contrast = 1;
    for (const auto &[pixel, count] : counts) {
        const double one = luminance(pixel);
        const double other = luminance(highlight);
        contrast = std::max(contrast, (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05));
    }
    // 4.5 is the WCAG AA minimum for text of normal size.
    EXPECT_GE(contrast, 4.5) << "the count's colour against the highlight " << QColor(highlight).name().toStdString();
}

TEST_F(LibraryWindowWidgets, TheTileMenuCopiesLinksAndFilesAndRemovesFromTheShownCollection)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    std::unique_ptr<QMenu> menu = grid.tileMenu(0);
    ASSERT_TRUE(actionNamed(*menu, "Copy Link"));
    actionNamed(*menu, "Copy Link")->trigger();
    EXPECT_EQ(clipboard.text, s.sunset.source.url().toString());
    // The model has noted the clipboard's change count as its own doing, so the copy is not taken
    // for a link that the user copied elsewhere.
    EXPECT_EQ(model->handledClipboardChange(), clipboard.count);
    // Kept to show that copying the file is a second clipboard change, which the model has to note
    // as well.
    const std::int64_t linkCopied = clipboard.count;
    actionNamed(*menu, "Copy File")->trigger();
    ASSERT_EQ(clipboard.files.size(), 1);
    EXPECT_TRUE(clipboard.files[0].endsWith(s.sunset.fileName()));
    EXPECT_GT(clipboard.count, linkCopied);
    EXPECT_EQ(model->handledClipboardChange(), clipboard.count) << "our own copy is no link the user copied";
    EXPECT_FALSE(actionNamed(*grid.tileMenu(4), "Copy Link")) << "an imported file has no link";
    // The menu was made while the whole library was shown, where there is no collection to remove
    // from.
    EXPECT_FALSE(actionNamed(*menu, "Remove from Collection"));
    // The temporary menu lives until the end of this statement, long enough for its action to run.
    // Row 2 is the carousel with twelve photos, passed on in a single call.
    actionNamed(*grid.tileMenu(2), "Open in Default App")->trigger();
    ASSERT_EQ(openedFiles.size(), 1);
    EXPECT_EQ(openedFiles[0].size(), 12) << "every photo of the set";

    presentation.setSection(LibrarySection::collection(s.trips.id));
    // The entries depend on the section shown, so the menu has to be made again after the change.
    // Row 0 is now the first item of Trips.
    menu = grid.tileMenu(0);
    actionNamed(*menu, "Remove from Collection")->trigger();
    ASSERT_TRUE(waitUntil([&] { return model->library().collections[0].itemIDs.size() == 1; }));
    EXPECT_EQ(shownCreators(grid), QStringList{"carla"});
}

TEST_F(LibraryWindowWidgets, TheTileMenusShareMenuHandsTheItemsFilesOnDiskToTheDesktop)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    // These are the paths where the files belong. The seed writes only posters, so the loop below
    // creates the media files itself.
    const QStringList video = model->fileURLs(s.sunset);
    QStringList photos = model->fileURLs(s.carousel);
    // Removed from the list before the files are made, so eleven of the twelve photos exist and
    // this list is also the expected result.
    photos.removeAt(4); // one photo of the set is gone from disk
    for (const QString &path : video + photos) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    std::unique_ptr<QMenu> menu = grid.tileMenu(0);
    auto *share = menu->findChild<QMenu *>("shareMenu");
    ASSERT_TRUE(share);
    actionNamed(*share, "Email")->trigger();
    actionNamed(*share, "Open With\u2026")->trigger();
    // One call with one path: the nested list would show a second call or an extra file.
    EXPECT_EQ(handOff.emailed, QList<QStringList>{video});
    EXPECT_EQ(handOff.openedWith, video);

    // Puts the menu and its submenu side by side, so that one picture shows both.
    QWidget sheet;
    auto *layout = new QHBoxLayout(&sheet);
    for (QMenu *shownMenu : {menu.get(), share}) {
        shownMenu->adjustSize();
        auto *picture = new QLabel(&sheet);
        picture->setPixmap(shownMenu->grab());
        layout->addWidget(picture, 0, Qt::AlignTop);
    }
    expectContent(saveScreenshot(sheet, "library-tile-share-menu"), sheet, {});

    actionNamed(*grid.tileMenu(2), "Email")->trigger();
    EXPECT_EQ(handOff.emailed.last(), photos) << "every photo on disk, in order";
    EXPECT_FALSE(actionNamed(*grid.tileMenu(2), "Open With\u2026")) << "a chooser opens one file";
    // Row 3 is the sound, for which no file was created, so the share menu is there but disabled.
    menu = grid.tileMenu(3);
    EXPECT_FALSE(menu->findChild<QMenu *>("shareMenu")->isEnabled()) << "the sound's file is not on disk";
}

TEST_F(LibraryWindowWidgets, NewCollectionFromTheTileMenuReceivesTheTargetsAndAFailureShowsTheAlert)
{
    load(s.library);
    LibraryWindow &shown = window();
    ItemGridView &grid = shown.grid();
    clickTile(grid, 1);
    clickTile(grid, 3, Qt::ControlModifier);
    // Row 3 belongs to the selection, so the menu acts on both selected items and not just on the
    // tile it was opened for.
    std::unique_ptr<QMenu> menu = grid.tileMenu(3);
    ASSERT_TRUE(actionNamed(*menu, "Trips")) << "the collections are offered";
    actionNamed(*menu, "New Collection\u2026")->trigger();
    EXPECT_EQ(grid.naming(), (QSet<QUuid>{s.cafe.id, s.sound.id}));
    auto *alert = grid.findChild<QDialog *>("gridNewCollectionAlert");
    ASSERT_TRUE(alert && alert->isVisible());
    QTest::keyClicks(alert->findChild<QLineEdit *>("collectionName"), "Favourites");
    alert->findChild<QPushButton *>("collectionNameConfirm")->click();
    ASSERT_TRUE(waitUntil([&] { return model->library().collections.size() == 3; }));
    EXPECT_EQ(model->library().collections[2].name, "Favourites");
    EXPECT_EQ(model->library().collections[2].itemIDs, (QSet<QUuid>{s.cafe.id, s.sound.id}));
    EXPECT_FALSE(grid.naming());

    // A removal whose library write fails reports the failure through the grid's alert.
    presentation.setSection(LibrarySection::collection(s.trips.id));
    menu = grid.tileMenu(0);
    // Fetched while the library is still intact, so that only the removal itself meets the damaged
    // file.
    QAction *remove = actionNamed(*menu, "Remove from Collection");
    // A folder of the same name cannot be read or replaced as a file, so the store's change is
    // bound to fail.
    QFile::remove(root() + "/library.json");
    QDir(root()).mkdir("library.json"); // a folder where the store's file was
    remove->trigger();
    ASSERT_TRUE(waitUntil([&] { return grid.errorMessage().has_value(); }));
    EXPECT_EQ(*grid.errorMessage(), "Another program damaged your library file, so Stashwick didn't change it.");
    EXPECT_TRUE(grid.findChild<QDialog *>("libraryErrorAlert")->isVisible());
}

TEST_F(LibraryWindowWidgets, HistoryRowsOpenTheirItemOrTryTheLinkAgainAndClearingEmptiesTheList)
{
    load(s.library, s.history);
    LibraryWindow &shown = window();
    presentation.setSection(LibrarySection::history());
    HistoryView &history = shown.history();
    // Newest first: an hour, two days and nine days old. The first title comes from the saved
    // item, the second from the entry itself, and the third falls back to the link's creator hint.
    ASSERT_EQ(history.rows().size(), 3);
    EXPECT_EQ(history.rows()[0].title, "Sunset over the bay");
    EXPECT_EQ(history.rows()[1].title, "A private post");
    EXPECT_EQ(history.rows()[2].title, "@nobody");
    settle();
    saveScreenshot(shown, "library-history");

    // This entry has an item, so the viewer opens on that one alone and the history stays the
    // current section.
    history.tap(0);
    ASSERT_TRUE(presentation.viewer());
    EXPECT_EQ(presentation.viewer()->itemIDs, QList<QUuid>{s.sunset.id});
    EXPECT_EQ(presentation.section(), LibrarySection::history());
    presentation.setViewer(std::nullopt);

    // This entry has only a link, so tapping it starts a new attempt in the link sheet. The
    // fixture's pipeline logs the link and then fails the attempt.
    history.tap(2);
    EXPECT_TRUE(presentation.isLinkSheetPresented());
    EXPECT_TRUE(model->isSaveSheetPresented());
    ASSERT_TRUE(waitUntil([&] { return !inspectedLinks().isEmpty(); }));
    EXPECT_EQ(inspectedLinks().first(), s.history[2].source.url().toString());
    // The attempt's failure is history too: let it land before the clearing, which must
    // leave nothing behind.
    ASSERT_TRUE(waitUntil([&] { return model->saveState().is<SaveState::Failed>(); }));

    auto *clear = shown.findChild<QPushButton *>("clearHistoryButton");
    EXPECT_TRUE(clear->isEnabled());
    clear->click();
    auto *dialog = waitForDialog<QMessageBox>(shown, "clearHistoryDialog");
    ASSERT_TRUE(dialog);
    dialog->findChild<QPushButton *>("confirmClearHistory")->click();
    // The model forgets its history at once, but the file is removed later, hence the wait at the
    // end.
    EXPECT_TRUE(model->history().isEmpty());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(history.findChild<QLabel *>("emptyStateLabel")->text(), "Nothing here yet");
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(root() + "/history.json"); }));
}

TEST_F(LibraryWindowWidgets, TheWindowShowsTheTermsThenTheUnavailableMessageThenTheLibrary)
{
    // With agreed false the acceptance is never stored, so the window has to begin with the terms.
    load(s.library, {}, false);
    LibraryWindow::Parts parts;
    FakeWorkspace workspace;
    parts.makeAgreement = [&](QWidget *parent) { return new AgreementView(*model, workspace, {}, parent); };
    LibraryWindow &shown = window(std::move(parts));
    EXPECT_EQ(shown.content(), WindowContent::Agreement);
    EXPECT_GE(shown.minimumWidth(), 760);
    EXPECT_EQ(shown.sizeHint(), QSize(1040, 700)) << "the window opens at its default size";
    EXPECT_GE(shown.minimumHeight(), 500);
    const QImage picture = saveScreenshot(shown, "library-agreement");
    expectContent(picture, shown, {"Privacy Policy", AgreementCard::kCaption, "Continue"});
    // The content changes within this call: there is no wait, and the window is not opened again.
    model->agreeToTerms();
    EXPECT_EQ(shown.content(), WindowContent::Library);
}

TEST_F(LibraryWindowWidgets, AnUnreadableLibraryShowsTheMessageAndNoRepair)
{
    // load() would write a valid library, so this test writes its own file and builds the model
    // and save folder by hand. window() needs both of them.
    QDir().mkpath(root());
    QFile file(root() + "/library.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    // Closing flushes the bytes, so the model is sure to find them when it loads.
    file.close();
    preferences.setNumber(AppModel::kTermsAcceptedKey, 1);
    // Left without operations, because no link is tried in this test.
    SavePipeline::Operations pipeline;
    model = std::make_unique<AppModel>(pipeline, preferences, AppModel::Places{root(), dir.filePath("shared")});
    saveFolder = std::make_unique<SaveFolder>(preferences, [](const QString &) {});
    model->loadLibrary();
    ASSERT_TRUE(waitUntil([this] { return model->libraryUnavailable(); }));
    LibraryWindow &shown = window();
    EXPECT_EQ(shown.content(), WindowContent::Unavailable);
    const QImage picture = saveScreenshot(shown, "library-unavailable");
    expectContent(picture, shown, {"Stashwick can't open its library"});
}

TEST_F(LibraryWindowWidgets, ClosingTheSheetEndsAnAttemptThatIsNotBusy)
{
    load(s.library);
    LibraryWindow::Parts parts;
    // A bare label handles nothing itself, so any clean-up after closing has to come from the
    // window.
    parts.makeLinkSheet = [](QWidget *parent) { return new QLabel(QStringLiteral("Sheet"), parent); };
    LibraryWindow &shown = window(std::move(parts));
    // Moves the model into an attempt that is still at the entering stage, so closing the sheet
    // may end it.
    model->beginEntering();
    model->setSaveSheetPresented(true);
    presentation.setLinkSheetPresented(true);
    ASSERT_TRUE(shown.linkSheet());
    // Rejecting the dialog must undo all three: the sheet in the navigation state, the sheet flag
    // in the model, and the attempt itself.
    shown.linkSheet()->reject();
    EXPECT_FALSE(presentation.isLinkSheetPresented());
    EXPECT_FALSE(model->isSaveSheetPresented());
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>());
}

TEST_F(LibraryWindowWidgets, AStartAtLoginClosesTheWindowOnceWhenTheTermsAreAccepted)
{
    load(s.library);
    bool atLogin = true;
    LibraryWindow::Parts parts;
    // Both callbacks share atLogin, which lets the test see that the window has used up the flag
    // by the time window() returns.
    parts.launchedAtLogin = [&] { return atLogin; };
    parts.clearLaunchedAtLogin = [&] { atLogin = false; };
    LibraryWindow &shown = window(std::move(parts));
    EXPECT_FALSE(atLogin);
    ASSERT_TRUE(waitUntil([&] { return !shown.isVisible(); }));
    // The flag is cleared by now, so showing the window again must not close it a second time.
    shown.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.isVisible());
}

TEST_F(LibraryWindowWidgets, ScreenshotsOfTheGridACollectionAndAnEmptyLibrary)
{
    load(s.library, s.history);
    LibraryWindow &shown = window();
    settle();
    shown.grid().select(s.cafe.id, false);
    QImage picture = saveScreenshot(shown, "library-grid");
    expectContent(picture, shown, {"Library", "5 items"});
    QStringList rows;
    for (const SidebarRow &row : shown.sidebar().rows())
        rows << row.text;
    // Section headings count as rows too, and the collections keep the library's order.
    EXPECT_EQ(rows, (QStringList{"Library", "All", "Videos", "Carousels", "Audio", "Collections", "Trips", "Empty",
                                 "New Collection", "History"}));

    presentation.setSection(LibrarySection::collection(s.trips.id));
    settle();
    picture = saveScreenshot(shown, "library-collection");
    expectContent(picture, shown, {"Trips", "2 items"});

    presentation.setSection(LibrarySection::collection(s.empty.id));
    // A collection without items has its own empty state, distinct from that of an empty library.
    EXPECT_EQ(shown.grid().emptyState(), GridEmptyState::EmptyCollection);
}

// Another copy of the program holds the library: the window says that it waits for it, rather
// than counting a library it has not read, and shows the items once the other copy lets go.
TEST_F(LibraryWindowWidgets, WhileAnotherCopyHoldsTheLibraryTheWindowSaysItWaits)
{
    const Sample s = sample();
    // The folder has to exist before the lock in it can be taken.
    QDir().mkpath(root());
    // Held in an optional so that the test can give the lock back partway through with reset().
    std::optional<LibraryLock::Held> anotherCopysTurn(LibraryLock(root()).hold());
    // load() would wait for a library that cannot be read while the lock is held, so loading is
    // only started here.
    startLoading(s.library, s.history);
    LibraryWindow &shown = window();
    ASSERT_TRUE(waitUntil([&] { return shown.grid().emptyState() == GridEmptyState::WaitingForLibrary; }));
    expectContent(saveScreenshot(shown, "library-waiting"), shown,
                  {"Waiting for your library\u2026", "Another copy of Stashwick is using your library."});
    // Matches "5 items" as well as "1 item". Hidden labels may hold such a text, but a visible one
    // would be counting a library that has not been read.
    const QRegularExpression count(QStringLiteral("\\d+ items?"));
    for (const QLabel *label : shown.findChildren<QLabel *>())
        EXPECT_FALSE(label->isVisible() && label->text().contains(count)) << label->text().toStdString();

    // Letting go of the lock is all it takes: the load already under way goes on without another
    // call.
    anotherCopysTurn.reset();
    ASSERT_TRUE(waitUntil([&] { return model->isLibraryLoaded(); }));
    settle();
    expectContent(saveScreenshot(shown, "library-after-waiting"), shown, {"5 items"});
    EXPECT_EQ(shown.grid().emptyState(), GridEmptyState::None);
}

TEST_F(LibraryWindowWidgets, AnEmptyLibraryInvitesTheFirstSave)
{
    // An empty snapshot is still written as a valid file, so the library loads and is not reported
    // as unavailable.
    load(LibrarySnapshot{});
    LibraryWindow &shown = window();
    EXPECT_EQ(shown.grid().emptyState(), GridEmptyState::EmptyLibrary);
    const QImage picture = saveScreenshot(shown, "library-empty");
    expectContent(picture, shown, {"Save your first photo or video", "Save from a Link\u2026"});
    // The same button that clears a search without matches opens the link sheet here, because the
    // empty state decides its action.
    QTest::mouseClick(shown.grid().findChild<QPushButton *>("emptyStateAction"), Qt::LeftButton);
    EXPECT_TRUE(presentation.isLinkSheetPresented());
}

} // namespace
