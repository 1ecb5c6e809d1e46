#include "net/SetCookie.h"

#include "tests/support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>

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
// A field of a thousand bytes is named by its first and last bytes and its length.
void PrintTo(const ParseCase &c, std::ostream *out)
{
    constexpr std::size_t kShown = 24;
    const std::string_view field(c.field);
    const bool cut = field.size() > 3 * kShown;
    *out << '"';
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (cut && at == kShown) {
            *out << "..." << field.size() << " bytes...";
            at = field.size() - kShown;
        }
        if (static_cast<unsigned char>(field[at]) < 0x20 || field[at] == 0x7f)
            *out << "\\x" << std::hex << int(field[at]) << std::dec;
        else
            *out << field[at];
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
                                         ParseCase{"=1", "=1"}, ParseCase{" =1", "=1"}, ParseCase{"a", "=a"},
                                         ParseCase{" a b ", "=a b"}, ParseCase{"a; b=2", "=a"}, ParseCase{"", "none"},
                                         ParseCase{"=", "none"}, ParseCase{" = ; Secure", "none"},
                                         ParseCase{"\x01", "none"}, ParseCase{"a=1\rX-Other: 2", "none"},
                                         ParseCase{"a=1\nb=2", "none"}, ParseCase{"a\x7f=1", "none"}));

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

// Attribute values as long as may be are read; one byte longer, the attribute is passed over,
// and an earlier one of its name still counts.
const std::string kLongestPath = '/' + std::string(std::size_t(SetCookie::kMaxAttributeValueBytes - 1), 'p');
const std::string kLongestDomain = std::string(std::size_t(SetCookie::kMaxAttributeValueBytes), 'd');
const std::string kLongestMaxAge = std::string(std::size_t(SetCookie::kMaxAttributeValueBytes), '9');
const std::string kPathOfLongestLength = "a=1; Path=" + kLongestPath;
const std::string kReadPath = "a=1 | path=" + kLongestPath;
const std::string kPathTooLong = "a=1; Path=/docs; Path=" + kLongestPath + 'p';
const std::string kDomainOfLongestLength = "a=1; Domain=" + kLongestDomain;
const std::string kReadDomain = "a=1 | domain=" + kLongestDomain;
const std::string kDomainTooLong = "a=1; Domain=" + kLongestDomain + "d; Secure";
const std::string kDomainTooLongAfterOne = "a=1; Domain=example.com; Domain=." + kLongestDomain;
const std::string kMaxAgeOfLongestLength = "a=1; Max-Age=" + kLongestMaxAge;
const std::string kMaxAgeTooLong = "a=1; Max-Age=60; Max-Age=-" + kLongestMaxAge;

INSTANTIATE_TEST_SUITE_P(LongAttributes, SetCookieFields,
                         testing::Values(ParseCase{kPathOfLongestLength.c_str(), kReadPath.c_str()},
                                         ParseCase{kPathTooLong.c_str(), "a=1 | path=/docs"},
                                         ParseCase{kDomainOfLongestLength.c_str(), kReadDomain.c_str()},
                                         ParseCase{kDomainTooLong.c_str(), "a=1 | secure"},
                                         ParseCase{kDomainTooLongAfterOne.c_str(), "a=1 | domain=example.com"},
                                         ParseCase{kMaxAgeOfLongestLength.c_str(), "a=1 | max-age=9223372036854775807"},
                                         ParseCase{kMaxAgeTooLong.c_str(), "a=1 | max-age=60"}));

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
        QStringLiteral("a=1 | secure"))
        << "an attribute longer than may be";
    EXPECT_EQ(described(SetCookie::parse(QStringLiteral("a=1; Max-Age=") + QString(3'000'000, u'9'))),
              QStringLiteral("a=1"));
    EXPECT_EQ(described(SetCookie::parse(QStringLiteral("a=") + QString(3'000'000, u'='))), QStringLiteral("none"))
        << "longer than a cookie may be";
    EXPECT_EQ(described(SetCookie::parse(QStringLiteral("a=1") + QString(3'000'000, u';') + QStringLiteral("Secure"))),
              QStringLiteral("a=1 | secure"));
}

} // namespace
} // namespace stashwick
