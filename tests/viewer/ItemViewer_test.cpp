// The viewer over a seeded library: opening, stepping, deleting, collections, subtitles.
#include "platform/PreferencesStore.h"
#include "tests/support/model/ModelStore.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/CarouselPage.h"
#include "viewer/ItemDetails.h"
#include "viewer/ItemViewer.h"
#include "viewer/LanguageSheet.h"
#include "viewer/MediaView.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/SubtitleLine.h"
#include "viewer/SubtitleStore.h"
#include "viewer/SubtitleStoreSource.h"
#include "viewer/SubtitlesPanel.h"
#include "viewer/VideoPage.h"
#include "views/CollectionMenu.h"
#include "views/CollectionNameAlert.h"
#include "views/LibraryErrorAlert.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// Drives the whole viewer through its keys, buttons and dialogs, and checks what its labels show
// against the route, the library model and the fakes. A test seeds and opens the library, sets a
// route of items with a start index, and only then builds the viewer, which reads that route.
// Library changes and dialogs may arrive later than the click that causes them, so tests wait for
// them before checking. The last fixture swaps the fake subtitles for a real store with scripted
// speech.
class ItemViewerTest : public ViewerTest {
protected:
    void SetUp() override
    {
        seed({r, q, p}); // the library lists p, q, r
        open();
    }

    // The viewer shown in a window, as the library window shows it.
    std::unique_ptr<ItemViewer> show()
    {
        auto viewer = std::make_unique<ItemViewer>(context());
        viewer->resize(1000, 640);
        viewer->show();
        viewer->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(viewer.get()));
        return viewer;
    }
    static QString text(const QWidget &viewer, const char *name) { return viewer.findChild<QLabel *>(name)->text(); }
    static QToolButton *button(const QWidget &viewer, const char *name)
    {
        // Finds hidden buttons too, which the checks that a button is not visible depend on.
        return viewer.findChild<QToolButton *>(name);
    }
    template <typename Dialog> static Dialog *dialog(const QWidget &viewer, const char *name)
    {
        Dialog *found = nullptr;
        // The search is repeated on each try, because the dialog may not exist yet when the wait
        // begins. A dialog that never appears gives null, so callers assert the result before
        // using it.
        waitUntil([&] { return (found = viewer.findChild<Dialog *>(name)) && found->isVisible(); });
        return found;
    }

    // Made before SetUp runs, so their ids are already fixed when it seeds the library and when
    // tests compare against them.
    SavedItem p = video("p", QStringLiteral("First")), q = video("q"), r = video("r");
};

TEST_F(ItemViewerTest, OpensTheRoutesItemAndStepsWithTheArrowKeys)
{
    // The index counts from 0 while the label counts from 1: index 1 of three items reads "2 / 3".
    route({p, q, r}, 1);
    auto viewer = show();
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@q");
    EXPECT_EQ(text(*viewer, "viewerPosition"), "2 / 3");
    EXPECT_EQ(viewer->mediaView()->page(), MediaPage::Video);
    EXPECT_EQ(viewer->details()->width(), 300);
    ASSERT_TRUE(viewer->itemCommands());
    EXPECT_EQ(viewer->itemCommands()->items, QList<SavedItem>{q});
    EXPECT_FALSE(viewer->itemCommands()->open);

    QTest::keyClick(viewer.get(), Qt::Key_Down);
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@r");
    EXPECT_FALSE(button(*viewer, "nextButton")->isEnabled());
    QTest::keyClick(viewer.get(), Qt::Key_Down);
    EXPECT_EQ(presentation.viewer()->index, 2) << "nothing past the last item";

    // Two steps up from index 2 lead to index 0, where there is no previous item. They also show
    // that the extra Down at the end was not stored up: had it counted, the viewer would now be on
    // q.
    QTest::keyClick(viewer.get(), Qt::Key_Up);
    QTest::keyClick(viewer.get(), Qt::Key_Up);
    EXPECT_EQ(text(*viewer, "viewerPosition"), "1 / 3");
    EXPECT_FALSE(button(*viewer, "previousButton")->isEnabled());

    QTest::keyClick(viewer.get(), Qt::Key_Escape);
    EXPECT_FALSE(presentation.viewer()) << "Escape goes back";
}

