#include "net/SetCookie.h"

#include "tests/support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <limits>

namespace stashwick {
namespace {

constexpr qint64 kLatest = std::numeric_limits<qint64>::max();
constexpr qint64 kEarliest = std::numeric_limits<qint64>::min();

// The parsed cookie as one line, "name=value | domain=... | path=... | secure | expires=... |
// max-age=...", each attribute only when set; "none" when the field sets no cookie.
QString described(const std::optional<SetCookie> &cookie)
{
    if (!cookie)
        return QStringLiteral("none");
    QStringList parts{cookie->name + u'=' + cookie->value};
    if (cookie->domain)
        parts << QStringLiteral("domain=") + *cookie->domain;
    if (cookie->path)
        parts << QStringLiteral("path=") + *cookie->path;
    if (cookie->secure)
        parts << QStringLiteral("secure");
    if (cookie->expires)
        parts << QStringLiteral("expires=") + QString::number(*cookie->expires);
    if (cookie->maxAge)
        parts << QStringLiteral("max-age=") + QString::number(*cookie->maxAge);
    return parts.join(QStringLiteral(" | "));
}

struct ParseCase {
    const char *field;
    const char *cookie;
};
// The field in quotes, its control characters as "\xNN".
void PrintTo(const ParseCase &c, std::ostream *out)
{
    *out << '"';
    for (const char *at = c.field; *at; ++at) {
        if (static_cast<unsigned char>(*at) < 0x20 || *at == 0x7f)
            *out << "\\x" << std::hex << int(*at) << std::dec;
        else
            *out << *at;
    }
    *out << '"';
}

class SetCookieFields : public testing::TestWithParam<ParseCase> {};

TEST_P(SetCookieFields, ReadAsBrowsersReadThem)
{
    EXPECT_EQ(described(SetCookie::parse(QString::fromLatin1(GetParam().field))), QLatin1String(GetParam().cookie));
}

INSTANTIATE_TEST_SUITE_P(NameAndValue, SetCookieFields,
                         testing::Values(ParseCase{"a=1", "a=1"}, ParseCase{" \ta = 1 \t", "a=1"},
                                         ParseCase{"a=", "a="}, ParseCase{"a=b=c", "a=b=c"},
                                         ParseCase{"a=\"x y\"", "a=\"x y\""}, ParseCase{"a=x\ty", "a=x\ty"},
                                         ParseCase{"=1", "none"}, ParseCase{" =1", "none"}, ParseCase{"a", "none"},
                                         ParseCase{"a; b=2", "none"}, ParseCase{"", "none"},
                                         ParseCase{"a=1\rX-Other: 2", "none"}, ParseCase{"a=1\nb=2", "none"},
                                         ParseCase{"a\x7f=1", "none"}));

INSTANTIATE_TEST_SUITE_P(
    Attributes, SetCookieFields,
    testing::Values(ParseCase{"a=1; Domain=.Example.COM", "a=1 | domain=example.com"},
                    ParseCase{"a=1; domain=example.com", "a=1 | domain=example.com"}, ParseCase{"a=1; Domain=", "a=1"},
                    ParseCase{"a=1; Domain=a.com; Domain=", "a=1 | domain=a.com"},
                    ParseCase{"a=1; Domain=a.com; Domain=b.com", "a=1 | domain=b.com"},
                    ParseCase{"a=1; Domain=.", "a=1 | domain="},
                    ParseCase{"a=1; Domain=.B\xC3\x9C\x43HER.example", "a=1 | domain=xn--bcher-kva.example"},
                    ParseCase{"a=1; Domain=b\xFC"
                              "cher.example",
                              "a=1 | domain=b\xFC"
                              "cher.example"},
                    ParseCase{"a=1; Path=/docs", "a=1 | path=/docs"}, ParseCase{"a=1; Path=docs", "a=1"},
                    ParseCase{"a=1; Path=/docs; Path=", "a=1"}, ParseCase{"a=1; Secure", "a=1 | secure"},
                    ParseCase{"a=1; secure=no", "a=1 | secure"},
                    ParseCase{"a=1; HttpOnly; SameSite=Lax; Priority=High; Partitioned", "a=1"},
                    ParseCase{"a=1;;; ; Path = /p ;", "a=1 | path=/p"},
                    ParseCase{"a=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT", "a=1 | expires=784111777"},
                    ParseCase{"a=1; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Expires=never", "a=1 | expires=784111777"},
                    ParseCase{"a=1; Max-Age=60", "a=1 | max-age=60"}, ParseCase{"a=1; max-age=-5", "a=1 | max-age=-5"},
                    ParseCase{"a=1; Max-Age=0", "a=1 | max-age=0"}, ParseCase{"a=1; Max-Age=+5", "a=1"},
                    ParseCase{"a=1; Max-Age=5s", "a=1"}, ParseCase{"a=1; Max-Age=-", "a=1"},
                    ParseCase{"a=1; Max-Age=", "a=1"}, ParseCase{"a=1; Max-Age=60; Max-Age=x", "a=1 | max-age=60"},
                    ParseCase{"a=1; Max-Age=99999999999999999999999999", "a=1 | max-age=9223372036854775807"}));

struct ExpiryCase {
    const char *field;
    std::optional<qint64> expiry; // at kNow
};
void PrintTo(const ExpiryCase &c, std::ostream *out)
{
    *out << '"' << c.field << '"';
}

constexpr qint64 kNow = 1'800'000'000;

class CookieExpiry : public testing::TestWithParam<ExpiryCase> {};

TEST_P(CookieExpiry, MaxAgeCountsFromNowAndWinsOverExpires)
{
    EXPECT_EQ(SetCookie::parse(QString::fromLatin1(GetParam().field))->expiry(kNow), GetParam().expiry);
}

INSTANTIATE_TEST_SUITE_P(
    Cookies, CookieExpiry,
    testing::Values(ExpiryCase{"a=1", std::nullopt},
                    ExpiryCase{"a=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT", 1924992000},
                    ExpiryCase{"a=1; Max-Age=60; Expires=Wed, 01 Jan 2031 00:00:00 GMT", kNow + 60},
                    ExpiryCase{"a=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT; Max-Age=60", kNow + 60},
                    ExpiryCase{"a=1; Expires=Wed, 01 Jan 2031 00:00:00 GMT; Max-Age=0", kEarliest},
                    ExpiryCase{"a=1; Max-Age=-1", kEarliest}, ExpiryCase{"a=1; Max-Age=9223372036854775000", kLatest}));

TEST(SetCookieTest, FieldsOfMegabytesAreReadToTheirEnd)
{
    const QString attributes =
        QStringLiteral("; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Domain==x=;=;").repeated(60'000);
    EXPECT_EQ(described(SetCookie::parse(QStringLiteral("a=1") + attributes + QStringLiteral("; Path=/end"))),
              QStringLiteral("a=1 | domain==x= | path=/end | expires=784111777"));
    const QString dates = QStringLiteral("Mon, Jan 1 ").repeated(300'000);
    EXPECT_EQ(
        described(SetCookie::parse(QStringLiteral("a=1; Expires=") + dates + QStringLiteral("12:00:00 2001; Secure"))),
        QStringLiteral("a=1 | secure | expires=978350400"));
    EXPECT_EQ(described(SetCookie::parse(QStringLiteral("a=1; Max-Age=") + QString(3'000'000, u'9'))),
              QStringLiteral("a=1 | max-age=9223372036854775807"));
    EXPECT_EQ(described(SetCookie::parse(QStringLiteral("a=") + QString(3'000'000, u'='))), QStringLiteral("none"))
        << "longer than a cookie may be";
    EXPECT_EQ(described(SetCookie::parse(QStringLiteral("a=1") + QString(3'000'000, u';') + QStringLiteral("Secure"))),
              QStringLiteral("a=1 | secure"));
}

} // namespace
} // namespace stashwick
