#include "core/SimdjsonStages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace stashwick;

namespace {

namespace dom = simdjson::dom;

std::string_view textOf(const simdjson::padded_string &text)
{
    return std::string_view(text.data(), text.size());
}

// The characters at the indexes, in order.
std::string structuralCharacters(std::string_view text, std::span<const std::uint32_t> indexes)
{
    std::string characters;
    for (const std::uint32_t index : indexes)
        characters += text[index];
    return characters;
}

// The library reader finds its items' bounds from these indexes alone: a key is its
// opening quote followed by its ':', nothing inside a string counts, and the indexes end
// with the text's last structural character.
TEST(SimdjsonStages, TheFirstStageFindsWhereEveryStructuralCharacterLies)
{
    const simdjson::padded_string text(std::string_view(R"({"a": [1, "x\"y"], "b" : {}})"));
    StructuralIndexes structurals;
    ASSERT_TRUE(structurals.find(textOf(text)));
    const std::vector<std::uint32_t> indexes(structurals.indexes().begin(), structurals.indexes().end());
    EXPECT_EQ(indexes, (std::vector<std::uint32_t>{0, 1, 4, 6, 7, 8, 10, 16, 17, 19, 23, 25, 26, 27}));
}

TEST(SimdjsonStages, TheFirstStageSkipsWhatLiesInsideStrings)
{
    const struct {
        std::string_view text;
        std::string_view characters;
    } cases[] = {
        {R"({"k{,:}": "[v],"})", R"({":"})"},
        {R"(["\\", "\\\"]", true, -2.5e3, null])", R"([",",t,-,n])"},
        {"\n\t[ {\"items\" :[{}]} ]\n", R"([{":[{}]}])"},
        {R"({"caption":"line\nbreak é"})", R"({":"})"},
    };
    for (const auto &c : cases) {
        const simdjson::padded_string text(c.text);
        StructuralIndexes structurals;
        ASSERT_TRUE(structurals.find(textOf(text))) << c.text;
        EXPECT_EQ(structuralCharacters(c.text, structurals.indexes()), c.characters) << c.text;
    }
}

TEST(SimdjsonStages, TheFirstStageRefusesWhatCannotBeParsed)
{
    for (const std::string_view text : {std::string_view(""), std::string_view("  \n"),
                                        std::string_view(R"({"a": "open})"), std::string_view("[\"\xff\"]")}) {
        const simdjson::padded_string padded(text);
        StructuralIndexes structurals;
        EXPECT_FALSE(structurals.find(textOf(padded))) << text;
        EXPECT_TRUE(structurals.indexes().empty()) << text;
    }
}

// Large enough for whole large pages to be advised and whole pages handed back.
std::string largeList(int count, int offset)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(i + offset);
    return text + "]";
}

std::vector<std::int64_t> numbersOf(dom::element root)
{
    std::vector<std::int64_t> numbers;
    for (const dom::element element : dom::array(root))
        numbers.push_back(std::int64_t(element));
    return numbers;
}

TEST(SimdjsonStages, AParseWithLargePagesReadsAsAPlainParseAndLeavesTheParserReusable)
{
    dom::parser parser;
    for (const int offset : {0, 7}) {
        const simdjson::padded_string text(largeList(600000, offset));
        dom::element root;
        ASSERT_EQ(parseWithLargePages(parser, textOf(text), 4, root), simdjson::SUCCESS);
        dom::parser plain;
        EXPECT_EQ(numbersOf(root), numbersOf(plain.parse(text)));
    }
}

TEST(SimdjsonStages, AParseWithLargePagesKeepsItsErrorsAndDepth)
{
    const struct {
        std::string_view text;
        simdjson::error_code error;
    } cases[] = {
        {"[[1]]", simdjson::SUCCESS},
        {"[[[[[1]]]]]", simdjson::DEPTH_ERROR},
        {"[1,]", simdjson::TAPE_ERROR},
        {"", simdjson::EMPTY},
    };
    for (const auto &c : cases) {
        const simdjson::padded_string text(c.text);
        dom::parser parser;
        dom::element root;
        EXPECT_EQ(parseWithLargePages(parser, textOf(text), 3, root), c.error) << c.text;
    }
}

// The item reader allocates for small items and meets larger ones now and then.
TEST(SimdjsonStages, AParserAllocatedWithItsDocumentStillReadsLargerTexts)
{
    dom::parser parser;
    ASSERT_EQ(allocateWithDocument(parser, 64, 2), simdjson::SUCCESS);
    for (const int count : {3, 5000, 10, 20000}) {
        const std::string list = largeList(count, 1);
        dom::element root;
        ASSERT_EQ(parser.parse(list.data(), list.size(), true).get(root), simdjson::SUCCESS);
        EXPECT_EQ(dom::array(root).size(), std::size_t(count));
        EXPECT_EQ(std::int64_t(dom::array(root).at(std::size_t(count - 1))), count);
    }
    const std::string deep = "[[[1]]]";
    EXPECT_EQ(parser.parse(deep).error(), simdjson::DEPTH_ERROR);
}

} // namespace
