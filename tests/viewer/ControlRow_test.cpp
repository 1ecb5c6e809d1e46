// The player's control row at the widths a viewer gets: the scrubber stays usable, and every
// other control is either whole on the row or folded away into the "more" menu.
#include "tests/support/widgets/ScreenshotCheck.h"
#include "tests/viewer/FakePlayer.h"
#include "viewer/ControlFolding.h"
#include "viewer/PlayerView.h"
#include "viewer/SoundOutputNotice.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// A video's row: play 28, time 80 (36 without the length), speeds 70, picture in picture 28,
// full screen 28; the "more" button 28, spacing 6 and margins 8 a side. Everything fits from
// 376 pixels on.
constexpr ControlWidths kVideoRow{28, 80, 36, 70, 28, 28, 28, 6, 16};
// A sound's row has neither picture in picture nor full screen.
constexpr ControlWidths kSoundRow{28, 80, 36, 70, 0, 0, 28, 6, 16};

constexpr FoldedControls kAllFolded{
    .speeds = true, .pictureInPicture = true, .fullScreen = true, .timeShortened = true, .time = true};

TEST(ControlFolding, FoldsTheLeastNeededControlsFirstAndOnlyAsFarAsTheScrubberNeeds)
{
    struct Case {
        const char *row;
        ControlWidths widths;
        int width;
        FoldedControls expected;
    };
    const Case cases[] = {
        {"video", kVideoRow, 1200, {}},
        {"video", kVideoRow, 376, {}},
        {"video", kVideoRow, 375, {.speeds = true}},
        {"video", kVideoRow, 334, {.speeds = true}},
        {"video", kVideoRow, 333, {.speeds = true, .pictureInPicture = true}},
        {"video", kVideoRow, 300, {.speeds = true, .pictureInPicture = true}},
        {"video", kVideoRow, 299, {.speeds = true, .pictureInPicture = true, .fullScreen = true}},
        {"video",
         kVideoRow,
         265,
         {.speeds = true, .pictureInPicture = true, .fullScreen = true, .timeShortened = true}},
        {"video",
         kVideoRow,
         222,
         {.speeds = true, .pictureInPicture = true, .fullScreen = true, .timeShortened = true}},
        {"video", kVideoRow, 221, kAllFolded},
        {"video", kVideoRow, 60, kAllFolded},
        {"sound", kSoundRow, 308, {}},
        {"sound", kSoundRow, 307, {.speeds = true}},
        {"sound", kSoundRow, 266, {.speeds = true}},
        {"sound", kSoundRow, 265, {.speeds = true, .timeShortened = true}},
        {"sound", kSoundRow, 221, {.speeds = true, .timeShortened = true, .time = true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.row) + " row " + std::to_string(c.width) + " wide");
        const FoldedControls folded = foldControls(c.width, c.widths);
        EXPECT_EQ(folded, c.expected);
        if (!c.expected.time) {
            EXPECT_GE(scrubberWidth(c.width, c.widths, folded), kMinimumScrubberWidth);
        }
    }
}

TEST(ControlFolding, TheMoreButtonTakesItsPlaceOnlyWhileSomethingIsInItsMenu)
{
    EXPECT_EQ(scrubberWidth(400, kVideoRow, {}), 400 - 280);
    EXPECT_EQ(scrubberWidth(400, kVideoRow, {.speeds = true}), 400 - 280 + 76 - 34);
    EXPECT_EQ(scrubberWidth(400, kVideoRow, {.timeShortened = true}), 400 - 280 + 44);
    EXPECT_EQ(scrubberWidth(400, kVideoRow, {.time = true}), 400 - 280 + 86) << "the time does not go into the menu";
}

class ControlRowTest : public ::testing::Test {
protected:
    ControlRowTest()
    {
        player.length = 75;
        player.time = 3;
        window.resize(1000, 240);
        window.show();
    }

    // Lays the view out at `width`, as a viewer of that width does. A shown child widget
    // takes its new size at once; a window would wait for the window system.
    void layOut(int width)
    {
        view.setGeometry(0, 0, width, 240);
        QCoreApplication::sendPostedEvents();
        view.layout()->activate();
        bar()->layout()->activate();
    }
    QWidget *bar() const { return view.findChild<QWidget *>("controlBar"); }
    QToolButton *more() const { return view.findChild<QToolButton *>("moreControlsButton"); }
    QStringList menuEntries() const
    {
        QStringList entries;
        for (const QAction *action : more()->menu()->actions())
            entries << action->text();
        return entries;
    }
    // A control on the row shows whole: inside the bar, at no less than its natural width.
    void expectWholeOrFolded(const QWidget *control, const QString &menuEntry)
    {
        SCOPED_TRACE(control->objectName().toStdString());
        if (control->isVisible()) {
            EXPECT_TRUE(bar()->rect().contains(control->geometry())) << "inside the bar";
            EXPECT_GE(control->width(), control->sizeHint().width()) << "not squeezed";
        } else if (!menuEntry.isEmpty()) {
            EXPECT_TRUE(more()->isVisible());
            EXPECT_TRUE(menuEntries().contains(menuEntry)) << menuEntries().join(", ").toStdString();
        }
    }

