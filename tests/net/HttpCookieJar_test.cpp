#include "net/HttpCookieJar.h"

#include "net/PublicSuffixList.h"
#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

WebUrl url(const char *text)
{
    return *WebUrl::parse(QLatin1String(text));
}

// The "Cookie" header the jar gives for `to` once the response from `from` set `setCookie`.
std::optional<QString> headerAfter(HttpCookieJar &jar, const char *from, const char *setCookie, const char *to)
{
    jar.takeFromResponse(url(from), {QLatin1String(setCookie)});
    return jar.cookieHeader(url(to));
}

// The header a case expects: none for a null `text`.
std::optional<QString> header(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromLatin1(text);
}

struct SetCookieCase {
    const char *name;
    const char *from;      // the response that sets the cookie
    const char *setCookie; // its Set-Cookie field
    const char *to;        // the address the header is asked for
    const char *header;    // nullptr: none
};
void PrintTo(const SetCookieCase &c, std::ostream *out)
{
    *out << c.name;
}

class SetCookieRules : public testing::TestWithParam<SetCookieCase> {};

TEST_P(SetCookieRules, KeepOnlyWhatTheHostMaySetAndSendOnlyOverHttps)
{
    HttpCookieJar jar;
    EXPECT_EQ(headerAfter(jar, GetParam().from, GetParam().setCookie, GetParam().to), header(GetParam().header));
}

INSTANTIATE_TEST_SUITE_P(
    Cookies, SetCookieRules,
    testing::Values(
        SetCookieCase{"host only", "https://www.example.com/a", "a=1", "https://www.example.com/b", "a=1"},
        SetCookieCase{"host only stays off subdomains", "https://example.com/", "a=1", "https://www.example.com/",
                      nullptr},
        SetCookieCase{"a parent domain reaches its subdomains", "https://www.example.com/", "a=1; Domain=example.com",
                      "https://cdn.example.com/", "a=1"},
        SetCookieCase{"a domain stays off a host that only ends like it", "https://example.com/",
                      "a=1; Domain=example.com", "https://notexample.com/", nullptr},
        SetCookieCase{"a host stays off a host that only ends like it", "https://example.com/", "a=1",
                      "https://notexample.com/", nullptr},
        SetCookieCase{"another domain is dropped", "https://www.example.com/", "a=1; Domain=example.net",
                      "https://example.net/", nullptr},
        SetCookieCase{"a subdomain of the host is dropped", "https://example.com/", "a=1; Domain=www.example.com",
                      "https://www.example.com/", nullptr},
        SetCookieCase{"a public suffix is dropped", "https://shop.example.co.uk/", "a=1; Domain=co.uk",
                      "https://other.co.uk/", nullptr},
        SetCookieCase{"a top-level suffix is dropped", "https://www.example.com/", "a=1; Domain=com",
                      "https://www.example.com/", nullptr},
        SetCookieCase{"a name owners' suffix is dropped", "https://user.github.io/", "a=1; Domain=github.io",
                      "https://user.github.io/", nullptr},
        SetCookieCase{"a host that is a suffix keeps a cookie for its name", "https://github.io/",
                      "a=1; Domain=github.io", "https://github.io/", "a=1"},
        SetCookieCase{"but not for the hosts under it", "https://github.io/", "a=1; Domain=github.io",
                      "https://user.github.io/", nullptr},
        SetCookieCase{"a domain of the host's own name reaches the hosts under it", "https://example.com/",
                      "a=1; Domain=example.com", "https://www.example.com/", "a=1"},
        SetCookieCase{"a secure cookie from plain http is dropped", "http://www.example.com/", "a=1; Secure",
                      "https://www.example.com/", nullptr},
        SetCookieCase{"nothing over plain http", "https://www.example.com/", "a=1", "http://www.example.com/", nullptr},
        SetCookieCase{"path", "https://www.example.com/", "a=1; Path=/docs", "https://www.example.com/docsx", nullptr},
        SetCookieCase{"no path: the page's folder", "https://www.example.com/docs/page", "a=1",
                      "https://www.example.com/docs/other", "a=1"},
        SetCookieCase{"no path: not beside the page's folder", "https://www.example.com/docs/page", "a=1",
                      "https://www.example.com/other", nullptr},
        SetCookieCase{"a relative path: the page's folder", "https://www.example.com/docs/page", "a=1; Path=x",
                      "https://www.example.com/docs", "a=1"},
        SetCookieCase{"expired on arrival", "https://www.example.com/", "a=1; Max-Age=0", "https://www.example.com/",
                      nullptr}));

