// The video page and the subtitle line over fake players and a fake clock.
#include "platform/PreferencesStore.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/MediaView.h"
#include "viewer/PlaybackPreferences.h"
#include "viewer/PlayerView.h"
#include "viewer/SubtitleLine.h"
#include "viewer/VideoPage.h"
#include "viewer/VideoSurface.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

// Each test starts with one seeded video and builds its pages after setting the preferences it
// needs. The pages are not shown unless the test does so itself.
class VideoPageTest : public ViewerTest {
protected:
    void SetUp() override
    {
        seed({item});
        open();
    }

    std::unique_ptr<VideoPage> page(bool audioOnly = false, bool hasNext = false)
    {
        // Left empty when there is no next item: the page is then given no function to call.
        // Otherwise the function only counts, so a test can tell one move from two.
        std::function<void()> onEnded;
        if (hasNext)
            onEnded = [this] { ++nextCalls; };
        return std::make_unique<VideoPage>(context(), item, "/media/a.mp4", audioOnly, onEnded);
    }
    // The player made last: with two pages open it belongs to the newer one.
    FakePlayer &player() { return *players.last(); }

    SavedItem item = video("maker");
    int nextCalls = 0;
};

TEST_F(VideoPageTest, StartsPlayingAtTheStoredSpeedAndRemembersTheSpeedInEffect)
{
    // Stored before the page is made, since the speed is taken up on opening.
    preferences.setNumber(kPlayerSpeedKey, 1.5);
    auto shown = page();
    EXPECT_EQ(player().path, "/media/a.mp4");
    EXPECT_EQ(player().defaultRate(), 1.5);
    EXPECT_TRUE(player().playing);
    EXPECT_EQ(player().rate(), 1.5);
}

// The saved poster (a plain colour the seed writes) is on show at once, never black, until the
// first frame takes its place; a frame is never covered by it again.
TEST_F(VideoPageTest, ShowsThePosterUntilTheFirstFrameComes)
{
    auto shown = page();
    VideoSurface &surface = *shown->playerView().surface();
    surface.resize(160, 160);
    // grab() renders the surface without its being on screen, so the page need not be shown.
    const auto middle = [&surface] { return surface.grab().toImage().pixelColor(80, 80); };
    const QColor poster(90, 60, 160);
    // The poster has been through an image file, so it is matched loosely: the channel differences
    // are summed and must stay below 24. Black would be 90 + 60 + 160 = 310 away.
    const auto near = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 24;
    };
    EXPECT_TRUE(near(middle(), poster)) << "the poster before any frame, not " << middle().name().toStdString();

    QImage red(160, 160, QImage::Format_RGB32);
    red.fill(Qt::red);
    player().showFrame(red);
    EXPECT_EQ(middle(), QColor(Qt::red)) << "the first frame takes the poster's place";
    QImage blue(160, 160, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // The still comes after a frame and in another colour, so it would be seen if it were drawn
    // over the frame.
    surface.showStill(blue);
    EXPECT_EQ(middle(), QColor(Qt::red)) << "a still never covers a frame";
}

TEST_F(VideoPageTest, WritesTheSpeedAtOnceAndEachOfTheSixPicked)
{
    auto shown = page();
    EXPECT_EQ(preferences.number(kPlayerSpeedKey), 1.0) << "opening a video writes the speed in effect";

    auto *menu = shown->findChild<QComboBox *>("speedMenu");
    ASSERT_TRUE(menu);
    // Setting the index from code does not send activated(), which QComboBox keeps for a choice by
    // the user, so the signal is sent by hand.
    menu->setCurrentIndex(menu->findText("1.5×"));
    emit menu->activated(menu->currentIndex());
    EXPECT_EQ(player().defaultRate(), 1.5);
    EXPECT_EQ(preferences.number(kPlayerSpeedKey), 1.5);

    // Set on the player itself, past the menu: the rate may change, but the stored speed stays at
    // the last offered one.
    player().setDefaultRate(1.1);
    EXPECT_EQ(preferences.number(kPlayerSpeedKey), 1.5) << "a rate outside the six is not remembered";
}

