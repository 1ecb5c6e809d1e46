/*
 * Follows JSON from a page's data blocks to single typed values. PageData::scriptsOfType cuts out
 * the blocks, PageValue::firstObjectAt searches them in order for an object at a path, and the
 * object found is then asked for its members. The search table runs that whole way through
 * foundId, while the later tests start from PageValue::parse. A value that is missing or has
 * another type reads as nothing, so tests that go on to use a document first stop on ASSERT_TRUE
 * if there is none.
 */
#include "links/PageData.h"
#include "links/PageValue.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// json must not contain "</script>", which would end the block early.
QString dataBlock(const QString &json)
{
    return QStringLiteral(R"(<script type="application/json" data-sjs>)") + json + QStringLiteral("</script>");
}

// The "id" of the record at "r" that the search of the page's data blocks finds.
std::optional<QString> foundId(const QString &html, const char *marker)
{
    // "r.0" is the first element of the array r. A record without an "id" would also read as
    // nothing, so the records in the table carry one.
    const auto found = PageValue::firstObjectAt(PageData::scriptsOfType(html, u"application/json"), "r.0", marker);
    return found ? found->string("id") : std::nullopt;
}

struct SearchCase {
    const char *name;
    // A whole page, which may hold several blocks or one that is broken.
    QString html;
    const char *marker; // nothing: every value counts
    std::optional<QString> id;
};
// Lets a failure name the case instead of dumping the page; it must stay in the namespace of
// SearchCase to be found.
void PrintTo(const SearchCase &c, std::ostream *out)
{
    *out << c.name;
}

class DataBlockSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(DataBlockSearch, FindsTheFirstRecordInPageOrderDepthFirst)
{
    EXPECT_EQ(foundId(GetParam().html, GetParam().marker), GetParam().id);
}

// With the object, the array and the record at its core this is 1,003 levels deep and must still
// be read. Each of the 1,000 arrays is marked, so the search itself also has to go down through
// all of them.
const QString kDeepMarked = QStringLiteral(R"(["mark",)").repeated(1000) + QStringLiteral(R"({"r":[{"id":"core"}]})") +
                            QStringLiteral("]").repeated(1000);
// The same core under 1,100 arrays, 1,103 levels in all, makes the whole block unreadable and not
// just its innermost part.
const QString kTooDeep =
    QStringLiteral("[").repeated(1100) + QStringLiteral(R"({"r":[{"id":"x"}]})") + QStringLiteral("]").repeated(1100);

