/*
 * Checks the search for a record inside the JSON script blocks of an HTML page. Each search case
 * builds a page from small blocks, looks for the record at a fixed path and compares its id, so
 * the id tells which candidate won. The cases settle the order of the search, the effect of a
 * marker and which blocks are passed over. A separate test reads one record's values back to show
 * that parsing does not alter them.
 */
#include "links/ScriptData.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// The extra attribute after the type shows that a block counts even when its tag holds more than
// the type.
QString dataBlock(const QString &json)
{
    return QStringLiteral(R"(<script type="application/json" data-sjs>)") + json + QStringLiteral("</script>");
}

// The "id" of the record at "r" that the search finds.
std::optional<QString> foundId(const QString &html, QStringView marker)
{
    // The path means member "r", then element 0 of its array. A record without an id would give an
    // empty string, not nullopt, so nullopt stands only for no record found.
    const auto found = ScriptData::firstObjectAt(html, u"r.0", marker);
    return found ? std::optional(found->value(QStringLiteral("id")).toString()) : std::nullopt;
}

struct SearchCase {
    const char *name;
    QString html;
    const char *marker; // nothing: every value counts
    std::optional<QString> id;
};
void PrintTo(const SearchCase &c, std::ostream *out)
{
    *out << c.name;
}

class ScriptDataSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(ScriptDataSearch, FindsTheFirstRecordInPageOrderDepthFirst)
{
    EXPECT_EQ(foundId(GetParam().html, QString::fromUtf8(GetParam().marker)), GetParam().id);
}

// Each repeat opens one more array, so with the object, array and record inside the nesting is
// 1000 + 3 = 1003 levels, just under the 1024 that Qt's JSON parser accepts. Every level carries
// the marker, so the search itself must also cope with that depth.
const QString kDeepMarked = QStringLiteral(R"(["mark",)").repeated(1000) + QStringLiteral(R"({"r":[{"id":"core"}]})") +
                            QStringLiteral("]").repeated(1000);
// 1100 + 3 = 1103 levels, beyond that limit, so the whole block counts as unreadable.
const QString kTooDeep =
    QStringLiteral("[").repeated(1100) + QStringLiteral(R"({"r":[{"id":"x"}]})") + QStringLiteral("]").repeated(1100);

// MembersInTheOrderWritten puts "z" before "a" because QJsonObject sorts its keys: a search over a
// parsed object would reach "a" first and return "second". In BlocksInPageOrder the script without
// a type is ignored although its text would match. UnreadableBlocksAreSkipped lines up a block
// lacking its last brace, one with a 24-digit integer and one nested too deeply; each is dropped
// whole, and the search goes on to "good".
INSTANTIATE_TEST_SUITE_P(
    Pages, ScriptDataSearch,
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

TEST(ScriptData, TheRecordFoundKeepsItsValues)
{
    const QString html =
        dataBlock(R"({"r":[{"text":"\"old\" harbour \u2600 \/ x","n":14.733,"pk":3311223344556677889,"no":null,)"
                  R"("list":[1,{"a":true}]}]})");
    const auto found = ScriptData::firstObjectAt(html, u"r.0");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value("text").toString(), QString::fromUtf8("\"old\" harbour \u2600 / x"));
    EXPECT_EQ(found->value("n").toDouble(), 14.733);
    // This integer is above 2^53, so a detour through double would change its last digits.
    EXPECT_EQ(found->value("pk").toInteger(), 3311223344556677889);
    EXPECT_TRUE(found->value("no").isNull());
    EXPECT_EQ(found->value("list").toArray(), (QJsonArray{1, QJsonObject{{"a", true}}}));
}

} // namespace
