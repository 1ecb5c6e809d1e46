/*
 * Checks how script blocks, quoted strings and bracketed values are cut out of raw page text that
 * need not be well formed. The string searches hand back a body still escaped, and
 * decodedStringBody is a separate step that turns such a body into text. The two ways to end a
 * string are also held against the regular expressions they agree with, run through firstCapture
 * over the same texts. In the tables std::nullopt means that nothing is found, which differs from
 * an empty string.
 */
#include "links/PageData.h"
#include "links/PageScraping.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

TEST(PageDataScripts, AfterAMarkerOrAnId)
{
    const QString html = QStringLiteral(R"(<p>__MARK__ in text</p><script id="x">  {"a":1} </script>)"
                                        R"(<script id="api-data" type="application/json">{"b":2}</script>)");
    // The marker's first place decides, wherever it stands; the block runs from the next ">".
    EXPECT_EQ(PageData::scriptAfter(html, u"__MARK__"), QStringLiteral(R"(<script id="x">  {"a":1})"));
    // Blanks around the block's text are cut off, here two before it and one after.
    EXPECT_EQ(PageData::scriptWithId(html, u"x"), QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(PageData::scriptWithId(html, u"api-data"), QStringLiteral(R"({"b":2})"));
    // An id has to match in its own case, unlike the type of a block in the next test.
    EXPECT_FALSE(PageData::scriptWithId(html, u"API-DATA"));
    // The marker and a ">" are there but no closing tag follows, so there is no block; the text
    // after this one lacks even the ">".
    EXPECT_FALSE(PageData::scriptAfter(QStringLiteral(R"(<script id="x">{"a":1})"), u"id=\"x\""));
    EXPECT_FALSE(PageData::scriptAfter(QStringLiteral(R"(id="x")"), u"id=\"x\""));
}

TEST(PageDataScripts, OfATypeInPageOrder)
{
    // The block without a type is left out and "4" never closes, which leaves 1 and 3. Tag name,
    // attribute name and type match in any case.
    const QString html = QStringLiteral(R"(<script type="application/json">1</script><script>2</script>)"
                                        R"(<SCRIPT TYPE="Application/JSON" data-sjs>3</Script>)"
                                        R"(<script type="application/json">4)");
    EXPECT_EQ(PageData::scriptsOfType(html, u"application/json"), (QList<QStringView>{u"1", u"3"}));
}

struct StringCase {
    const char *name;
    const char *text;
    PageData::StringEnd end;
    // The body as it stands between the quotes, backslashes included.
    std::optional<QString> found;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StringCase. Failures then show the case's name instead of the struct's bytes.
void PrintTo(const StringCase &c, std::ostream *out)
{
    *out << c.name;
}

class PageDataStrings : public testing::TestWithParam<StringCase> {};

TEST_P(PageDataStrings, FirstStringAfterTheKey)
{
    EXPECT_EQ(PageData::stringAfter(QString::fromUtf8(GetParam().text), u"key", GetParam().end), GetParam().found);
}

using enum PageData::StringEnd;

// For "key":"a\"b" the NextQuote end stops at the escaped quote and gives a\, while ClosingQuote
// steps over the pair \" and gives a\"b. NextQuote needs at least one character, so an empty body
// sends it on to the next key.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageDataStrings,
    testing::Values(StringCase{"NextQuote", R"(x "key":"a\"b" "key":"c")", NextQuote, QString(R"(a\)")},
                    StringCase{"ClosingQuote", R"(x "key":"a\"b" "key":"c")", ClosingQuote, QString(R"(a\"b)")},
                    StringCase{"KeyInAnyCase", R"("KEY":"a")", NextQuote, QString("a")},
                    StringCase{"EmptyIsPassedOver", R"("key":"" "key":"b")", NextQuote, QString("b")},
                    StringCase{"EmptyBodyIsABody", R"("key":"" "key":"b")", ClosingQuote, QString("")},
                    StringCase{"SpaceAfterTheColon", R"("key": "a")", NextQuote, std::nullopt},
                    StringCase{"NeverClosed", R"("key":"a\")", ClosingQuote, std::nullopt},
                    // An unclosed string runs over a later key: its quotes are inside it.
                    StringCase{"UnclosedRunsOverALaterKey", R"("key":"a\\\" \"key\":\"b\")", ClosingQuote,
                               std::nullopt},
                    StringCase{"NoKey", R"("other":"a")", NextQuote, std::nullopt}),
    [](const testing::TestParamInfo<StringCase> &info) { return std::string(info.param.name); });