TEST_F(VideoPageTest, AtTheEndMovesOnOnceWhenPlayNextIsOnAndThereIsANextItem)
{
    preferences.setBoolean(kPlayNextKey, true);
    auto shown = page(false, true);
    player().finish();
    // Runs queued events before counting, so a move that is posted and not called directly is
    // seen. After the second end the same call would bring a wrong second move to light.
    QCoreApplication::processEvents();
    EXPECT_EQ(nextCalls, 1);
    player().finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(nextCalls, 1) << "later ends are not followed";
    // Auto replay is on by default, so a seek here would mean that the item was replayed as well
    // as left.
    EXPECT_TRUE(player().seeks.empty());
}

TEST_F(VideoPageTest, AtTheEndReplaysFromTheStartOnceTheSeekIsDone)
{
    preferences.setBoolean(kPlayNextKey, true);
    auto shown = page(false, false); // the last item: play next has nowhere to go
    const int playsBefore = player().plays;
    player().finish();
    // The end asks for a seek to 0 and then waits. The fake finishes the seek only when
    // completeSeek() is called, which makes the order of seek and play visible.
    EXPECT_EQ(player().seeks, std::vector<double>{0});
    EXPECT_EQ(player().plays, playsBefore) << "plays only after the seek";
    player().completeSeek();
    EXPECT_EQ(player().plays, playsBefore + 1);
    EXPECT_TRUE(player().playing);
}

TEST_F(VideoPageTest, EndRulesAreReadAtEachEnd)
{
    // Play next was never stored and is off by default, so this turns off the last action that
    // could follow the end.
    preferences.setBoolean(kAutoReplayKey, false);
    auto shown = page(false, true);
    player().finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(player().playing) << "both off: stays at the end";
    EXPECT_TRUE(player().seeks.empty());
    EXPECT_EQ(nextCalls, 0);

    preferences.setBoolean(kPlayNextKey, true);
    // The same page reaches its end again with only the preference changed. The first end, at
    // which nothing happened, must not have used up the one move to the next item.
    player().finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(nextCalls, 1) << "the setting changed while playing counts at the next end";
}

TEST_F(VideoPageTest, SpaceTogglesPlayback)
{
    auto shown = page();
    // Inside the clip, where resuming must not rewind; at the end the toggle would seek to 0.
    player().time = 3;
    QTest::keyClick(shown.get(), Qt::Key_Space);
    EXPECT_FALSE(player().playing);
    QTest::keyClick(shown.get(), Qt::Key_Space);
    EXPECT_TRUE(player().playing);
    EXPECT_TRUE(player().seeks.empty()) << "resumes where it was";
}

TEST_F(VideoPageTest, LeftAndRightSkipFiveSecondsWithinTheClip)
{
    auto shown = page();
    struct Case {
        double from;
        Qt::Key key;
        double to;
    };
    // The clip is ten seconds long: 8 + 5 stops at 10 and 2 - 5 stops at 0, while 3 and 8 lead to
    // each other.
    const Case cases[] = {{3, Qt::Key_Right, 8}, {8, Qt::Key_Right, 10}, {8, Qt::Key_Left, 3}, {2, Qt::Key_Left, 0}};
    for (const Case &c : cases) {
        player().time = c.from;
        QTest::keyClick(shown.get(), c.key);
        EXPECT_EQ(player().time, c.to) << "from " << c.from << (c.key == Qt::Key_Left ? " back" : " on");
    }
    EXPECT_TRUE(player().playing) << "a skip leaves playback as it was";
}

