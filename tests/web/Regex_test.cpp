#include "tests/support/QtPrinters.h"
#include "web/Regex.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

TEST(Regex, ReportsGroupsAndGroupsThatTookNoPart)
{
    const Regex regex(QStringLiteral(R"((\d+)(x)?-(\w++))"));
    const auto match = regex.firstMatch(QStringLiteral("id: 42-abc"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->start, 4);
    EXPECT_EQ(match->groups, (QStringList{"42-abc", "42", QString(), "abc"}));
    EXPECT_TRUE(match->groups[2].isNull());
    EXPECT_FALSE(regex.firstMatch(QStringLiteral("nothing here")));
}

TEST(Regex, FlagsAndAllMatches)
{
    const Regex regex(QStringLiteral("a.b"), Regex::CaseInsensitive | Regex::DotMatchesLineBreaks);
    EXPECT_EQ(regex.allMatches(QStringLiteral("A\nB a-b axb")).size(), 3);
    EXPECT_EQ(Regex(QStringLiteral("a.b")).allMatches(QStringLiteral("A\nB a-b")).size(), 1);
}

TEST(Regex, CatastrophicBacktrackingGivesUpInsteadOfStallingAndIsCounted)
{
    const Regex regex(QStringLiteral("(a+)+b"));
    const std::uint64_t before = Regex::timeLimitHits();
    EXPECT_FALSE(regex.firstMatch(QString(64, u'a')));
    EXPECT_EQ(Regex::timeLimitHits(), before + 1);
    EXPECT_TRUE(regex.firstMatch(QStringLiteral("aab")));
    EXPECT_EQ(Regex::timeLimitHits(), before + 1);
}

TEST(Regex, CachedPatternsAreSharedPerPatternAndFlags)
{
    const auto first = Regex::cached(QStringLiteral("x+"));
    EXPECT_EQ(first, Regex::cached(QStringLiteral("x+")));
    EXPECT_NE(first, Regex::cached(QStringLiteral("x+"), Regex::CaseInsensitive));
    EXPECT_THROW(Regex::cached(QStringLiteral("(unclosed")), std::invalid_argument);
}

} // namespace