TEST(HttpCookieJarTest, ALaterCookieReplacesOrRemovesTheOneItNames)
{
    HttpCookieJar jar;
    const WebUrl page = url("https://www.example.com/");
    jar.takeFromResponse(page, {QStringLiteral("a=1"), QStringLiteral("b=2")});
    jar.takeFromResponse(page, {QStringLiteral("a=3")});
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("b=2; a=3"));
    jar.takeFromResponse(page, {QStringLiteral("b=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT")});
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("a=3"));
}

TEST(HttpCookieJarTest, MaxAgeCountsFromTheJarsClockAndOutranksExpires)
{
    qint64 now = 1'800'000'000;
    HttpCookieJar jar([&now] { return now; });
    const WebUrl page = url("https://www.example.com/");
    jar.takeFromResponse(page, {QStringLiteral("a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60")});
    now += 59;
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("a=1"));
    now += 1;
    EXPECT_EQ(jar.cookieHeader(page), std::nullopt);
}

struct UnlistedCase {
    const char *name;
    const char *setCookie; // set by https://www.example.com/
    const char *to;
    const char *header; // nullptr: none
};
void PrintTo(const UnlistedCase &c, std::ostream *out)
{
    *out << c.name;
}

class WithoutSuffixList : public testing::TestWithParam<UnlistedCase> {};

TEST_P(WithoutSuffixList, CookiesStayWithTheHostThatSetThem)
{
    const PublicSuffixList missing("libpsl-missing.so.0");
    HttpCookieJar jar(&QDateTime::currentSecsSinceEpoch, missing);
    EXPECT_EQ(headerAfter(jar, "https://www.example.com/", GetParam().setCookie, GetParam().to),
              header(GetParam().header));
}

INSTANTIATE_TEST_SUITE_P(Cookies, WithoutSuffixList,
                         testing::Values(UnlistedCase{"host only", "a=1", "https://www.example.com/", "a=1"},
                                         UnlistedCase{"the host's own name", "a=1; Domain=www.example.com",
                                                      "https://www.example.com/", "a=1"},
                                         UnlistedCase{"the host's own name, not under it",
                                                      "a=1; Domain=www.example.com", "https://cdn.www.example.com/",
                                                      nullptr},
                                         UnlistedCase{"a parent domain is refused", "a=1; Domain=example.com",
                                                      "https://www.example.com/", nullptr}));

TEST(HttpCookieJarTest, AFloodOfCookiesKeepsOnlyTheNewest)
{
    HttpCookieJar jar;
    const WebUrl page = url("https://www.example.com/");
    QList<QString> fields;
    for (int i = 0; i <= HttpCookieJar::kMaxCookies; ++i)
        fields << QStringLiteral("c%1=%1").arg(i);
    jar.takeFromResponse(page, fields);
    ASSERT_EQ(jar.cookies().size(), HttpCookieJar::kMaxCookies);
    EXPECT_EQ(jar.cookies().first().name, QStringLiteral("c1"));
    EXPECT_EQ(jar.cookies().last().name, QStringLiteral("c%1").arg(HttpCookieJar::kMaxCookies));
}

TEST(HttpCookieJarTest, ACookieOfTheSameNameOnAnotherPathIsAnotherCookie)
{
    HttpCookieJar jar;
    jar.takeFromResponse(url("https://www.example.com/a/"), {QStringLiteral("id=1; Path=/a")});
    jar.takeFromResponse(url("https://www.example.com/b/"), {QStringLiteral("id=2; Path=/b")});
    EXPECT_EQ(jar.cookieHeader(url("https://www.example.com/a/page")), QStringLiteral("id=1"));
    EXPECT_EQ(jar.cookieHeader(url("https://www.example.com/b/page")), QStringLiteral("id=2"));
}

TEST(HttpCookieJarTest, AKeptCookieStopsBeingSentWhenItExpires)
{
    const qint64 expiry = QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    qint64 now = expiry - 3600;
    HttpCookieJar jar([&now] { return now; });
    const WebUrl page = url("https://www.example.com/");
    jar.takeFromResponse(page, {QStringLiteral("a=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT"), QStringLiteral("b=2")});
    now = expiry - 1;
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("a=1; b=2"));
    now = expiry;
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("b=2")) << "the session cookie stays";
}

} // namespace
} // namespace stashwick