// The strings are what the patterns that pages were once read with capture, found in one
// pass instead of a pattern search from every place a key stands.
TEST(PageDataStrings, ReadWhatTheirPatternsCapture)
{
    const QString nextQuote = QStringLiteral(R"re("key":"([^"]+)")re");
    // The possessive ++ and *+ give nothing back, so an unclosed string fails at once instead of
    // being retried at shorter lengths.
    const QString closingQuote = QStringLiteral(R"re("key":"((?:[^"\\]++|\\.)*+)")re");
    for (const char *text : {R"(x "key":"" y "KEY":"two" "key":"three")", R"("key":"one")", R"(no key "ke":"x")",
                             R"("key":"unclosed)", R"("key":"a"b\" tail")", R"("key":"a\"b")", R"("key":"end\)",
                             R"("kEy":"x" "key":"y")", R"("key":"key":"z")", R"("key":"A\\")", "", R"("key":)",
                             // A Kelvin sign folds to "k", in the second place of a quote-dense text.
                             "\"\"\"\xe2\x84\xaa\x65y\":\"kelvin\" \"key\":\"y\""}) {
        const QString page = QString::fromUtf8(text);
        // In the first text NextQuote passes over the empty body and gives "two", since the key
        // matches in any case; ClosingQuote takes the empty body itself.
        EXPECT_EQ(PageData::stringAfter(page, u"key", NextQuote), firstCapture(nextQuote, page)) << text;
        EXPECT_EQ(PageData::stringAfter(page, u"key", ClosingQuote), firstCapture(closingQuote, page)) << text;
    }
}

TEST(PageDataStrings, EveryStringAfterAKeyInItsCase)
{
    // "URL" differs in case and the third body is empty, so both are skipped. The fourth ends at
    // the next quote, escaped or not, and gives c\.
    EXPECT_EQ(PageData::stringsAfter(QStringLiteral(R"([{"url":"a"},{"URL":"b"},{"url":""},{"url":"c\"},"url":"d"])"),
                                     u"url"),
              (QStringList{QStringLiteral("a"), QStringLiteral(R"(c\)"), QStringLiteral("d")}));
    EXPECT_TRUE(PageData::stringsAfter(QStringLiteral(R"({"url":"never closed)"), u"url").isEmpty());
}

struct BodyCase {
    const char *name;
    QString body;
    std::optional<QString> decoded;
};
void PrintTo(const BodyCase &c, std::ostream *out)
{
    *out << c.name;
}

class PageDataStringBodies : public testing::TestWithParam<BodyCase> {};

// Decoded as the platform's JSON reader decodes a string, leniencies included.
TEST_P(PageDataStringBodies, DecodeAsAJsonString)
{
    EXPECT_EQ(PageData::decodedStringBody(GetParam().body), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, PageDataStringBodies,
    testing::Values(BodyCase{"Plain", QStringLiteral("harbour fog"), QStringLiteral("harbour fog")},
                    BodyCase{"Escapes", QStringLiteral(R"(\"\\\/\b\f\n\r\t)"), QStringLiteral("\"\\/\b\f\n\r\t")},
                    BodyCase{"UnicodeEscapes", QStringLiteral(R"(\u0026\u00E9\ud83d\ude00)"),
                             QString::fromUtf8("&\u00e9\U0001F600")},
                    BodyCase{"LoneSurrogateEscape", QStringLiteral(R"(\ud800x)"), QString(QChar(0xd800)) + u'x'},
                    BodyCase{"OtherAsciiEscapesItself", QStringLiteral(R"(\x41\')"), QStringLiteral("x41'")},
                    BodyCase{"RawControlCharacters", QStringLiteral("a\tb\nc"), QStringLiteral("a\tb\nc")},
                    BodyCase{"RawLoneSurrogate", QString(QChar(0xdc00)), QStringLiteral("?")},
                    BodyCase{"ShortUnicodeEscape", QStringLiteral(R"(\u12)"), std::nullopt},
                    BodyCase{"UnicodeEscapeWithoutHex", QStringLiteral(R"(\u00zz)"), std::nullopt},
                    BodyCase{"OddBackslashAtTheEnd", QStringLiteral(R"(a\)"), std::nullopt},
                    BodyCase{"EscapedNonAscii", QString::fromUtf8("\\\u00e9"), std::nullopt}),
    [](const testing::TestParamInfo<BodyCase> &info) { return std::string(info.param.name); });

TEST(PageDataBrackets, BalancedFromTheFirstBracketAfterTheKey)
{
    // The null after "k" is passed over to reach the first bracket. Depth then goes 1, 2, 1, 0,
    // and the last step is the bracket inside the string "]", because quotes are not heeded in the
    // count.
    EXPECT_EQ(PageData::bracketsAfter(QStringLiteral(R"({"k" : null, "x":[ ["a"], "]" ] tail)"), u"\"k\""),
              QStringLiteral(R"re([ ["a"], "])re"));
    // Two brackets open and none closes, so the depth never returns to 0 and nothing is found.
    EXPECT_FALSE(PageData::bracketsAfter(QStringLiteral(R"({"k":[[1])"), u"\"k\""));
    EXPECT_FALSE(PageData::bracketsAfter(QStringLiteral(R"({"k":1})"), u"\"k\""));
    EXPECT_FALSE(PageData::bracketsAfter(QStringLiteral(R"({"K":[1]})"), u"\"k\""));
}

} // namespace
