/*
 * Drives an HttpCookieJar from outside: Set-Cookie fields go in through takeFromResponse under the
 * address that sent them, and cookieHeader for some address then shows what was kept and may be
 * sent there. Three tables cover single cookies, a jar without a usable suffix list, and several
 * responses in turn; single tests cover replacement, expiry and the bounds on header and jar. Each
 * test makes its own jar, so no cookie passes from one case to the next. Where the exact second
 * matters, the jar gets a clock that reads a local variable, and time moves by assignment.
 */
#include "net/HttpCookieJar.h"

#include "net/PublicSuffixList.h"
#include "net/SetCookie.h"
#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace stashwick {
namespace {

WebUrl url(const char *text)
{
    // The result is dereferenced unchecked, so `text` has to be an address that WebUrl accepts.
    return *WebUrl::parse(QLatin1String(text));
}

// The "Cookie" header the jar gives for `to` once the response from `from` set `setCookie`.
std::optional<QString> headerAfter(HttpCookieJar &jar, const char *from, const char *setCookie, const char *to)
{
    // Changes the caller's jar, so cookies from earlier calls on the same jar would count in the
    // answer too. The field is passed as a list of one.
    jar.takeFromResponse(url(from), {QLatin1String(setCookie)});
    return jar.cookieHeader(url(to));
}

// The header a case expects: none for a null `text`.
std::optional<QString> header(const char *text)
{
    // Null has to become nullopt here: fromLatin1 would turn it into an empty string inside a
    // filled optional, which does not compare equal to "no header".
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
// Prints the case's name in GoogleTest's messages; without it the struct would be shown as bytes,
// mostly pointer values.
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
    // The order is part of the check: if a=3 were stored as a new cookie, the header would read
    // "b=2; a=3".
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("a=3; b=2")) << "a replaced cookie keeps its creation time";
    // A date in the past deletes the stored cookie of that name; the new value "gone" is never
    // kept.
    jar.takeFromResponse(page, {QStringLiteral("b=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT")});
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("a=3"));
}

TEST(HttpCookieJarTest, MaxAgeCountsFromTheJarsClockAndOutranksExpires)
{
    qint64 now = 1'800'000'000;
    // The lambda holds a reference to `now`, which is therefore declared before the jar and
    // outlives it.
    HttpCookieJar jar([&now] { return now; });
    const WebUrl page = url("https://www.example.com/");
    // Expires alone would drop the cookie on arrival. Max-Age wins and sets the end at
    // 1,800,000,060, 60 seconds after the jar's present time.
    jar.takeFromResponse(page, {QStringLiteral("a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60")});
    now += 59;
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("a=1"));
    // Now the clock stands exactly at the end, 60 seconds after arrival. The cookie is already
    // gone, so its last second was the 59th.
    now += 1;
    EXPECT_EQ(jar.cookieHeader(page), std::nullopt);
}

// There is no field for the sender, since the test sets every cookie from the same host; only the
// field and the address asked vary.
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
    // Stands for a system where the suffix library cannot be loaded. It is declared before the jar
    // so that it outlives it, should the jar keep a reference.
    const PublicSuffixList missing("libpsl-missing.so.0");
    // The clock is spelled out only because the suffix list comes after it in the constructor's
    // arguments; these cases do not depend on the time.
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
                                         UnlistedCase{"a parent domain: the host keeps it", "a=1; Domain=example.com",
                                                      "https://www.example.com/", "a=1"},
                                         UnlistedCase{"a parent domain: its other hosts do not",
                                                      "a=1; Domain=example.com", "https://cdn.example.com/", nullptr},
                                         UnlistedCase{"another domain is still dropped", "a=1; Domain=example.net",
                                                      "https://www.example.com/", nullptr}));

