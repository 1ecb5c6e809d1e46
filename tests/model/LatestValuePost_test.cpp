// Reports from a busy thread reach the application's thread as their latest value, with at
// most one hand-over waiting at a time.
#include "model/LatestValuePost.h"

#include <QCoreApplication>
#include <gmock/gmock.h>
#include <thread>
#include <vector>

namespace stashwick::test {
namespace {

using ::testing::ElementsAre;

class LatestValuePostTest : public ::testing::Test {
protected:
    // Runs every hand-over already queued; none of them queues another.
    static void deliverQueued() { QCoreApplication::sendPostedEvents(QCoreApplication::instance()); }

    std::vector<int> received;
    const std::function<void(int)> post = postLatest<int>([this](int value) { received.push_back(value); });
};

TEST_F(LatestValuePostTest, AFloodFromAnotherThreadArrivesAsItsLastValueOnly)
{
    std::thread reporter([this] {
        for (int value = 1; value <= 5000; ++value)
            post(value);
    });
    reporter.join();
    EXPECT_TRUE(received.empty()) << "nothing runs on the reporting thread";
    deliverQueued();
    EXPECT_THAT(received, ElementsAre(5000));
}

TEST_F(LatestValuePostTest, AValueAfterADeliveryIsHandedOverAgain)
{
    post(1);
    deliverQueued();
    post(2);
    post(3);
    deliverQueued();
    post(4);
    deliverQueued();
    deliverQueued();
    EXPECT_THAT(received, ElementsAre(1, 3, 4));
}

// Values that compare as "nothing" are values too: a report of no fraction replaces a fraction.
TEST_F(LatestValuePostTest, AnEmptyOptionalIsDeliveredLikeAnyValue)
{
    std::vector<std::optional<double>> fractions;
    const auto report =
        postLatest<std::optional<double>>([&](std::optional<double> fraction) { fractions.push_back(fraction); });
    report(0.5);
    report(std::nullopt);
    deliverQueued();
    EXPECT_THAT(fractions, ElementsAre(std::nullopt));
}

} // namespace
} // namespace stashwick::test