TEST_F(ItemViewerTest, EachItemGetsAFreshPlayerAndOnlyANonLastItemMovesOnAtItsEnd)
{
    // With this preference on, the end of an item steps to the next one; on the last item the same
    // signal leads to a seek to 0 instead.
    preferences.setBoolean(kPlayNextKey, true);
    route({p, q}, 0);
    auto viewer = show();
    players.last()->finish();
    ASSERT_TRUE(waitUntil([&] { return presentation.viewer()->index == 1; }));
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@q");
    ASSERT_EQ(players.made.size(), 2u);
    EXPECT_FALSE(players.made[0]) << "the first item's player went with its page";
    FakePlayer *second = players.last();
    second->finish();
    // Lets a queued step run first; without this, the index could still read 1 merely because the
    // step had not been handled yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(presentation.viewer()->index, 1) << "the last item has nowhere to go: it replays";
    EXPECT_EQ(second->seeks, std::vector<double>{0});
}

// A player's closing holds the window's thread up (a real one waits for its decoders): the
// picture leaves the screen before it, whether the viewer goes back or steps on.
class ItemViewerLeavingTest : public ItemViewerTest, public ::testing::WithParamInterface<Qt::Key> {};

TEST_P(ItemViewerLeavingTest, ThePictureLeavesTheScreenBeforeItsPlayerCloses)
{
    route({p, q}, 0);
    auto viewer = show();
    FakePlayer *leaving = players.last();
    const QColor shownColour(Qt::green);
    QImage frame(QSize(32, 18), QImage::Format_RGB32);
    frame.fill(shownColour);
    leaving->showFrame(frame);
    // Worked out while the page is still there, in the viewer's coordinates, since the grab below
    // covers the whole viewer window.
    const QPoint middle = viewer->mediaView()->mapTo(viewer.get(), viewer->mediaView()->rect().center());
    // What the window last handed to the screen, where the picture is.
    const auto pictureOnScreen = [&] {
        const QImage screen = viewer->screen()->grabWindow(viewer->winId()).toImage();
        // The grabbed image is in device pixels and the point in logical ones: at a ratio of 2,
        // the point (350, 300) is read at pixel (700, 600). The exact comparison works because the
        // frame is one flat colour, so scaling it does not change the middle.
        return screen.pixelColor(middle * screen.devicePixelRatio()) == shownColour;
    };
    // The green must first be seen on the screen, or its absence later would prove nothing.
    ASSERT_TRUE(waitUntil(pictureOnScreen));
    // Stays empty until the player is destroyed, which keeps "never closed" apart from "closed
    // with the picture already gone".
    std::optional<bool> onScreenAsItCloses;
    // The signal is emitted from within the player's destruction, so the screen is grabbed at that
    // very moment and not after the key has been fully handled.
    QObject::connect(leaving, &QObject::destroyed, [&] { onScreenAsItCloses = pictureOnScreen(); });

    QTest::keyClick(viewer.get(), GetParam());
    // There is no wait here: the player has to be destroyed before keyClick returns.
    ASSERT_TRUE(onScreenAsItCloses) << "the key closes the player";
    EXPECT_FALSE(*onScreenAsItCloses);
}

// Escape leaves the viewer and Down steps to the next item; both close the first item's player, by
// different paths.
INSTANTIATE_TEST_SUITE_P(BackAndNext, ItemViewerLeavingTest, ::testing::Values(Qt::Key_Escape, Qt::Key_Down));