// In MembersInTheOrderWritten "z" comes before "a", so a reader that sorts members by name would
// give "second". Among the unreadable blocks one lacks its last brace, one holds a number of 24
// digits and one is too deep; each is passed over as a whole, even where a record stands in it,
// and the search goes on to "good".
INSTANTIATE_TEST_SUITE_P(
    Pages, DataBlockSearch,
    testing::Values(
        SearchCase{"OnlyInsideMarkedArrays",
                   dataBlock(R"([{"r":[{"id":"outside"}]},["mark",{"r":[{"id":"a"}]}],["mark",{"r":[{"id":"b"}]}]])"),
                   "mark", QString("a")},
        // A marked array nested in another is searched where it stands, before what follows.
        SearchCase{"NestedMarkedArraysInPlace",
                   dataBlock(R"(["mark",["mark",{"x":{"r":[{"id":"inner"}]}}],{"r":[{"id":"later"}]}])"), "mark",
                   QString("inner")},
        SearchCase{"MembersInTheOrderWritten", dataBlock(R"({"z":{"r":[{"id":"first"}]},"a":{"r":[{"id":"second"}]}})"),
                   "", QString("first")},
        SearchCase{"NoMarkedArray", dataBlock(R"([{"r":[{"id":"outside"}]},["x",{"r":[{"id":"unmarked"}]}],["mark"]])"),
                   "mark", std::nullopt},
        SearchCase{"RecordMustBeAnObject", dataBlock(R"({"r":["text"],"s":{"r":[{"id":"object"}]}})"), "",
                   QString("object")},
        SearchCase{"BlocksInPageOrder",
                   dataBlock(R"({"other":1})") + QStringLiteral(R"(<script>{"r":[{"id":"code"}]}</script>)") +
                       dataBlock(R"({"r":[{"id":"second"}]})") + dataBlock(R"({"r":[{"id":"third"}]})"),
                   "", QString("second")},
        SearchCase{"TypeNamedInAnyCase",
                   QStringLiteral(R"(<SCRIPT TYPE="Application/JSON">{"r":[{"id":"upper"}]}</SCRIPT>)"), "",
                   QString("upper")},
        SearchCase{"UnreadableBlocksAreSkipped",
                   dataBlock(R"({"r":[{"id":"broken"}])") +
                       dataBlock(R"({"n":123456789012345678901234,"r":[{"id":"big"}]})") + dataBlock(kTooDeep) +
                       dataBlock(R"({"r":[{"id":"good"}]})"),
                   "", QString("good")},
        SearchCase{"UnclosedBlock", QStringLiteral(R"(<script type="application/json">{"r":[{"id":"open"}]})"), "",
                   std::nullopt},
        SearchCase{"DeepestDocumentAParserTakes", dataBlock(kDeepMarked), "mark", QString("core")}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

TEST(PageValue, TheRecordFoundKeepsItsValues)
{
    const QString html =
        dataBlock(R"({"r":[{"text":"\"old\" harbour \u2600 \/ x","n":14.733,"pk":3311223344556677889,"no":null,)"
                  R"("list":[1,{"a":"b"}],"twice":1,"twice":2}]})");
    // The list of blocks is a temporary, so the record must stay usable after this statement; html
    // lives to the end of the test. With no marker given, values outside marked arrays count too.
    const auto found = PageValue::firstObjectAt(PageData::scriptsOfType(html, u"application/json"), "r.0");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->string("text"), QString::fromUtf8("\"old\" harbour \u2600 / x"));
    EXPECT_EQ(found->number("n"), 14.733);
    // Far above 2^53 (9,007,199,254,740,992), so passing this id through a double would change its
    // last digits.
    EXPECT_EQ(found->integer("pk"), 3311223344556677889);
    // A null member is present for has, yet reads as no string.
    EXPECT_TRUE(found->has("no"));
    EXPECT_FALSE(found->string("no"));
    // The path goes into the array by position, and list.1 is its second element, the object.
    EXPECT_EQ(found->at("list.1")->string("a"), QStringLiteral("b"));
    // A member named twice reads as the later one, as Qt's reader of service replies takes it.
    EXPECT_EQ(found->integer("twice"), 2);
}

struct TypedCase {
    const char *name;
    const char *json; // the value of member "v"
    // This and the two fields after it are what the three readers must give for the same value, so
    // a row also says which of them must find nothing.
    std::optional<QString> string;
    std::optional<std::int64_t> integer;
    std::optional<double> number;
};
void PrintTo(const TypedCase &c, std::ostream *out)
{
    *out << c.name;
}

class PageValueTypes : public testing::TestWithParam<TypedCase> {};

// A value of another type is absent, never an error; a number is whole when its value is.
TEST_P(PageValueTypes, ReadOnlyWhatTheValueIs)
{
    // Wraps the value as member "v" of an object, so the readers are asked by name as they would
    // be for a real record.
    const auto document = PageValue::parse(QStringLiteral(R"({"v":)") + QString::fromUtf8(GetParam().json) + u'}');
    ASSERT_TRUE(document);
    EXPECT_EQ(document->string("v"), GetParam().string);
    EXPECT_EQ(document->integer("v"), GetParam().integer);
    EXPECT_EQ(document->number("v"), GetParam().number);
    EXPECT_FALSE(document->string("missing") || document->integer("missing") || document->number("missing"));
}

