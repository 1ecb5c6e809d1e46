// The real item viewer, over fake players, in the library window: the window builds it once
// as the detail turns to it and deletes it as the detail leaves it; every route in between is
// the viewer's own to follow.
#include "library/ItemGridView.h"
#include "library/TileListView.h"
#include "platform/PreferencesStore.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/FakeScheduler.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/FakePlayer.h"
#include "tests/viewer/FakeSubtitles.h"
#include "viewer/ItemViewer.h"
#include "viewer/PlaybackPreferences.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace stashwick;
using namespace stashwick::test;

namespace {

// Runs what is queued, deferred deletions included.
void runQueued()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget *topLevelNamed(const QString &name)
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    const auto found = std::ranges::find_if(tops, [&](const QWidget *top) { return top->objectName() == name; });
    return found == tops.end() ? nullptr : *found;
}

class ViewerInWindow : public LibraryWindowTest {
protected:
    void SetUp() override
    {
        load(s.library);
        LibraryWindow::Parts parts;
        parts.makeViewer = [this](const ViewerRoute &, QWidget *parent) {
            ++viewersMade;
            return new ItemViewer(ViewerContext{*model, *model, presentation, *saveFolder, subtitles, preferences,
                                                scheduler, players.factory(), handOff, soundOutputNotice},
                                  parent);
        };
        parts.publishItemCommands = [this](std::optional<ItemCommands> focus) { published = std::move(focus); };
        LibraryWindow &shown = window(std::move(parts));
        shown.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    }
    // The viewer's pages hold on to the fakes below: the window goes before them.
    void TearDown() override { shown.reset(); }

    // Opens the viewer from the grid on the item in `row`, as Return does.
    ItemViewer *openFromGrid(int row)
    {
        TileListView &tiles = shown->grid().tileView();
        tiles.setFocus();
        QTest::mouseClick(tiles.viewport(), Qt::LeftButton, {},
                          tiles.visualRect(tiles.model()->index(row, 0)).center());
        QTest::keyClick(&tiles, Qt::Key_Return);
        return qobject_cast<ItemViewer *>(shown->detailWidget());
    }
    qsizetype livePlayers() const
    {
        return std::ranges::count_if(players.made, [](const FakePlayer *player) { return player != nullptr; });
    }

    // The items of the item commands' focus as last published.
    QList<QUuid> publishedItems() const
    {
        QList<QUuid> ids;
        for (const SavedItem &item : published ? published->items : QList<SavedItem>{})
            ids << item.id;
        return ids;
    }

    Sample s = sample();
    FakePlayers players;
    FakeSubtitles subtitles;
    FakeScheduler scheduler;
    SoundOutputNotice soundOutputNotice;
    int viewersMade = 0;
    std::optional<ItemCommands> published;
};

TEST_F(ViewerInWindow, SteppingKeepsTheViewerAndMakesOnePlayerPerStep)
{
    const QPointer<ItemViewer> opened = openFromGrid(0);
    ASSERT_TRUE(opened);
    ASSERT_EQ(players.made.size(), 1u);
    struct Step {
        const char *button;
        SavedItem shows;
    };
    for (const Step &step :
         {Step{"nextButton", s.cafe}, Step{"previousButton", s.sunset}, Step{"nextButton", s.cafe}}) {
        SCOPED_TRACE(step.button);
        const size_t before = players.made.size();
        QTest::mouseClick(opened->findChild<QToolButton *>(step.button), Qt::LeftButton);
        runQueued(); // a viewer let go of would be deleted here
        ASSERT_TRUE(opened);
        EXPECT_EQ(shown->detailWidget(), opened.data());
        ASSERT_TRUE(opened->currentItem());
        EXPECT_EQ(opened->currentItem()->id, step.shows.id);
        EXPECT_EQ(players.made.size(), before + 1) << "one page for the new item, none for the old route";
        EXPECT_EQ(livePlayers(), 1) << "the page of the item stepped from went";
        EXPECT_TRUE(players.last() && players.last()->playing);
    }
    EXPECT_EQ(viewersMade, 1);

    // A route to another item while the viewer is up, as the menu bar panel's Open gives.
    presentation.setViewer(ViewerRoute{{s.sound.id}, 0, std::nullopt});
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->currentItem()->id, s.sound.id);
    EXPECT_EQ(livePlayers(), 1);
    EXPECT_EQ(viewersMade, 1);
}