TEST_F(ItemViewerTest, DeletingTheShownItemLandsOnItsRightNeighbour)
{
    route({p, q, r}, 1);
    auto viewer = show();
    QTest::mouseClick(viewer->findChild<QPushButton *>("deleteButton"), Qt::LeftButton);
    auto *confirmation = dialog<QMessageBox>(*viewer, "deleteConfirmation");
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->text(), "Delete from Stashwick?");
    confirmation->findChild<QPushButton *>("confirmDeleteButton")->click();

    ASSERT_TRUE(waitUntil([&] { return model->library().items.size() == 2; }));
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@r");
    EXPECT_EQ(text(*viewer, "viewerPosition"), "2 / 2");
    // The position counts the items that still exist, the route keeps the deleted id until the
    // next step. So the label reads "2 / 2" while itemIDs still holds three; the click on the
    // previous button then drops q and leaves p and r.
    EXPECT_EQ(presentation.viewer()->itemIDs.size(), 3) << "the route changes only by stepping";

    QTest::mouseClick(button(*viewer, "previousButton"), Qt::LeftButton);
    EXPECT_EQ(presentation.viewer()->itemIDs, QList<QUuid>({p.id, r.id}));
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@p");
}

// Four items, so that the right neighbour of a deleted item and the last item differ; with three
// and the middle one deleted they are the same. This SetUp replaces the base one without calling
// it, so p, q and r exist as members but are not in the library.
class ItemViewerRouteOfFour : public ItemViewerTest {
protected:
    void SetUp() override
    {
        seed({d, c, b, a}); // the library lists a, b, c, d
        open();
    }
    void deleteShown(QWidget &viewer)
    {
        QTest::mouseClick(viewer.findChild<QPushButton *>("deleteButton"), Qt::LeftButton);
        auto *confirmation = dialog<QMessageBox>(viewer, "deleteConfirmation");
        // A failed assertion returns from this helper alone and the calling test goes on; its wait
        // for a smaller library then fails as well.
        ASSERT_TRUE(confirmation);
        confirmation->findChild<QPushButton *>("confirmDeleteButton")->click();
    }

    SavedItem a = video("a"), b = video("b"), c = video("c"), d = video("d");
};

TEST_F(ItemViewerRouteOfFour, DeletingInTheMiddleShowsTheNextItemNotTheLast)
{
    route({a, b, c, d}, 1);
    auto viewer = show();
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@b");
    deleteShown(*viewer);
    ASSERT_TRUE(waitUntil([&] { return model->library().items.size() == 3; }));
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@c");
    EXPECT_EQ(text(*viewer, "viewerPosition"), "2 / 3");
}

TEST_F(ItemViewerRouteOfFour, AnItemGoneBeforeTheShownOneDoesNotSkipItsNeighbour)
{
    route({a, b, c, d}, 1);
    auto viewer = show();
    // Deleted elsewhere, in the grid: the viewer stays on b.
    model->deleteItems({a.id});
    // Waits for the model to drop a before looking at the labels. The viewer's index into the
    // route is still 1, but b is now the first item that exists, hence "1 / 3".
    ASSERT_TRUE(waitUntil([&] { return model->library().items.size() == 3; }));
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@b");
    EXPECT_EQ(text(*viewer, "viewerPosition"), "1 / 3");

    // The case where a stale index would show: the route is still a, b, c, d with index 1, and
    // once b goes the survivors are c and d. Index 1 among the survivors would be d; the neighbour
    // has to be found from b's place in the route, which gives c.
    deleteShown(*viewer);
    ASSERT_TRUE(waitUntil([&] { return model->library().items.size() == 2; }));
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@c") << "b's neighbour, not the last item";
    EXPECT_EQ(text(*viewer, "viewerPosition"), "1 / 2");
}

TEST_F(ItemViewerTest, CtrlBackspaceAsksBeforeDeletingAndCancelKeepsTheItem)
{
    route({p}, 0);
    auto viewer = show();
    QTest::keyClick(viewer.get(), Qt::Key_Backspace, Qt::ControlModifier);
    auto *confirmation = dialog<QMessageBox>(*viewer, "deleteConfirmation");
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->defaultButton(), confirmation->button(QMessageBox::Cancel)) << "Return never deletes";
    confirmation->button(QMessageBox::Cancel)->click();
    // Handles whatever the click queued, so that a deletion set off by mistake would have its
    // chance to show before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->library().items.size(), 3);
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@p");
}

