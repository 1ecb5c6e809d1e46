#include "platform/Cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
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

// Starts two threads' racing steps together, so that each round's race is a real one.
class StartLine {
public:
    void arriveAndWait()
    {
        m_arrived.fetch_add(1);
        while (m_arrived.load() < 2)
            std::this_thread::yield();
    }

private:
    std::atomic<int> m_arrived = 0;
};

TEST(CancellationToken, AGoneRegistrationsCallbackNeitherRunsNorIsStillRunning)
{
    // Bounded rounds: the race is lost within a few hundred rounds when dropping a
    // registration does not wait for its running callback.
    constexpr int kRounds = 1000;
    std::atomic<int> lateCalls = 0;
    for (int round = 0; round < kRounds; ++round) {
        CancellationToken token;
        // What the callback touches lives only as long as its registration.
        auto target = std::make_unique<int>(0);
        std::atomic<bool> registrationGone = false;
        auto registration = token.onCancel([&, counter = target.get()] {
            ++*counter;
            std::this_thread::yield();
            if (registrationGone.load())
                ++lateCalls;
        });
        StartLine start;
        std::thread canceller([&] {
            start.arriveAndWait();
            token.cancel();
        });
        start.arriveAndWait();
        registration = {};
        registrationGone = true;
        target.reset();
        canceller.join();
    }
    EXPECT_EQ(lateCalls, 0);
}

TEST(CancellationToken, ACallbackMayDropItsOwnRegistration)
{
    CancellationToken token;
    std::optional<CancellationToken::Registration> registration;
    bool ran = false;
    registration = token.onCancel([&] {
        registration.reset();
        ran = true;
    });
    std::thread canceller([token] { token.cancel(); });
    canceller.join();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(registration);
}

} // namespace