    FakePlayer player{QStringLiteral("/media/a.mp4")};
    SoundOutputNotice notice;
    QWidget window;
    PlayerView view{player, false, notice, &window};
};

TEST_F(ControlRowTest, AtEveryWidthTheScrubberStaysUsableAndNoControlIsCut)
{
    // 239: the media column of a library window at its narrowest, 760 wide.
    for (const int width : {1000, 640, 459, 400, 360, 320, 300, 270, 239}) {
        SCOPED_TRACE("the viewer " + std::to_string(width) + " wide");
        layOut(width);
        EXPECT_GE(view.findChild<QSlider *>("scrubber")->width(), kMinimumScrubberWidth);
        expectWholeOrFolded(view.findChild<QToolButton *>("playPauseButton"), {});
        expectWholeOrFolded(view.findChild<QLabel *>("timeLabel"), {});
        expectWholeOrFolded(view.findChild<QComboBox *>("speedMenu"), "Speed");
        expectWholeOrFolded(view.findChild<QToolButton *>("pictureInPictureButton"), "Picture in Picture");
        expectWholeOrFolded(view.findChild<QToolButton *>("fullScreenButton"), "Full Screen");
        expectWholeOrFolded(more(), {});
        EXPECT_TRUE(view.findChild<QToolButton *>("playPauseButton")->isVisible()) << "play never folds";
        EXPECT_EQ(more()->isVisible(), view.folded().anyInMenu());
    }
}

TEST_F(ControlRowTest, ANarrowViewerFoldsTheSpeedsAndAWideOneGetsThemBack)
{
    layOut(1000);
    EXPECT_EQ(view.folded(), FoldedControls{});
    EXPECT_FALSE(more()->isVisible());

    // The media column of a library window at its narrowest.
    layOut(239);
    EXPECT_TRUE(view.folded().speeds);
    EXPECT_FALSE(view.findChild<QComboBox *>("speedMenu")->isVisible());
    EXPECT_TRUE(view.findChild<QLabel *>("timeLabel")->isVisible()) << "the time played still shows";
    // Held at this width: the screenshot helper would first shrink the view to its size hint.
    view.setFixedSize(view.size());
    saveScreenshot(view, "viewer-controls-narrow");
    view.setMinimumSize(0, 0);
    view.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    layOut(1000);
    EXPECT_EQ(view.folded(), FoldedControls{});
    EXPECT_TRUE(view.findChild<QComboBox *>("speedMenu")->isVisible());
    EXPECT_TRUE(view.findChild<QToolButton *>("fullScreenButton")->isVisible());
    EXPECT_FALSE(more()->isVisible());
    EXPECT_TRUE(menuEntries().isEmpty());
}

TEST_F(ControlRowTest, TheFoldedSpeedsPickAndShowTheSpeedAsTheSpeedMenuDoes)
{
    layOut(300);
    auto *speeds = view.findChild<QMenu *>("speedChoices");
    ASSERT_TRUE(speeds);
    ASSERT_EQ(speeds->actions().size(), 6);
    QAction *faster = speeds->actions().at(4);
    EXPECT_EQ(faster->text(), "1.5×");
    faster->trigger();
    EXPECT_EQ(player.defaultRate(), 1.5);
    EXPECT_TRUE(faster->isChecked());

    player.setDefaultRate(0.5);
    EXPECT_TRUE(speeds->actions().at(0)->isChecked()) << "the check follows the player";
    EXPECT_FALSE(faster->isChecked());
    layOut(1000);
    EXPECT_EQ(view.findChild<QComboBox *>("speedMenu")->currentText(), "0.5×");
}

// The row's buttons show a symbol alone: a screen reader, and whatever drives the viewer
// through the accessibility bus, knows each by the name of what it does, the play button's
// following the playback.
TEST_F(ControlRowTest, EachSymbolButtonIsNamedForWhatItDoes)
{
    const auto name = [this](const char *button) {
        return QAccessible::queryAccessibleInterface(view.findChild<QToolButton *>(button))->text(QAccessible::Name);
    };
    EXPECT_EQ(name("playPauseButton"), "Play");
    EXPECT_EQ(name("pictureInPictureButton"), "Picture in Picture");
    EXPECT_EQ(name("fullScreenButton"), "Full Screen");
    EXPECT_EQ(name("moreControlsButton"), "More");
    player.play();
    EXPECT_EQ(name("playPauseButton"), "Pause");
    player.pause();
    EXPECT_EQ(name("playPauseButton"), "Play");
}

} // namespace
} // namespace stashwick::test
