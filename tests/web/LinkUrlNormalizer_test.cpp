#include "tests/support/QtPrinters.h"
#include "web/LinkUrlNormalizer.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct NormalizeCase {
    const char *input;
    const char *expected;
};

void PrintTo(const NormalizeCase &c, std::ostream *out)
{
    *out << c.input;
}

class LinkUrlNormalizerTable : public testing::TestWithParam<NormalizeCase> {};

TEST_P(LinkUrlNormalizerTable, Normalizes)
{
    const auto url = WebUrl::parse(QString::fromUtf8(GetParam().input));
    ASSERT_TRUE(url);
    EXPECT_EQ(LinkUrlNormalizer::normalize(*url).toString(), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkUrlNormalizerTable,
    testing::Values(
        NormalizeCase{"https://x.com/someone/status/12345/photo/1?s=20#top", "https://x.com/someone/status/12345"},
        NormalizeCase{"https://twitter.com/a/status/9", "https://twitter.com/a/status/9"},
        NormalizeCase{"https://mobile.twitter.com/a/status/77/video/1?t=1", "https://mobile.twitter.com/a/status/77"},
        NormalizeCase{"http://Mobile.X.com:443/a/status/5?x", "http://Mobile.X.com:443/a/status/5"},
        NormalizeCase{"https://x.com/a/status/1/b/status/22/c", "https://x.com/a/status/1/b/status/22"},
        NormalizeCase{"https://x.com/someone?tab=media#x", "https://x.com/someone?tab=media#x"},
        NormalizeCase{"https://x.com/", "https://x.com/"},
        NormalizeCase{"https://x.com/a/status/abc?x=1", "https://x.com/a/status/abc?x=1"},
        NormalizeCase{"https://notx.com/a/status/1?x=1", "https://notx.com/a/status/1?x=1"},
        NormalizeCase{"https://example.com/a/status/1?x=1#f", "https://example.com/a/status/1?x=1#f"}));

} // namespace
