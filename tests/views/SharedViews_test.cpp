/*
 * Tests the widgets and helpers that several views share: the progress bar, the poster, the
 * preview cover, the cover fetch and the window observer. The cover tests swap the real download
 * for a lambda that the test holds back with promises, or with a loop that ends on cancel, so the
 * order of events across threads is set by the test and not by timing. Counters touched from those
 * threads are atomic. Results that arrive through the event loop are awaited with waitUntil, while
 * those due inside a call are checked straight after it.
 */
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/widgets/WaitUntil.h"
#include "views/Palette.h"
#include "views/PosterView.h"
#include "views/PreviewCover.h"
#include "views/ProgressBar.h"
#include "views/SharedCoverFetch.h"
#include "views/WindowKeyObserver.h"

#include <QBuffer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

TEST(ProgressBar, FillIsClampedAndUnknownTotalRuns)
{
    // With a width of 200, 0.25 fills 50, and values outside 0 to 1 stop at the ends. NaN needs
    // care of its own, because its comparisons are false and a plain clamp would let it through.
    const struct {
        double fraction;
        int filled;
    } cases[] = {{1.5, 200}, {1.0, 200}, {0.25, 50}, {0.0, 0}, {-0.2, 0}, {std::nan(""), 0}};
    for (const auto &test : cases)
        EXPECT_EQ(ProgressBar::filledWidth(test.fraction, 200), test.filled) << test.fraction;

    ProgressBar bar;
    // A child widget counts as visible only once its window is shown, so the checks on the inner
    // bar need this first.
    bar.show();
    EXPECT_TRUE(bar.isIndeterminate());
    EXPECT_TRUE(bar.findChild<QProgressBar *>()->isVisible());
    bar.setFraction(0.2);
    EXPECT_FALSE(bar.findChild<QProgressBar *>()->isVisible());
    // The first known fraction ended the indeterminate state; this second one has a value to start
    // from, so the slide runs from 0.2 to 0.6.
    bar.setFraction(0.6);
    EXPECT_EQ(bar.slide().state(), QAbstractAnimation::Running);
    EXPECT_EQ(bar.slide().duration(), 250) << "a change slides over a quarter second";
    EXPECT_EQ(bar.slide().easingCurve().type(), QEasingCurve::Linear);
    EXPECT_DOUBLE_EQ(bar.slide().startValue().toDouble(), 0.2);
    EXPECT_DOUBLE_EQ(bar.slide().endValue().toDouble(), 0.6);
    EXPECT_EQ(bar.height(), ProgressBar::kHeight);
}

// The bar sits on panels of the track's own colour; at the start of a save the track alone
// tells the user there is a bar to fill.
TEST(ProgressBar, TrackShowsOnASurfaceOfItsOwnColour)
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette colours = panel.palette();
    colours.setColor(QPalette::Window, Palette::surface());
    panel.setPalette(colours);
    auto *bar = new ProgressBar(&panel);
    bar->setGeometry(0, 0, 200, ProgressBar::kHeight);
    panel.resize(200, ProgressBar::kHeight);
    bar->setFraction(0.0);
    const QImage picture = panel.grab().toImage();
    int unlike = 0;
    for (int x = 0; x < picture.width(); ++x)
        unlike += QColor(picture.pixel(x, 0)) != Palette::surface();
    EXPECT_GT(unlike, picture.width() / 2) << "the track's edge runs along the bar";
}

