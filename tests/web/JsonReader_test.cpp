#include "tests/support/QtPrinters.h"
#include "web/JsonReader.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

using WholeNumbers = JsonReader::WholeNumbers;

struct RangeCase {
    const char *number;
    std::optional<std::int64_t> libraryReads;
    std::optional<std::int64_t> answerReads;
};
void PrintTo(const RangeCase &c, std::ostream *out)
{
    *out << c.number;
}

class JsonReaderWholeNumbers : public testing::TestWithParam<RangeCase> {};

// Library files trust only what a double holds exactly; service answers take 64-bit counts.
TEST_P(JsonReaderWholeNumbers, EachRangeTakesItsOwnLargestNumbers)
{
    const QByteArray body = QByteArray("{\"n\":") + GetParam().number + "}";
    const auto read = [&](WholeNumbers range) -> std::optional<std::int64_t> {
        try {
            return JsonReader::document(body, range).integer(QStringLiteral("n"));
        } catch (const JsonDecodeError &) {
            return std::nullopt;
        }
    };
    EXPECT_EQ(read(WholeNumbers::ExactInDouble), GetParam().libraryReads);
    EXPECT_EQ(read(WholeNumbers::SignedSixtyFourBit), GetParam().answerReads);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonReaderWholeNumbers,
                         testing::Values(RangeCase{"-9007199254740992", -9007199254740992, -9007199254740992},
                                         RangeCase{"9007199254740992", 9007199254740992, 9007199254740992},
                                         RangeCase{"9007199254740994", std::nullopt, 9007199254740994},
                                         RangeCase{"9.1e18", std::nullopt, 9100000000000000000},
                                         RangeCase{"9.2e18", std::nullopt, std::nullopt},
                                         RangeCase{"-9.3e18", std::nullopt, std::nullopt},
                                         RangeCase{"1.5", std::nullopt, std::nullopt}));

TEST(JsonReader, ObjectsKeepTheRangeOfTheirReader)
{
    const JsonReader answer = JsonReader::document(R"({"one":{"n":9.1e18},"list":[{"n":9.1e18}],"mixed":[{},1]})",
                                                   WholeNumbers::SignedSixtyFourBit);
    EXPECT_EQ(answer.object(QStringLiteral("one")).integer(QStringLiteral("n")), 9100000000000000000);
    EXPECT_EQ(answer.objects(QStringLiteral("list")).first().integer(QStringLiteral("n")), 9100000000000000000);
    EXPECT_FALSE(answer.optionalObjects(QStringLiteral("absent")));
    EXPECT_THROW(answer.objects(QStringLiteral("mixed")), JsonDecodeError);
    EXPECT_THROW(answer.objects(QStringLiteral("one")), JsonDecodeError);
}

} // namespace