TEST_F(ItemViewerTest, DeletingTheLastItemShowsTheNewLastAndDeletingAllShowsNothing)
{
    route({q, r}, 1);
    auto viewer = show();
    model->deleteItems({r.id});
    // Waits on the title and not on the library's size, so the labels checked next are already
    // those of q.
    ASSERT_TRUE(waitUntil([&] { return text(*viewer, "viewerTitle") == "@q"; }));
    EXPECT_EQ(text(*viewer, "viewerPosition"), "1 / 1");
    EXPECT_FALSE(button(*viewer, "nextButton")->isEnabled());
    EXPECT_FALSE(button(*viewer, "previousButton")->isEnabled());

    // This empties the route but not the library, which still holds p: the viewer shows items of
    // its route only and does not fall back to others.
    model->deleteItems({q.id});
    ASSERT_TRUE(waitUntil([&] { return viewer->findChild<QLabel *>("viewerEmpty")->isVisible(); }));
    EXPECT_EQ(text(*viewer, "viewerEmpty"), "Nothing here yet");
    EXPECT_FALSE(viewer->itemCommands());
    // The way back has to remain when nothing is on show, while the stepping buttons go.
    EXPECT_TRUE(button(*viewer, "backButton")->isVisible());
    EXPECT_FALSE(button(*viewer, "nextButton")->isVisible());
}

TEST_F(ItemViewerTest, ANewCollectionFromTheMenuTakesTheShownItem)
{
    route({p}, 0);
    auto viewer = show();
    auto *menu = viewer->findChild<CollectionMenu *>("collectionMenu");
    ASSERT_TRUE(menu);
    // The signal is emitted by hand so that the menu prepares its entries without being popped up;
    // the action is looked up only after that.
    emit menu->aboutToShow();
    QAction *newCollection = menu->findChild<QAction *>("newCollection");
    ASSERT_TRUE(newCollection);
    newCollection->trigger();
    auto *alert = dialog<CollectionNameAlert>(*viewer, "collectionNameAlert");
    ASSERT_TRUE(alert);
    auto *name = alert->findChild<QLineEdit *>("collectionName");
    auto *create = alert->findChild<QPushButton *>("collectionNameConfirm");
    EXPECT_EQ(name->text(), "") << "the name starts empty";
    EXPECT_EQ(create->text(), "Create");
    name->setText("Trips");
    create->click();
    // The collection is made after the click returns, so its name and items can be read only once
    // the library lists it.
    ASSERT_TRUE(waitUntil([&] { return model->library().collections.size() == 1; }));
    EXPECT_EQ(model->library().collections[0].name, "Trips");
    EXPECT_EQ(model->library().collections[0].itemIDs, QSet<QUuid>{p.id});
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(ItemViewerTest, RemovingFromTheRoutesCollectionKeepsTheItemOnShow)
{
    model->createCollection("Trips", {p.id});
    ASSERT_TRUE(waitUntil([&] { return model->library().collections.size() == 1; }));
    // The id is known only once the model has made the collection, so the wait above must come
    // before the route is set.
    const QUuid trips = model->library().collections[0].id;
    route({p}, 0, trips);
    auto viewer = show();
    QTest::mouseClick(viewer->findChild<QPushButton *>("removeFromCollectionButton"), Qt::LeftButton);
    // The item leaves the collection, but its id stays in the route and it still exists in the
    // library, so the viewer has no reason to move on.
    ASSERT_TRUE(waitUntil([&] { return model->library().collections[0].itemIDs.isEmpty(); }));
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@p");
    EXPECT_EQ(text(*viewer, "viewerPosition"), "1 / 1");
    EXPECT_FALSE(viewer->errorMessage().isSet());
}

TEST_F(ItemViewerTest, RemovingFromACollectionThatIsGoneShowsTheLibraryError)
{
    // A fresh random id matches no collection in the library, which makes the removal fail while
    // the item itself is still there.
    route({p}, 0, QUuid::createUuid());
    auto viewer = show();
    QTest::mouseClick(viewer->findChild<QPushButton *>("removeFromCollectionButton"), Qt::LeftButton);
    auto *alert = dialog<LibraryErrorAlert>(*viewer, "libraryErrorAlert");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->findChild<QLabel *>("libraryErrorMessage")->text(),
              "That item or collection is no longer in your library. Another program may have removed it.");
    EXPECT_EQ(text(*viewer, "viewerTitle"), "@p") << "the item stays on show";
}