// 9223372036854775807 is the largest signed 64-bit number, and as a double it rounds up to
// 9223372036854775808. Both rows therefore expect the same double, and whether the value fits a
// whole number cannot be told from that double alone. By contrast 15.0 and 1e3 count as whole,
// since their values are.
INSTANTIATE_TEST_SUITE_P(Values, PageValueTypes,
                         testing::Values(TypedCase{"Text", R"("15")", QString("15"), std::nullopt, std::nullopt},
                                         TypedCase{"Whole", "15", std::nullopt, 15, 15.0},
                                         TypedCase{"WholeWrittenWithAFraction", "15.0", std::nullopt, 15, 15.0},
                                         TypedCase{"WholeWrittenWithAnExponent", "1e3", std::nullopt, 1000, 1000.0},
                                         TypedCase{"Fraction", "2.5", std::nullopt, std::nullopt, 2.5},
                                         TypedCase{"Largest", "9223372036854775807", std::nullopt, 9223372036854775807,
                                                   9223372036854775807.0},
                                         TypedCase{"BeyondSignedSixtyFourBits", "9223372036854775808", std::nullopt,
                                                   std::nullopt, 9223372036854775808.0},
                                         TypedCase{"TooLargeForAWhole", "1e19", std::nullopt, std::nullopt, 1e19},
                                         TypedCase{"Boolean", "true", std::nullopt, std::nullopt, std::nullopt},
                                         TypedCase{"Null", "null", std::nullopt, std::nullopt, std::nullopt},
                                         TypedCase{"Object", R"({"v":1})", std::nullopt, std::nullopt, std::nullopt}),
                         [](const testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

TEST(PageValue, ListsCountOnlyWhenEveryElementHasTheType)
{
    // A single element of the wrong type costs the whole list: "mixed" gives nothing, not its one
    // object. "none" is an object and so no list at all, which differs from an empty one.
    const auto document = PageValue::parse(
        QStringLiteral(R"({"objects":[{},{"a":1}],"mixed":[{},1],"texts":["a","b"],"notTexts":["a",1],"none":{}})"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->objects("objects")->size(), 2);
    EXPECT_FALSE(document->objects("mixed"));
    EXPECT_EQ(document->strings("texts"), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(document->strings("notTexts"));
    EXPECT_FALSE(document->objects("none") || document->strings("none"));
}

TEST(PageValue, PathsIndexArraysAndNameMembers)
{
    const auto document = PageValue::parse(QStringLiteral(R"({"items":[{"user":{"name":"a"}}],"0":{"x":1}})"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->at("items.0.user")->string("name"), QStringLiteral("a"));
    // Position 1 is past the end of a list of one, and on the next line a name is asked of an
    // array; both give nothing.
    EXPECT_FALSE(document->at("items.1.user"));
    EXPECT_FALSE(document->at("items.user"));
    // A piece of digits indexes an array only.
    EXPECT_FALSE(document->at("0.x"));
}

TEST(PageValue, NoDocumentIsNothing)
{
    // In order: no text, an unclosed object, text after the end, a trailing comma, and a number of
    // 24 digits, which makes the whole document unreadable and not just that member.
    for (const char *text : {"", "{", R"({"a":1} x)", "[1,]", R"({"n":123456789012345678901234})"})
        EXPECT_FALSE(PageValue::parse(QString::fromUtf8(text))) << text;
    // The brackets balance, so depth alone can be the reason for refusal. The next check sets
    // 1,000 levels as a depth that must still be taken.
    EXPECT_FALSE(PageValue::parse(QStringLiteral("[").repeated(1100) + QStringLiteral("]").repeated(1100)));
    EXPECT_TRUE(PageValue::parse(QStringLiteral("[").repeated(1000) + QStringLiteral("]").repeated(1000)));
}

} // namespace