TEST_F(ViewerInWindow, PlayNextStepsTheSameViewerOnAndLeavingDropsAPendingStep)
{
    preferences.setBoolean(kPlayNextKey, true);
    const QPointer<ItemViewer> opened = openFromGrid(0);
    ASSERT_TRUE(opened);
    players.last()->finish();
    ASSERT_TRUE(waitUntil([&] { return presentation.viewer() && presentation.viewer()->index == 1; }));
    EXPECT_EQ(shown->detailWidget(), opened.data());
    EXPECT_EQ(opened->currentItem()->id, s.cafe.id);
    ASSERT_EQ(players.made.size(), 2u);

    // The follower of the second page asks for a step after its signal; Back comes first.
    players.last()->finish();
    QTest::mouseClick(opened->findChild<QToolButton *>("backButton"), Qt::LeftButton);
    runQueued();
    EXPECT_FALSE(presentation.viewer()) << "the pending step neither reopened nor moved a viewer";
    EXPECT_FALSE(opened);
    EXPECT_EQ(viewersMade, 1);
}

// The menus' item commands act on the viewer's item on show, step by step, and on the grid's
// selection again once the viewer is left.
TEST_F(ViewerInWindow, TheItemCommandsFollowTheItemOnShow)
{
    const QPointer<ItemViewer> opened = openFromGrid(0);
    ASSERT_TRUE(opened);
    EXPECT_EQ(publishedItems(), QList{s.sunset.id});
    EXPECT_FALSE(published->open) << "the viewer has nothing to open: its item is open";

    QTest::mouseClick(opened->findChild<QToolButton *>("nextButton"), Qt::LeftButton);
    EXPECT_EQ(publishedItems(), QList{s.cafe.id});
    presentation.setViewer(ViewerRoute{{s.sound.id}, 0, std::nullopt});
    EXPECT_EQ(publishedItems(), QList{s.sound.id});

    QTest::mouseClick(opened->findChild<QToolButton *>("backButton"), Qt::LeftButton);
    runQueued();
    const std::optional<ItemCommands> grid = shown->grid().itemCommands();
    ASSERT_TRUE(grid);
    EXPECT_EQ(publishedItems(), QList{grid->items.first().id});
    EXPECT_TRUE(published->open) << "the grid's selection again";
}

// Every way out of the viewer: the player stops and goes at once, the viewer once its own
// handling is over, and the arrows go back to the grid's tiles.
TEST_F(ViewerInWindow, LeavingStopsThePlayerAtOnceAndDeletesTheViewer)
{
    struct Way {
        const char *name;
        std::function<void(ItemViewer &)> leave;
    };
    const Way ways[] = {
        {"Back",
         [](ItemViewer &viewer) { QTest::mouseClick(viewer.findChild<QToolButton *>("backButton"), Qt::LeftButton); }},
        {"Escape", [](ItemViewer &) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"the route cleared", [this](ItemViewer &) { presentation.setViewer(std::nullopt); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        const QPointer<ItemViewer> opened = openFromGrid(1);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(waitUntil([&] { return opened->isAncestorOf(QApplication::focusWidget()); }));
        const QPointer<FakePlayer> player = players.last();
        // The picture in its own window goes with the player.
        opened->findChild<QToolButton *>("pictureInPictureButton")->click();
        const QPointer<QWidget> picture = topLevelNamed("pictureInPicture");
        ASSERT_TRUE(picture && picture->isVisible());
        shown->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown.get()));

        way.leave(*opened);
        EXPECT_FALSE(player) << "released with the route, not with the deferred deletion";
        EXPECT_FALSE(picture && picture->isVisible());
        EXPECT_EQ(shown->detailWidget(), &shown->grid());
        EXPECT_TRUE(shown->grid().tileView().hasFocus());
        runQueued();
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ(viewersMade, 3);
}

} // namespace
