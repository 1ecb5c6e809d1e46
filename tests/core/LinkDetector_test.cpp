#include "core/LinkDetector.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

QStringList found(const QString &text)
{
    QStringList out;
    for (const WebUrl &url : LinkDetector::findLinks(text))
        out.append(url.toString());
    return out;
}

struct DetectCase {
    const char *text;
    std::vector<const char *> links;
};

void PrintTo(const DetectCase &c, std::ostream *out)
{
    *out << '"' << c.text << '"';
}

class LinkDetectorTable : public testing::TestWithParam<DetectCase> {};

TEST_P(LinkDetectorTable, FindsTheLinksInOrder)
{
    QStringList expected;
    for (const char *link : GetParam().links)
        expected.append(QString::fromUtf8(link));
    EXPECT_EQ(found(QString::fromUtf8(GetParam().text)).join(u' '), expected.join(u' '));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkDetectorTable,
    testing::Values(
        DetectCase{"https://a.example/x then http://b.example/y", {"https://a.example/x", "http://b.example/y"}},
        DetectCase{"ftp://files.example/f and HTTPS://A.example", {"ftp://files.example/f", "HTTPS://A.example"}},
        DetectCase{"Wow!https://a.example/x.", {"https://a.example/x"}},
        DetectCase{"(https://a.example/x)", {"https://a.example/x"}},
        DetectCase{"[t](https://a.example/wiki/A_(b))", {"https://a.example/wiki/A_(b)"}},
        DetectCase{"https://a.example/?q=a]]", {"https://a.example/?q=a"}},
        DetectCase{"https://a.example/(a)b).)]", {"https://a.example/(a)b"}},
        DetectCase{"https://a.example/[x](y))", {"https://a.example/%5Bx%5D(y)"}},
        DetectCase{"'https://a.example/it's'", {"https://a.example/it's"}},
        DetectCase{"https://a.example/x?!...;:,*", {"https://a.example/x"}},
        DetectCase{"\"https://a.example/q\"", {"https://a.example/q"}},
        DetectCase{"\u00abhttps://a.example/q\u00bb\u3002", {"https://a.example/q"}},
        DetectCase{"https://a.example/caf\u00e9 next", {"https://a.example/caf%C3%A9"}},
        DetectCase{"https:// nothing", {}}, DetectCase{"://a.example", {}},
        DetectCase{"www.a.example/x, WWW.B.ORG", {"https://www.a.example/x", "https://WWW.B.ORG"}},
        DetectCase{"example.com example.co.uk a.example/p a.example:8443",
                   {"https://example.com", "https://example.co.uk", "https://a.example/p", "https://a.example:8443"}},
        DetectCase{"notes.txt e.g. i.e. v1.2.3 3.14 Mr.Smith", {}},
        DetectCase{"someone@example.com mailto:someone@example.com", {}}, DetectCase{"user@example.com/path", {}},
        DetectCase{"tiktok.com/@someone/video/1", {"https://tiktok.com/@someone/video/1"}},
        DetectCase{"a..example/x -.example/x", {}},
        // Copied from a terminal or a log: control characters and colour or title sequences.
        DetectCase{"https://a.example/x\x07", {"https://a.example/x"}},
        DetectCase{"https://a.example/x\x7f\x01 tail", {"https://a.example/x"}},
        DetectCase{"https://a.example/x\u0085", {"https://a.example/x"}},
        DetectCase{"\x1b[1;31mhttps://a.example/x\x1b[0m", {"https://a.example/x"}},
        DetectCase{"\x1b[38;5;208mwww.a.example/x\x1b[m.", {"https://www.a.example/x"}},
        DetectCase{"\x1b]0;title\x07https://a.example/x \x1b]8;;https://b.example/\x1b\\link\x1b]8;;\x1b\\",
                   {"https://a.example/x"}},
        DetectCase{"\x1b", {}}, DetectCase{"\x1b[", {}},
        // Control characters inside a word cut it: neither part is a link, for the part
        // before or after them may name another post.
        DetectCase{"https://a.example/AB\x1b[2J\x1b[31mC123/ https://b.example/y", {"https://b.example/y"}},
        DetectCase{"https://a.example/x\x7f\x01tail", {}}, DetectCase{"www.a.example/x\x07y", {}},
        DetectCase{"see\x1b[1mhttps://a.example/x", {}}, DetectCase{"https://a.example/x\u009b2Jy", {}},
        // So do the characters that show as nothing, and the one that stands for bytes that
        // were no text; beside a link, or after a label, they cut nothing.
        DetectCase{"https://a.example/AB\u200bC1", {}}, DetectCase{"https://a.example/AB\u202eC1", {}},
        DetectCase{"https://a.example/AB\ufffdC1", {}},
        DetectCase{"\ufeffhttps://a.example/x\u200b", {"https://a.example/x"}},
        DetectCase{"Link:\x1b[32mhttps://a.example/x\x1b[0m", {"https://a.example/x"}},
        DetectCase{"(\u2060https://a.example/x\u2060)", {"https://a.example/x"}}));