TEST_F(ItemViewerTest, DetailsRowsFollowTheItemAndTheRoute)
{
    route({p}, 0);
    auto viewer = show();
    EXPECT_TRUE(viewer->findChild<QPushButton *>("copyLinkButton"));
    // The button is made only for a route that names a collection, so here it must be absent and
    // not just hidden: the search would find a hidden one.
    EXPECT_FALSE(viewer->findChild<QPushButton *>("removeFromCollectionButton")) << "not opened from a collection";
    EXPECT_EQ(viewer->findChild<QLabel *>("detailsCaption")->text(), "First");
    EXPECT_TRUE(viewer->findChild<SubtitlesPanel *>());

    QTest::mouseClick(viewer->findChild<QPushButton *>("copyLinkButton"), Qt::LeftButton);
    QTest::mouseClick(viewer->findChild<QPushButton *>("showInFolderButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !revealed.isEmpty(); }));
    EXPECT_TRUE(revealed[0].startsWith(dir.filePath("Downloads"))) << revealed[0].toStdString();

    QMenu *share = viewer->findChild<QPushButton *>("shareButton")->menu();
    ASSERT_TRUE(share);
    // Triggers each share entry in turn, so one pass covers both the mail and the open-with
    // hand-off. Comparing emailed with a list of one entry also proves that a single mail was
    // started.
    for (QAction *action : share->actions())
        action->trigger();
    EXPECT_EQ(handOff.emailed, QList<QStringList>{model->fileURLs(p)}) << "the item's own file";
    EXPECT_EQ(handOff.openedWith, model->fileURLs(p));
}

TEST_F(ItemViewerTest, CreatingSubtitlesShowsTheLineOverTheVideo)
{
    // Set before the click on Create: the fake then stores this transcript within create() and
    // never starts a job, so no wait is needed before the line is checked.
    subtitles.madeByCreate = Transcript{"en-US", {{0, 10, "Made on this computer"}}};
    route({p}, 0);
    auto viewer = show();
    ASSERT_EQ(subtitles.loads, QList<QUuid>{p.id}) << "the panel reads the stored transcript";
    auto *panel = viewer->findChild<SubtitlesPanel *>();
    EXPECT_EQ(panel->branch(), SubtitlesBranch::Create);
    QTest::mouseClick(panel->findChild<QPushButton *>("createSubtitlesButton"), Qt::LeftButton);
    auto *sheet = dialog<LanguageSheet>(*viewer, "languageSheet");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->selected(), "en-US") << "the user's language";
    // The panel and the sheet each have a button of this name, so the search starts from the sheet
    // to reach the one that confirms the language.
    sheet->findChild<QPushButton *>("createSubtitlesButton")->click();
    ASSERT_EQ(subtitles.creates.size(), 1);
    EXPECT_EQ(subtitles.creates[0], std::pair(p.id, QString("en-US")));

    auto *page = qobject_cast<VideoPage *>(viewer->mediaView()->pageWidget());
    ASSERT_TRUE(page && page->subtitleLine());
    // The time is set before the scheduler moves, because the line picks up the player's position
    // on its tick. Second 1 lies within the transcript's line, which runs from 0 to 10.
    players.last()->time = 1;
    scheduler.advance(SubtitleLine::kTickSeconds);
    EXPECT_EQ(page->subtitleLine()->shownText(), "Made on this computer");
    EXPECT_TRUE(page->subtitleLine()->isVisible());
}

} // namespace
} // namespace stashwick::test

