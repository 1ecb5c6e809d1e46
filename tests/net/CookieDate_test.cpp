/*
 * Checks which texts CookieDate::parse turns into seconds since 1970 and which it refuses with
 * nullopt. One parameterized test runs over two tables, the accepted forms and the refused ones,
 * so a new case is one more row. A separate test feeds it very long input.
 */
#include "net/CookieDate.h"

#include <QString>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

constexpr qint64 kNov1994 = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT

struct DateCase {
    const char *text;
    std::optional<qint64> seconds;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DateCase; a failing row is then shown by its text.
void PrintTo(const DateCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

class CookieDates : public testing::TestWithParam<DateCase> {};

TEST_P(CookieDates, ReadTheDateServersMeanOrNone)
{
    EXPECT_EQ(CookieDate::parse(QString::fromLatin1(GetParam().text)), GetParam().seconds);
}

// The weekday is not held against the date: 31 Dec 69 is read as 2069, when that day is a Tuesday,
// yet the row says Wed and must pass. The 1601 row lies one second after the 1600 row that Garbage
// refuses.
INSTANTIATE_TEST_SUITE_P(
    Formats, CookieDates,
    testing::Values(DateCase{"Sun, 06 Nov 1994 08:49:37 GMT", kNov1994},  // RFC 1123
                    DateCase{"Sunday, 06-Nov-94 08:49:37 GMT", kNov1994}, // RFC 850
                    DateCase{"Sun Nov  6 08:49:37 1994", kNov1994},       // asctime
                    DateCase{"1994 08:49:37 NOVEMBER 6", kNov1994},       // any order, any case
                    DateCase{"06th of Nov., 1994 at 8:49:37am", kNov1994}, DateCase{"Thu, 01 Jan 70 00:00:00 GMT", 0},
                    DateCase{"Wed, 31 Dec 69 23:59:59 GMT", 3155759999}, // two digits below 70: the 2000s
                    DateCase{"Thu, 29 Feb 2024 12:00:00 GMT", 1709208000},
                    DateCase{"Mon, 01 Jan 1601 00:00:00 GMT", -11644473600},
                    DateCase{"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799}));

// Ranges are tried just outside their ends: day 0 and 32, hour 24, minute and second 60, a year of
// five digits.
INSTANTIATE_TEST_SUITE_P(Garbage, CookieDates,
                         testing::Values(DateCase{"", std::nullopt}, DateCase{"never", std::nullopt},
                                         DateCase{"Sun, 06 Nov 1994 GMT", std::nullopt},          // no time
                                         DateCase{"Sun, Nov 1994 08:49:37 GMT", std::nullopt},    // no day
                                         DateCase{"Sun, 06 1994 08:49:37 GMT", std::nullopt},     // no month
                                         DateCase{"Sun, 06 Nov 08:49:37 GMT", std::nullopt},      // no year
                                         DateCase{"Thu, 30 Feb 2023 00:00:00 GMT", std::nullopt}, // no such day
                                         DateCase{"Thu, 29 Feb 2023 00:00:00 GMT", std::nullopt}, // not a leap year
                                         DateCase{"Thu, 32 Jan 2023 00:00:00 GMT", std::nullopt},
                                         DateCase{"Thu, 00 Jan 2023 00:00:00 GMT", std::nullopt},
                                         DateCase{"Thu, 01 Jan 2023 24:00:00 GMT", std::nullopt},
                                         DateCase{"Thu, 01 Jan 2023 00:60:00 GMT", std::nullopt},
                                         DateCase{"Thu, 01 Jan 2023 00:00:60 GMT", std::nullopt},
                                         DateCase{"Thu, 01 Jan 2023 123:00:00 GMT", std::nullopt},
                                         DateCase{"Fri, 31 Dec 1600 23:59:59 GMT",
                                                  std::nullopt}, // before the calendar's start
                                         DateCase{"Thu, 01 Jan 20230 00:00:00 GMT", std::nullopt}));

TEST(CookieDateTest, AMegabyteOfDateLikeTokensIsReadAtItsFirstOfEach)
{
    QString text = QStringLiteral("06 Nov 1994 08:49:37 ");
    // Adds 1,360,000 characters (34 times 40,000) that repeat every kind of token, so the result
    // holds only if later ones are passed over.
    text += QStringLiteral("31 Dec 2023 23:59:59 Jan 12:00:00 ").repeated(40'000);
    EXPECT_EQ(CookieDate::parse(text), kNov1994);
    // Two million digits make no day, year or time, so the run is skipped; one-digit time fields
    // still count.
    EXPECT_EQ(CookieDate::parse(QStringLiteral("9").repeated(2'000'000) + QStringLiteral(" 1 jan 2001 0:0:0")),
              978307200);
}

} // namespace
} // namespace stashwick