TEST(PosterView, PlacementFillsOrFitsAndPlaceholderWithoutAFile)
{
    const QRectF box(0, 0, 100, 100);
    // Filling scales by the larger ratio, max(100/200, 100/100) = 1, so the picture stays 200 wide
    // and starts at (100 - 200) / 2 = -50. Fitting takes the smaller, 0.5, giving 100 by 50 with
    // 25 above it.
    EXPECT_EQ(PosterView::placement({200, 100}, box, true), QRectF(-50, 0, 200, 100));
    EXPECT_EQ(PosterView::placement({200, 100}, box, false), QRectF(0, 25, 100, 50));

    TempDir dir;
    PosterView poster(true);
    // Three ways to have no picture: no path, a path to nothing, and a file that does not decode.
    // The valid image comes last, so it also shows that the placeholder gives way after failures.
    poster.setPath(std::nullopt);
    EXPECT_TRUE(poster.showsPlaceholder());
    poster.setPath(dir.filePath("missing.jpg"));
    EXPECT_TRUE(poster.showsPlaceholder());
    poster.setPath(dir.write("broken.jpg", "not an image"));
    EXPECT_TRUE(poster.showsPlaceholder());
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("poster.png")));
    poster.setPath(dir.filePath("poster.png"));
    EXPECT_FALSE(poster.showsPlaceholder());
}