// White space shows where a link ends, so it never cuts one the way hidden characters do.
TEST(LinkDetector, TellsWhetherHiddenCharactersCutALink)
{
    const struct {
        const char16_t *text;
        bool hidden;
    } cases[] = {
        {u"https://a.example/AB\x1b[2J\x1b[31mC123/", true},
        {u"words, then example.com/a\x07"
         u"b",
         true},
        {u"https://a.example/AB\u00adC123/", true},
        {u"https://a.example/AB\tC123/", false},
        {u"https://www.insta\r\ngram.com/reel/AB", false},
        {u"https://a.example/AB\u2028\u200bC123/", false},
        {u"https://a.example/AB\u200b\nC123/", false},
        {u"\x1b[1;31mhttps://a.example/x\x1b[0m.", false},
        {u"\x1b[1mLook\x1b[0m here: https://a.example/x", false},
        {u"just\x07words", false},
        {u"Link:\x1b[32mhttps://a.example/x", false},
        {u"https://a.example/x\u2028.", false},
        {u"https://a.example/AB \tC123/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkDetector::hidesPartOfALink(c.text), c.hidden) << QString::fromUtf16(c.text).toStdString();
}

// Every kind of white space, at every place in a link and wherever it follows one, ends the
// link there: the text gives the links of its two sides, never one joined across it, and
// never none for what follows.
TEST(LinkDetector, WhiteSpaceEndsALink)
{
    const QString link = QStringLiteral("https://www.instagram.com/reel/ABC123/");
    const char16_t spaces[] = {u'\t',  u'\n',  u'\v',  u'\f',  u'\r',  0x85,   0xa0,   0x1680, 0x2000,
                               0x2007, 0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};
    for (const char16_t space : spaces) {
        for (const QString &gap : {QString(QChar(space)), QStringLiteral("\r\n")}) {
            for (qsizetype at = 1; at < link.size(); ++at) {
                const QString before = link.first(at);
                const QString after = link.sliced(at) + QStringLiteral(" and more");
                SCOPED_TRACE(
                    QStringLiteral("U+%1 after %2").arg(int(space), 4, 16, QChar(u'0')).arg(before).toStdString());
                EXPECT_EQ(found(before + gap + after), found(before) + found(after));
                EXPECT_FALSE(LinkDetector::hidesPartOfALink(before + gap + after));
            }
            for (const QString &after :
                 {QString(), QStringLiteral("more text"), QStringLiteral("."), QStringLiteral("DEF"),
                  QStringLiteral("C123/"), QStringLiteral("https://b.example/y")}) {
                SCOPED_TRACE(
                    QStringLiteral("U+%1 then \"%2\"").arg(int(space), 4, 16, QChar(u'0')).arg(after).toStdString());
                EXPECT_EQ(found(link + gap + after).value(0), link);
            }
        }
    }
}

// A paste far larger than any message must not stall: only its start is read. The start is
// larger than any one argument of a program (128 KiB), which the share command is given.
TEST(LinkDetector, ScansOnlyTheStartOfHugeText)
{
    const QString link = QStringLiteral("https://a.example/x");
    EXPECT_EQ(found(QString(120'000, u' ') + link), QStringList{link});
    EXPECT_GT(LinkDetector::kMaxScannedLength, 128 * 1024);
    const QString before = link + QString(LinkDetector::kMaxScannedLength - link.size(), u' ');
    EXPECT_EQ(found(before + link), QStringList{link});
    EXPECT_EQ(found(QString(LinkDetector::kMaxScannedLength, u' ') + link), QStringList());
    EXPECT_EQ(found(QString(50 * LinkDetector::kMaxScannedLength, u'a') + link), QStringList());
}

TEST(LinkDetector, TrimsALongRunOfClosingBrackets)
{
    const QString link = QStringLiteral("https://a.example/x");
    EXPECT_EQ(found(link + QString(LinkDetector::kMaxScannedLength, u')')), QStringList{link});
}

TEST(LinkDetector, CutsALinkAtTheLimitWithoutSplittingACharacter)
{
    const QString start = QString(LinkDetector::kMaxScannedLength - 21, u' ') + QStringLiteral("https://a.example/");
    const QString text = start + QStringLiteral("\U0001F600\U0001F600");
    ASSERT_EQ(start.size(), LinkDetector::kMaxScannedLength - 3);
    // The first emoji fits, the second would be split in half and is left out.
    EXPECT_EQ(found(text), QStringList{QStringLiteral("https://a.example/%F0%9F%98%80")});
    EXPECT_EQ(found(start + QStringLiteral("xy\U0001F600")), QStringList{QStringLiteral("https://a.example/xy")});
}

} // namespace