// Responses in turn, then the header for one address: the rules RFC 6265bis gives a browser for
// bytes, secure cookies met over plain http, name prefixes, sizes and Unicode domains. Fields
// are written as the bytes a server sends, each byte one character.
struct BrowserRuleCase {
    const char *name;
    // The pairs hold bare pointers. Literals live as long as the program, and the strings passed
    // through c_str() are constants of this namespace; a temporary string here would leave the
    // pointer dangling.
    std::vector<std::pair<const char *, const char *>> responses; // address, Set-Cookie field
    const char *to;
    const char *header; // nullptr: none
};
void PrintTo(const BrowserRuleCase &c, std::ostream *out)
{
    *out << c.name;
}

class BrowserRules : public testing::TestWithParam<BrowserRuleCase> {};

TEST_P(BrowserRules, AsRfc6265bisHasThem)
{
    HttpCookieJar jar;
    // One call for each response, in the listed order, because the order decides which cookie is
    // the older and which replaces which. Latin-1 maps every byte to one character, so "\xC3\xA9"
    // arrives as two characters and has to come back as the same two.
    for (const auto &[from, field] : GetParam().responses)
        jar.takeFromResponse(url(from), {QString::fromLatin1(field)});
    EXPECT_EQ(jar.cookieHeader(url(GetParam().to)), header(GetParam().header));
}

const char *const kSite = "https://www.example.com/";
// The same host as kSite, reached without TLS. It appears only as a sender: a header asked for a
// plain address is empty-handed whatever the jar holds, so such a case would prove nothing about
// what was stored.
const char *const kPlainSite = "http://www.example.com/";

std::string nameAndValueOf(qsizetype bytes)
{
    // The name "n" takes one byte and the value the rest; the "=" is not counted. For 4096 that is
    // 4095 times "v", a string of 4097 characters. `bytes` has to be at least 1, or the cast wraps
    // to a huge length.
    return "n=" + std::string(std::size_t(bytes - 1), 'v');
}
const std::string kLargestCookie = nameAndValueOf(SetCookie::kMaxNameAndValueBytes);
// One byte over the limit, so that together with kLargestCookie it pins the exact point where a
// cookie is refused.
const std::string kTooLargeCookie = nameAndValueOf(SetCookie::kMaxNameAndValueBytes + 1);

// Attributes whose values are as long as may be, and one byte longer.
std::string attribute(const char *cookie, const char *name, const std::string &value)
{
    return std::string(cookie) + "; " + name + "=" + value;
}
// These constants are built from one another at start-up in the order they are defined, so each
// has to stand below the ones it uses.
const std::string kDomainSuffix = ".example.com";
const std::string kLongestDomain =
    std::string(std::size_t(SetCookie::kMaxAttributeValueBytes) - kDomainSuffix.size(), 'x') + kDomainSuffix;
// The slash counts towards the limit, hence one "p" fewer. No address in the cases lies under this
// path, so a cookie that honours it is not sent.
const std::string kLongestPath = '/' + std::string(std::size_t(SetCookie::kMaxAttributeValueBytes - 1), 'p');
const std::string kDomainOfLongestLength = attribute("a=1", "Domain", kLongestDomain);
// The extra byte goes in front so that the ending stays .example.com. Only the length differs from
// the longest Domain, and so only the length can explain a different outcome.
const std::string kDomainTooLong = attribute("a=1", "Domain", 'x' + kLongestDomain);
const std::string kPathOfLongestLength = attribute("a=1", "Path", kLongestPath);
const std::string kPathTooLong = attribute("a=1", "Path", kLongestPath + 'p');