// Encodes a small one-colour image in memory. Equal colours give equal bytes, so the fetch tests
// can compare whole results.
QByteArray png(Qt::GlobalColor colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The audio link is the same for each save made here; the identity alone tells them apart.
SavePipeline::Prepared prepared(const QString &identity)
{
    return {webSource(identity), ResolvedLinkAudio{WebUrl::parse("https://example.com/a.m4a").value(),
                                                   {},
                                                   "1",
                                                   WebUrl::parse("https://example.com/a").value()}};
}

TEST(PreviewCover, ANewLinkCancelsTheRunningPreview)
{
    std::atomic<int> cancelledRuns = 0;
    PreviewCover cover(
        [&](const SavePipeline::Prepared &save, const CancellationToken &token) -> std::optional<QByteArray> {
            if (save.source.identity() == "slow") {
                // Waits for the cancel that the next link brings.
                while (!token.isCancelled())
                    QThread::yieldCurrentThread();
                ++cancelledRuns;
                // Returns a picture in spite of the cancel, so the cover has to drop the late
                // result by itself.
                return png(Qt::red);
            }
            return png(Qt::blue);
        });
    cover.setPrepared(prepared("slow"));
    cover.setPrepared(prepared("fast"));
    ASSERT_TRUE(waitUntil([&] { return !cover.image().isNull(); }));
    EXPECT_EQ(cover.image().pixelColor(0, 0), QColor(Qt::blue));
    ASSERT_TRUE(waitUntil([&] { return cancelledRuns == 1; }));
    // Gives a red picture that may be queued for this thread its chance to land before the colour
    // is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(cover.image().pixelColor(0, 0), QColor(Qt::blue)) << "a cancelled preview never lands";
}

// Covers made anew for the same save (the panel's rows after each progress step) wait on
// one fetch; a cover that goes away stops waiting without ending the fetch for the rest.
TEST(SharedCoverFetch, CoversOfOneSaveShareOneFetchThatOutlivesACancelledCover)
{
    std::atomic<int> runs = 0;
    std::promise<void> started;
    std::promise<void> gate;
    // Shared, so that more than one run could wait on the gate if a second fetch were wrongly
    // started.
    std::shared_future<void> opened = gate.get_future().share();
    CancellationToken fetchToken;
    // Held in an optional so that the fetcher can be destroyed before the runs are counted.
    std::optional<SharedCoverFetch> covers(
        std::in_place,
        [&](const SavePipeline::Prepared &, const CancellationToken &token) -> std::optional<QByteArray> {
            // Just the first run may signal, as setting a promise twice throws. The token is
            // stored before the signal, so the test can read it once its wait is over.
            if (runs++ == 0) {
                fetchToken = token;
                started.set_value();
            }
            opened.wait();
            return png(Qt::green);
        });

    CancellationToken leaving;
    auto left = std::async(std::launch::async, [&] { return covers->picture(prepared("post"), leaving); });
    started.get_future().wait();
    auto waiting =
        std::async(std::launch::async, [&] { return covers->picture(prepared("post"), CancellationToken()); });
    leaving.cancel();
    // The gate is still closed, so this result can come only from the cancel. The second ask may
    // or may not have joined by now; either way the fetch must go on.
    EXPECT_EQ(left.get(), std::nullopt) << "a cancelled cover stops waiting before the fetch ends";
    EXPECT_FALSE(fetchToken.isCancelled());

    gate.set_value();
    EXPECT_EQ(waiting.get(), png(Qt::green));
    // Asked after the fetch has ended, this must be answered from the kept picture; another fetch
    // would raise runs to 2.
    EXPECT_EQ(covers->picture(prepared("post"), CancellationToken()), png(Qt::green));
    covers.reset();
    EXPECT_EQ(runs, 1);
}

TEST(SharedCoverFetch, AnotherSaveCancelsTheFetchBefore)
{
    std::atomic<int> cancelledRuns = 0;
    std::promise<void> slowStarted;
    SharedCoverFetch covers(
        [&](const SavePipeline::Prepared &save, const CancellationToken &token) -> std::optional<QByteArray> {
            if (save.source.identity() == "slow") {
                slowStarted.set_value();
                while (!token.isCancelled())
                    QThread::yieldCurrentThread();
                ++cancelledRuns;
                return std::nullopt;
            }
            return png(Qt::blue);
        });
    auto slow = std::async(std::launch::async, [&] { return covers.picture(prepared("slow"), CancellationToken()); });
    // The slow fetch must be running before the next ask. If the fast one went first, the slow one
    // would have no later save to cancel it and would spin without end.
    slowStarted.get_future().wait();
    EXPECT_EQ(covers.picture(prepared("fast"), CancellationToken()), png(Qt::blue));
    EXPECT_EQ(slow.get(), std::nullopt);
    EXPECT_EQ(cancelledRuns, 1);
}

// A cover's task for the save it showed before can run after the cover has moved on to
// another save; it finds its token cancelled and must leave the visible save's fetch alone.
TEST(SharedCoverFetch, ASupersededAskThatRunsLateLeavesTheLiveFetchAlone)
{
    std::atomic<int> runs = 0;
    std::promise<void> liveStarted;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    SharedCoverFetch covers(
        [&](const SavePipeline::Prepared &, const CancellationToken &token) -> std::optional<QByteArray> {
            if (runs++ == 0)
                liveStarted.set_value();
            opened.wait();
            // Looks at the token after the gate opens, so if the late ask had cancelled this
            // fetch, the live cover would get nothing.
            if (token.isCancelled())
                return std::nullopt;
            return png(Qt::green);
        });
    auto live = std::async(std::launch::async, [&] { return covers.picture(prepared("live"), CancellationToken()); });
    liveStarted.get_future().wait();

    CancellationToken superseded;
    superseded.cancel();
    // Asked on the test's own thread while the gate is closed, so it has to return without waiting
    // for a fetch; otherwise the gate below would never open.
    EXPECT_EQ(covers.picture(prepared("earlier"), superseded), std::nullopt);

    gate.set_value();
    EXPECT_EQ(live.get(), png(Qt::green)) << "the live cover still gets its picture";
    EXPECT_EQ(runs, 1) << "the superseded ask started no fetch";
}

TEST(WindowKeyObserver, FollowsItsWindowAndStartsKeyWhenAlreadyActive)
{
    QWidget first;
    QWidget second;
    first.show();
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    auto *view = new QWidget(&first);
    int became = 0;
    int resigned = 0;
    new WindowKeyObserver(
        view, [&] { ++became; }, [&] { ++resigned; });
    // Checked with no wait in between, so the callback has to run while the observer is being
    // built.
    EXPECT_EQ(became, 1) << "the window was already active";

    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_TRUE(waitUntil([&] { return resigned == 1; }));

    // Moved into the active window: told at once, and the old window no longer counts.
    view->setParent(&second);
    EXPECT_EQ(became, 2);
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    EXPECT_TRUE(waitUntil([&] { return resigned == 2; }));
    // The first window is active again, yet the count stays at 2 because the view now lives in the
    // second one.
    EXPECT_EQ(became, 2);
}

} // namespace
} // namespace stashwick::test
