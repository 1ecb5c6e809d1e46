/*
 * Checks that a poster is optional to whoever waits for it: no address, a failure or a late answer
 * gives an empty optional instead of an exception. fetchPoster is called directly with small fetch
 * functions, while awaitPoster is given a task already started and a limit for the wait.
 */
#include "pipeline/PosterTask.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace stashwick;

namespace {

ResolvedLinkVideo videoWithPoster(std::optional<WebUrl> poster)
{
    return ResolvedLinkVideo{.mediaURL = *WebUrl::parse("https://media.example.com/v.mp4"),
                             .suggestedFilename = "v.mp4",
                             .contentType = "public.mpeg-4",
                             .posterURL = std::move(poster)};
}

TEST(FetchPoster, AsksForThePosterAndTurnsFailuresIntoNone)
{
    const WebUrl address = *WebUrl::parse("https://img.example.com/p.jpg");
    int calls = 0;
    const SavePipeline::CoverFetch answers = [&](const WebUrl &url, const CancellationToken &) {
        ++calls;
        EXPECT_EQ(url, address);
        return std::optional<QByteArray>("jpeg");
    };
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which doesn't fit CoverFetch.
    const SavePipeline::CoverFetch throws = [](const WebUrl &, const CancellationToken &) -> std::optional<QByteArray> {
        throw CancelledError();
    };
    EXPECT_EQ(SavePipeline::fetchPoster(videoWithPoster(address), answers, {}), QByteArray("jpeg"));
    EXPECT_EQ(SavePipeline::fetchPoster(videoWithPoster(std::nullopt), answers, {}), std::nullopt);
    // Still one call after the second fetch, so a video without a poster address never reaches the
    // fetch function.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SavePipeline::fetchPoster(videoWithPoster(address), throws, {}), std::nullopt);
}

TEST(AwaitPoster, ReturnsAFinishedPosterWithoutWaiting)
{
    SavePipeline::PosterTask task =
        SavePipeline::PosterTask::start([](const CancellationToken &) { return std::optional<QByteArray>("ready"); });
    // A wait that ran its whole limit would never end this test.
    EXPECT_EQ(SavePipeline::awaitPoster(task, std::chrono::hours(24)), QByteArray("ready"));
}

TEST(AwaitPoster, GivesUpOnALatePosterAndCancelsIt)
{
    // Atomic because the task's work sets it while the test's thread polls it.
    std::atomic<bool> sawCancel = false;
    SavePipeline::PosterTask task = SavePipeline::PosterTask::start([&](const CancellationToken &token) {
        try {
            token.sleepFor(std::chrono::hours(24)); // a download that never ends by itself
        } catch (const CancelledError &) {
            sawCancel = true;
            throw;
        }
        return std::optional<QByteArray>("late");
    });
    EXPECT_EQ(SavePipeline::awaitPoster(task, std::chrono::milliseconds(1)), std::nullopt);
    // awaitPoster may return before the work has noticed the cancel, so the flag is polled, for
    // 10000 rounds of at least 1 ms. The work holds a reference to it, too.
    for (int i = 0; i < 10000 && !sawCancel; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(sawCancel);
}

TEST(AwaitPoster, AFailedPosterIsNone)
{
    SavePipeline::PosterTask task = SavePipeline::PosterTask::start(
        [](const CancellationToken &) -> std::optional<QByteArray> { throw std::runtime_error("decode"); });
    // With a limit of a day, the empty answer can only come from the failure, not from running out
    // of time.
    EXPECT_EQ(SavePipeline::awaitPoster(task, std::chrono::hours(24)), std::nullopt);
}

} // namespace
