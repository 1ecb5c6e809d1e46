#include "platform/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace stashwick;

namespace {

TEST(CancellationToken, CancelIsStickyAndSharedByCopies)
{
    CancellationToken token;
    const CancellationToken copy = token;
    EXPECT_FALSE(copy.isCancelled());
    EXPECT_NO_THROW(copy.throwIfCancelled());
    token.cancel();
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_THROW(copy.throwIfCancelled(), CancelledError);
}

TEST(CancellationToken, CancelWakesASleeper)
{
    CancellationToken token;
    std::thread canceller([token] { token.cancel(); });
    // Without the wake-up this would sleep for an hour.
    EXPECT_THROW(token.sleepFor(std::chrono::hours(1)), CancelledError);
    canceller.join();
}

TEST(CancellationToken, CallbacksRunOnceAndNotAfterTheRegistrationIsGone)
{
    CancellationToken token;
    std::atomic<int> kept = 0, dropped = 0;
    auto registration = token.onCancel([&] { ++kept; });
    {
        auto gone = token.onCancel([&] { ++dropped; });
    }
    token.cancel();
    token.cancel();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    auto late = token.onCancel([&] { ++kept; });
    EXPECT_EQ(kept, 2);
}

} // namespace