// Some rows hide a detail. "__Host- without a path" fails although the default path would be "/",
// so the attribute itself has to be there. A value without a name is refused when it begins like a
// prefix, since it is sent bare and would read as such a cookie. In the Unicode rows "\x43" is a
// plain C, and the literal with "\xFC" is split, because a hex escape swallows every hex digit
// that follows it, "c" included.
INSTANTIATE_TEST_SUITE_P(
    Cookies, BrowserRules,
    testing::Values(
        BrowserRuleCase{"bytes come back as sent", {{kSite, "c=caf\xC3\xA9 \xFF"}}, kSite, "c=caf\xC3\xA9 \xFF"},
        BrowserRuleCase{"plain http does not overwrite a secure cookie",
                        {{kSite, "sid=good; Secure"}, {kPlainSite, "sid=evil"}},
                        kSite,
                        "sid=good"},
        BrowserRuleCase{"plain http does not delete a secure cookie",
                        {{kSite, "sid=good; Secure"}, {kPlainSite, "sid=; Max-Age=0"}},
                        kSite,
                        "sid=good"},
        BrowserRuleCase{"plain http does not shadow a secure cookie from a domain",
                        {{kSite, "sid=good; Secure"}, {kPlainSite, "sid=evil; Domain=example.com"}},
                        kSite,
                        "sid=good"},
        BrowserRuleCase{"nor from a deeper path",
                        {{kSite, "sid=good; Secure"}, {kPlainSite, "sid=evil; Path=/app"}},
                        "https://www.example.com/app/x",
                        "sid=good"},
        BrowserRuleCase{"nor from the host under a secure domain cookie",
                        {{kSite, "sid=good; Secure; Domain=example.com"}, {"http://shop.example.com/", "sid=evil"}},
                        "https://shop.example.com/",
                        "sid=good"},
        BrowserRuleCase{"plain http still sets cookies of other names",
                        {{kSite, "sid=good; Secure"}, {kPlainSite, "theme=dark"}},
                        kSite,
                        "sid=good; theme=dark"},
        BrowserRuleCase{"https replaces a secure cookie",
                        {{kSite, "sid=old; Secure"}, {kSite, "sid=new; Secure"}},
                        kSite,
                        "sid=new"},
        BrowserRuleCase{"__Host- on the host, secure, for the whole site",
                        {{kSite, "__Host-id=1; Secure; Path=/"}},
                        kSite,
                        "__Host-id=1"},
        BrowserRuleCase{
            "__Host- with a domain", {{kSite, "__Host-id=1; Secure; Path=/; Domain=example.com"}}, kSite, nullptr},
        BrowserRuleCase{"__Host- without a path", {{kSite, "__Host-id=1; Secure"}}, kSite, nullptr},
        BrowserRuleCase{"__Host- for a folder",
                        {{kSite, "__Host-id=1; Secure; Path=/app"}},
                        "https://www.example.com/app/",
                        nullptr},
        BrowserRuleCase{"__Host- without Secure", {{kSite, "__Host-id=1; Path=/"}}, kSite, nullptr},
        BrowserRuleCase{"__Secure- with Secure", {{kSite, "__Secure-id=1; Secure"}}, kSite, "__Secure-id=1"},
        BrowserRuleCase{"__Secure- without Secure", {{kSite, "__Secure-id=1"}}, kSite, nullptr},
        BrowserRuleCase{"a prefix in any letter case", {{kSite, "__SECURE-id=1"}}, kSite, nullptr},
        BrowserRuleCase{
            "4096 bytes of name and value", {{kSite, kLargestCookie.c_str()}}, kSite, kLargestCookie.c_str()},
        BrowserRuleCase{"one byte more is ignored", {{kSite, kTooLargeCookie.c_str()}}, kSite, nullptr},
        BrowserRuleCase{"a Unicode domain matches its punycode host",
                        {{"https://www.xn--bcher-kva.example/", "a=1; Domain=B\xC3\x9C\x43HER.example"}},
                        "https://shop.xn--bcher-kva.example/",
                        "a=1"},
        BrowserRuleCase{"a punycode domain too",
                        {{"https://www.xn--bcher-kva.example/", "a=1; Domain=xn--bcher-kva.example"}},
                        "https://shop.xn--bcher-kva.example/",
                        "a=1"},
        BrowserRuleCase{"a domain that is not UTF-8 matches nothing",
                        {{"https://www.xn--bcher-kva.example/", "a=1; Domain=b\xFC"
                                                                "cher.example"}},
                        "https://www.xn--bcher-kva.example/",
                        nullptr},
        BrowserRuleCase{"a Domain of 1024 bytes counts: the host is not in it",
                        {{kSite, kDomainOfLongestLength.c_str()}},
                        kSite,
                        nullptr},
        BrowserRuleCase{"a longer Domain is ignored: the cookie stays with the host",
                        {{kSite, kDomainTooLong.c_str()}},
                        kSite,
                        "a=1"},
        BrowserRuleCase{
            "and not with the hosts beside it", {{kSite, kDomainTooLong.c_str()}}, "https://cdn.example.com/", nullptr},
        BrowserRuleCase{"a Path of 1024 bytes counts",
                        {{"https://www.example.com/docs/page", kPathOfLongestLength.c_str()}},
                        "https://www.example.com/docs/other",
                        nullptr},
        BrowserRuleCase{"a longer Path is ignored: the page's folder",
                        {{"https://www.example.com/docs/page", kPathTooLong.c_str()}},
                        "https://www.example.com/docs/other",
                        "a=1"},
        BrowserRuleCase{"longer paths are sent first",
                        {{kSite, "a=1; Path=/"}, {kSite, "b=2; Path=/app/x"}, {kSite, "c=3; Path=/app"}},
                        "https://www.example.com/app/x",
                        "b=2; c=3; a=1"},
        BrowserRuleCase{"of equal paths the earlier made first, a replaced one keeping its time",
                        {{kSite, "a=1"}, {kSite, "b=2"}, {kSite, "a=3"}, {kSite, "c=4"}},
                        kSite,
                        "a=3; b=2; c=4"},
        BrowserRuleCase{"a cookie without a name is sent as its value", {{kSite, "=v"}}, kSite, "v"},
        BrowserRuleCase{"so is one without \"=\"", {{kSite, "v; Secure"}}, kSite, "v"},
        BrowserRuleCase{"the one cookie without a name is replaced", {{kSite, "=v"}, {kSite, "w"}}, kSite, "w"},
        BrowserRuleCase{"beside cookies with names", {{kSite, "a=1"}, {kSite, "v"}, {kSite, "a="}}, kSite, "a=; v"},
        BrowserRuleCase{"no name and no value sets nothing", {{kSite, "="}, {kSite, " ; Secure"}}, kSite, nullptr},
        BrowserRuleCase{
            "no name and a value that reads as __Host-", {{kSite, "__Host-id; Secure; Path=/"}}, kSite, nullptr},
        BrowserRuleCase{
            "no name and a value that reads as __Secure-", {{kSite, "=__secure-id; Secure"}}, kSite, nullptr}));

