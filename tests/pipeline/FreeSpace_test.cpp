/*
 * Checks how free disk space is read and how it limits a download: a byte cap where there is room,
 * an insufficientStorage error where there is not. One parameterized test covers both outcomes,
 * split by whether the case carries a cap.
 */
#include "pipeline/FreeSpace.h"

#include "net/LinkVideoError.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

TEST(FreeSpace, ReadsTheVolumeOfAFolder)
{
    test::TempDir dir;
    const auto free = SavePipeline::freeSpace(dir.path());
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    // A folder that does not exist gives an empty result, which downloadByteCap treats as unknown
    // space and not as zero.
    EXPECT_FALSE(SavePipeline::freeSpace(dir.filePath("no/such/folder")));
}

struct BudgetCase {
    std::optional<std::int64_t> freeBytes;
    std::optional<std::int64_t> cap; // none: insufficient storage
};
void PrintTo(const BudgetCase &c, std::ostream *out)
{
    *out << (c.freeBytes ? std::to_string(*c.freeBytes) : "unknown") << " free";
}

class DownloadBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(DownloadBudget, CapsOrRefusesTheDownload)
{
    const BudgetCase &c = GetParam();
    if (c.cap) {
        EXPECT_EQ(SavePipeline::downloadByteCap(c.freeBytes), *c.cap);
        return;
    }
    try {
        SavePipeline::downloadByteCap(c.freeBytes);
        ADD_FAILURE() << "no refusal";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::insufficientStorage());
    }
}

// The cap is the free space less 300,000,000, at most 2,000,000,000, and refused below 20,000,000.
// So 320,000,000 leaves exactly 20,000,000, one byte less is refused, and 5,000,000,000 is cut to
// the maximum. Unknown space gets the maximum.
INSTANTIATE_TEST_SUITE_P(Capacities, DownloadBudget,
                         testing::Values(BudgetCase{std::nullopt, 2'000'000'000}, BudgetCase{320'000'000, 20'000'000},
                                         BudgetCase{319'999'999, std::nullopt}, BudgetCase{1'000'000'000, 700'000'000},
                                         BudgetCase{2'299'999'999, 1'999'999'999},
                                         BudgetCase{2'300'000'000, 2'000'000'000},
                                         BudgetCase{5'000'000'000, 2'000'000'000},
                                         BudgetCase{100'000'000, std::nullopt}, BudgetCase{0, std::nullopt}));

} // namespace