TEST_F(VideoPageTest, TheTimeBarSeeksAtOnceWhereItIsPressedAndFollowsADrag)
{
    auto shown = page();
    // Sized and shown first, so that the time bar has its real width when the points on it are
    // worked out.
    shown->resize(640, 360);
    shown->show();
    auto *scrubber = shown->findChild<QSlider *>("scrubber");
    ASSERT_TRUE(scrubber);
    player().time = 1;
    // Setting the fake's time tells nobody, so the signal that moves the handle is sent by hand.
    emit player().timeChanged();
    // Turns a fraction of the bar into a point halfway down it; with ten seconds, 0.8 of the width
    // stands for 8 seconds.
    const auto at = [&](double fraction) { return QPoint(int(scrubber->width() * fraction), scrubber->height() / 2); };
    // Of a ten-second clip on a bar some 400 pixels wide: the handle's half width is less.
    constexpr double kHandle = 0.5;

    QTest::mousePress(scrubber, Qt::LeftButton, {}, at(0.8));
    ASSERT_EQ(player().seeks.size(), 1u) << "the press on the bar seeks before the button is released";
    EXPECT_NEAR(player().seeks.back(), 8.0, kHandle);
    QTest::mouseMove(scrubber, at(0.3));
    QTest::mouseRelease(scrubber, Qt::LeftButton, {}, at(0.3));
    EXPECT_NEAR(player().seeks.back(), 3.0, kHandle) << "dragging on takes it there";

    // The seeks already made are counted, since the last one would otherwise be there to compare
    // even if the click did nothing.
    const std::size_t before = player().seeks.size();
    QTest::mouseClick(scrubber, Qt::LeftButton, {}, at(0.55));
    ASSERT_GT(player().seeks.size(), before);
    EXPECT_NEAR(player().seeks.back(), 5.5, kHandle) << "a click alone seeks there";
}

TEST_F(VideoPageTest, SubtitleLineShowsOnlyForAVideoWithATranscriptAndTheSwitchOn)
{
    const Transcript transcript{"en-US", {{0, 5, "Hello there"}}};
    auto video = page();
    EXPECT_FALSE(video->subtitleLine()) << "no transcript";
    // The transcript arrives while the page is open and the line appears without a new page. The
    // switch has not been stored yet, so a missing value counts as on.
    subtitles.setTranscript(item.id, transcript);
    ASSERT_TRUE(video->subtitleLine());
    preferences.setBoolean(kShowSubtitlesKey, false);
    EXPECT_FALSE(video->subtitleLine());
    preferences.setBoolean(kShowSubtitlesKey, true);
    EXPECT_TRUE(video->subtitleLine());

    // The transcript and the switch are both still in place, so only the audio-only flag can keep
    // the line away.
    auto sound = page(true);
    EXPECT_FALSE(sound->subtitleLine()) << "never over a sound";
    EXPECT_FALSE(sound->playerView().showsFullScreenButton());
    EXPECT_FALSE(sound->playerView().allowsPictureInPicture());
    EXPECT_TRUE(sound->findChild<QComboBox *>("speedMenu")) << "a sound has the speeds too";
}

TEST_F(VideoPageTest, WithoutASoundOutputTheFirstPageOfTheRunSaysSoAndNoLaterOne)
{
    // The pages are never shown here, so isVisible() would be false for any notice; isVisibleTo()
    // asks whether it would be seen if its page were.
    auto saysNoSound = [](const VideoPage &shown) {
        auto *notice = shown.findChild<QLabel *>("noSoundOutputNotice");
        return notice && notice->isVisibleTo(&shown) && notice->text() == SoundOutputNotice::text();
    };
    // A page opened while there is a sound output must not use up the one notice of the run, which
    // the next page still has to show.
    auto withSound = page();
    EXPECT_FALSE(saysNoSound(*withSound));

    players.soundOutput = false;
    auto first = page();
    EXPECT_TRUE(saysNoSound(*first));
    EXPECT_TRUE(player().playing) << "it plays silently";
    auto sound = page(true);
    EXPECT_FALSE(saysNoSound(*sound)) << "once a run, not for every item";
    player().setSoundOutput(false);
    EXPECT_FALSE(saysNoSound(*sound));

    // player() now names the second page's player, so the first one is reached through its page.
    // The cast holds because the fixture hands out only fakes.
    static_cast<FakePlayer &>(first->player()).setSoundOutput(true);
    EXPECT_FALSE(saysNoSound(*first)) << "a device came: the sentence goes";
}