TEST(HttpCookieJarTest, TheCookieHeaderStaysWithinItsBound)
{
    HttpCookieJar jar;
    const WebUrl page = url(kSite);
    QList<QString> fields;
    // Each pair is 4005 characters, "c000=" and 4000 times "v", and the hundred together go far
    // past the bound. The jar has to hold all of them, so kMaxCookies may not fall below 100, or
    // c000 would be pushed out as the oldest.
    for (int i = 0; i < 100; ++i)
        fields << QStringLiteral("c%1=").arg(i, 3, 10, QLatin1Char('0')) + QString(4000, u'v');
    jar.takeFromResponse(page, fields);
    const std::optional<QString> header = jar.cookieHeader(page);
    // Stops the test here if there is no header, since the lines below dereference it.
    ASSERT_TRUE(header);
    EXPECT_LE(header->size(), HttpCookieJar::kMaxHeaderBytes);
    EXPECT_TRUE(header->startsWith(QStringLiteral("c000=")));
    // A cookie with its "; " takes 4007 characters, and n cookies have n - 1 semicolons. The last
    // one needs no separator, so the formula holds unless the bound is one or two short of a
    // multiple of 4007.
    EXPECT_EQ(header->count(u';'), HttpCookieJar::kMaxHeaderBytes / 4007 - 1) << "as many cookies as fit";
}