namespace stashwick::test {
namespace {

// The real subtitle store under the viewer, with speech that is already installed and hears
// one line in any file.
class ViewerWithStoreTest : public ViewerTest {
protected:
    // Replaces each step of speech that the store calls. No model is ever needed, so creating goes
    // straight on to transcribing, and the functions hold no state, so they can serve any number
    // of jobs.
    static SubtitleStore::Speech scriptedSpeech()
    {
        SubtitleStore::Speech speech;
        speech.needsModel = [](const QString &) { return false; };
        speech.reserve = [](const QString &) {};
        speech.installModel = [](const QString &, const SubtitleStore::Progress &, const CancellationToken &) {};
        // Reports full progress and answers in the locale it was asked for, so the transcript
        // carries the language chosen in the sheet. The line spans 0 to 30, wide enough for the
        // time the test sets.
        speech.transcribe = [](const QString &, const QString &locale, double, const SubtitleStore::Progress &progress,
                               const CancellationToken &) {
            progress(1.0);
            return Transcript{locale, {{0, 30, "Heard by the scripted engine"}}};
        };
        return speech;
    }

    // Belongs to the fixture, so it outlives the source and the viewer that the test builds on top
    // of it as locals.
    SubtitleStore store{scriptedSpeech()};
};

TEST_F(ViewerWithStoreTest, CreatedSubtitlesAreSavedAndShownOverTheVideo)
{
    const SavedItem clip = video("maker", QStringLiteral("An English caption about a walk by the sea in the morning"));
    seed({clip});
    open();
    SubtitleStoreSource source(store, *model, *model, [] { return QStringList{"en-US", "de-DE"}; });
    ViewerContext shared = context();
    // The fixture's context with one change: source takes the fifth place, where the fake
    // subtitles were. The fields are matched by position, so this order must follow that of
    // ViewerContext.
    ViewerContext withStore{
        shared.model,       shared.edits,     shared.presentation, shared.saveFolder, source,
        shared.preferences, shared.scheduler, shared.makePlayer,   shared.handOff,    shared.soundOutputNotice};
    route({clip}, 0);
    // Declared after source and withStore, so it is destroyed before them and never outlives the
    // subtitles it reads.
    ItemViewer viewer(withStore);
    viewer.resize(1000, 640);
    viewer.show();

    auto *panel = viewer.findChild<SubtitlesPanel *>();
    // The store must have looked for a saved transcript first; only then does the Create branch
    // mean that there is none.
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(clip.id); }));
    EXPECT_EQ(panel->branch(), SubtitlesBranch::Create);
    QTest::mouseClick(panel->findChild<QPushButton *>("createSubtitlesButton"), Qt::LeftButton);
    LanguageSheet *sheet = panel->languageSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->selected(), "en-US");
    sheet->findChild<QPushButton *>("createSubtitlesButton")->click();

    // Waits for the job to end as well as for the transcript, so the file is looked for only when
    // the store has finished its work.
    ASSERT_TRUE(waitUntil([&] { return store.transcript(clip.id).has_value() && !store.job(); }));
    EXPECT_TRUE(QFile::exists(ModelStore::of(*model)->transcriptURL(clip))) << "saved beside the media";
    auto *page = qobject_cast<VideoPage *>(viewer.mediaView()->pageWidget());
    ASSERT_TRUE(page && page->subtitleLine());
    players.last()->time = 2;
    scheduler.advance(SubtitleLine::kTickSeconds);
    EXPECT_EQ(page->subtitleLine()->shownText(), "Heard by the scripted engine");
    // The panel may follow the store a little later than the line over the video does, so its
    // branch is waited for.
    ASSERT_TRUE(waitUntil([&] { return panel->branch() == SubtitlesBranch::Transcript; }));
}

} // namespace
} // namespace stashwick::test