TEST_F(VideoPageTest, TheSoundPlayerKeepsToItsControlsAndShowsANoticeWholeAboveThem)
{
    const SavedItem soundItem = sound("maker");
    // The media side of a viewer in a narrow library window, and of a wide viewer.
    for (const QSize area : {QSize(236, 480), QSize(700, 620)}) {
        for (const bool soundOutput : {true, false}) {
            SCOPED_TRACE(testing::Message() << area.width() << "x" << area.height() << ", sound " << soundOutput);
            players.soundOutput = soundOutput;
            soundOutputNotice = SoundOutputNotice(); // said once a run: each case is a run
            MediaView media(context(), soundItem, {});
            ASSERT_EQ(media.page(), MediaPage::Sound);
            media.resize(area);
            media.show();
            // The sizes below mean something only once the window is exposed and its layout has
            // been carried out.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&media));
            auto *notice = media.findChild<QLabel *>("noSoundOutputNotice");
            auto *controls = media.findChild<QWidget *>("controlBar");
            ASSERT_TRUE(notice && controls);
            ASSERT_EQ(notice->isVisible(), !soundOutput);
            if (notice->isVisible()) {
                // heightForWidth() gives the height the wrapped text needs at the width the label
                // got; anything less would cut off lines.
                EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << "every line of the sentence";
            }
            EXPECT_GE(controls->height(), controls->minimumSizeHint().height());
            const QRect page = media.pageWidget()->geometry();
            // In the 700 pixel area this limit is what counts; in the 236 pixel one the check that
            // the page lies within the view is the stricter.
            EXPECT_LE(page.width(), 480);
            EXPECT_TRUE(media.rect().contains(page));
            EXPECT_LE(page.height(), 60 + (notice->isVisible() ? notice->height() : 0)) << "no taller than its parts";
        }
    }
}

TEST_F(VideoPageTest, SubtitleLineShowsTheCueAtThePlayersTimeTenTimesASecond)
{
    // Declared before the line, which is its child: locals are destroyed in reverse order, so the
    // line goes first. The other way round the area would try to delete an object on the stack.
    QWidget area;
    area.resize(640, 360);
    FakePlayer player("a.mp4");
    // The second and third cues overlap from 2.5 to 3.0, and nothing is said from 4.0 to 5.0.
    const Transcript transcript{
        "en-US", {{1.0, 2.0, "first"}, {2.0, 3.0, "second"}, {2.5, 4.0, "overlapping"}, {5.0, 6.0, "after a gap"}}};
    SubtitleLine line(player, transcript, scheduler, &area);
    struct Case {
        double time;
        const char *shown;
    };
    // A cue holds from its start up to but not including its end: 1.0 shows "first" and 4.0 shows
    // nothing. Where two overlap, the earlier one stays until it ends, so 2.7 still shows "second"
    // and 3.0 goes on to "overlapping". A time that is not a number shows nothing.
    for (const Case &c : {Case{std::nan(""), ""}, Case{0.99, ""}, Case{1.0, "first"}, Case{1.99, "first"},
                          Case{2.0, "second"}, Case{2.7, "second"}, Case{3.0, "overlapping"}, Case{4.0, ""},
                          Case{4.5, ""}, Case{5.0, "after a gap"}, Case{6.0, ""}}) {
        player.time = c.time;
        // One whole tick of the fake clock, after which the line must have looked at the player's
        // time again.
        scheduler.advance(0.1);
        EXPECT_EQ(line.shownText(), c.shown) << c.time;
    }
    // The last case left the line empty, so it stays empty for half a tick although a cue already
    // holds at 1.5.
    player.time = 1.5;
    scheduler.advance(0.1 / 2);
    EXPECT_EQ(line.shownText(), "") << "the next look comes with the next tick";
    scheduler.advance(0.1 / 2);
    EXPECT_EQ(line.shownText(), "first");
    // The line lies over the picture, so clicks have to pass through it to what is below.
    EXPECT_TRUE(line.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace stashwick::test