// Refreshing a cookie keeps its creation time, and with it its place in the header: the cookie
// left out at the bound is still the one made last.
TEST(HttpCookieJarTest, ACookieRefreshedIsNotTheOneLeftOutAtTheBound)
{
    HttpCookieJar jar;
    const WebUrl page = url(kSite);
    QList<QString> fields;
    // Each pair is 4003 characters: four with separators make 16,018, five make 20,023. The test
    // needs a bound that lies between the two.
    for (int i = 0; i < 5; ++i)
        fields << QStringLiteral("c%1=").arg(i) + QString(4000, u'v');
    jar.takeFromResponse(page, fields);
    // The new value is as long as the old, so the same number of cookies fits and only the order
    // could change what is left out.
    jar.takeFromResponse(page, {QStringLiteral("c0=") + QString(4000, u'w')});
    const std::optional<QString> header = jar.cookieHeader(page);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->count(u';'), 3) << "four cookies fit";
    EXPECT_TRUE(header->startsWith(QStringLiteral("c0=w")));
    // If the refresh had renewed the creation time, c0 would stand last and be left out, and c4
    // would be sent.
    EXPECT_FALSE(header->contains(QStringLiteral("c4="))) << "the newest is left out";
}

TEST(HttpCookieJarTest, AFloodOfCookiesKeepsOnlyTheNewest)
{
    HttpCookieJar jar;
    const WebUrl page = url("https://www.example.com/");
    QList<QString> fields;
    // The `<=` is meant: it makes one cookie more than the jar holds, c0 to the one numbered
    // kMaxCookies.
    for (int i = 0; i <= HttpCookieJar::kMaxCookies; ++i)
        fields << QStringLiteral("c%1=%1").arg(i);
    jar.takeFromResponse(page, fields);
    ASSERT_EQ(jar.cookies().size(), HttpCookieJar::kMaxCookies);
    // The list runs from oldest to newest, so c0 was the one given up, and the cookie that arrived
    // last is at the end.
    EXPECT_EQ(jar.cookies().first().name, QStringLiteral("c1"));
    EXPECT_EQ(jar.cookies().last().name, QStringLiteral("c%1").arg(HttpCookieJar::kMaxCookies));
}

TEST(HttpCookieJarTest, ACookieOfTheSameNameOnAnotherPathIsAnotherCookie)
{
    HttpCookieJar jar;
    jar.takeFromResponse(url("https://www.example.com/a/"), {QStringLiteral("id=1; Path=/a")});
    jar.takeFromResponse(url("https://www.example.com/b/"), {QStringLiteral("id=2; Path=/b")});
    // Path is part of what identifies a cookie. If name and host alone did, id=2 would have
    // replaced id=1 and this header would be missing.
    EXPECT_EQ(jar.cookieHeader(url("https://www.example.com/a/page")), QStringLiteral("id=1"));
    EXPECT_EQ(jar.cookieHeader(url("https://www.example.com/b/page")), QStringLiteral("id=2"));
}

TEST(HttpCookieJarTest, AKeptCookieStopsBeingSentWhenItExpires)
{
    // The same instant as the Expires text below. It has to be built in UTC, or the local time
    // zone would shift it away from the GMT date.
    const qint64 expiry = QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    qint64 now = expiry - 3600;
    HttpCookieJar jar([&now] { return now; });
    const WebUrl page = url("https://www.example.com/");
    jar.takeFromResponse(page, {QStringLiteral("a=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT"), QStringLiteral("b=2")});
    now = expiry - 1;
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("a=1; b=2"));
    // At the very second of Expires the cookie is no longer sent, the same edge as for Max-Age.
    // The other cookie names no end and so is untouched by the clock.
    now = expiry;
    EXPECT_EQ(jar.cookieHeader(page), QStringLiteral("b=2")) << "the session cookie stays";
}

} // namespace
} // namespace stashwick
