#include "net/HttpRequest.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct RedirectCase {
    const char *previous; // empty: the client gave no previous address
    const char *next;
    bool keepsSecrets;
};

void PrintTo(const RedirectCase &c, std::ostream *out)
{
    *out << c.previous << " -> " << c.next;
}

class ScrubbedRedirect : public testing::TestWithParam<RedirectCase> {};

TEST_P(ScrubbedRedirect, KeepsCookiesOnlyOnTheSameHostAndNeverOnADowngrade)
{
    HttpRequest request(*WebUrl::parse(QString::fromUtf8(GetParam().next)));
    request.setHeader(QStringLiteral("Cookie"), QStringLiteral("a=1"));
    request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer x"));
    request.setHeader(QStringLiteral("Referer"), QStringLiteral("https://example.com/"));
    const std::optional<WebUrl> previous =
        *GetParam().previous ? WebUrl::parse(QString::fromUtf8(GetParam().previous)) : std::nullopt;
    const HttpRequest scrubbed = scrubbedRedirect(request, previous);
    EXPECT_EQ(scrubbed.header(QStringLiteral("cookie")).has_value(), GetParam().keepsSecrets);
    EXPECT_EQ(scrubbed.header(QStringLiteral("authorization")).has_value(), GetParam().keepsSecrets);
    EXPECT_TRUE(scrubbed.header(QStringLiteral("Referer")).has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, ScrubbedRedirect,
                         testing::Values(RedirectCase{"https://example.com/a", "https://EXAMPLE.com/b", true},
                                         RedirectCase{"https://example.com/a", "http://example.com:443/b", false},
                                         RedirectCase{"https://example.com/a", "HTTP://example.com/b", false},
                                         RedirectCase{"http://example.com/a", "https://example.com/b", true},
                                         RedirectCase{"https://example.com/a", "https://example.com:443/b", true},
                                         RedirectCase{"https://example.com/a", "https://other.com/b", false},
                                         RedirectCase{"https://example.com/a", "https://cdn.example.com/b", false},
                                         RedirectCase{"", "https://example.com/b", false}));

} // namespace
