#include "net/PublicSuffixList.h"

#include <QString>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

struct SuffixCase {
    const char *domain;
    bool isSuffix;
};
void PrintTo(const SuffixCase &c, std::ostream *out)
{
    *out << c.domain;
}

class SystemSuffixes : public testing::TestWithParam<SuffixCase> {};

TEST_P(SystemSuffixes, AreTheRegistriesAndTheNameOwnersButNoUnlistedName)
{
    EXPECT_EQ(PublicSuffixList::system().isPublicSuffix(QLatin1String(GetParam().domain)), GetParam().isSuffix);
}

INSTANTIATE_TEST_SUITE_P(Domains, SystemSuffixes,
                         testing::Values(SuffixCase{"com", true}, SuffixCase{"co.uk", true},
                                         SuffixCase{"github.io", true}, SuffixCase{"example.com", false},
                                         SuffixCase{"example.co.uk", false}, SuffixCase{"user.github.io", false},
                                         SuffixCase{"localhost", false}));

TEST(PublicSuffixListTest, WithoutTheLibraryEveryDomainCountsAsASuffix)
{
    const PublicSuffixList missing("libpsl-missing.so.0");
    EXPECT_TRUE(missing.isPublicSuffix(QStringLiteral("example.com")));
    EXPECT_TRUE(missing.isPublicSuffix(QStringLiteral("www.example.com")));
}

} // namespace
} // namespace stashwick
