/*
 * Builds a table of copied texts, each paired with the one link expected out of it. The entries
 * come in groups: two links crossed with ten following lines, then single cases, then one short
 * link cut by each kind of white space. The list is built anew on each call, so a caller may
 * change its copy; only the white space table is shared between calls.
 */
#include "tests/support/CopiedLinkTexts.h"

namespace stashwick::test {
namespace {

const QString kReel = QStringLiteral("https://www.instagram.com/reel/ABC123/");
// This address ends in a digit and kReel in a slash, so the same next line meets two kinds of
// ending. With the line feed lost, "2 min in" would lengthen the number here to
// 73012345678901234562.
const QString kShortVideo = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");

// Every kind of white space a text may hold, by the name a reader knows it by.
const QList<std::pair<QString, QString>> &whiteSpaces()
{
    // The values are strings rather than single characters because CR LF is two. Each name starts
    // an entry's name, so the names must differ for a failing case to be told apart.
    static const QList<std::pair<QString, QString>> kinds = {
        {QStringLiteral("a tab"), QStringLiteral("\t")},
        {QStringLiteral("a carriage return"), QStringLiteral("\r")},
        {QStringLiteral("a line feed"), QStringLiteral("\n")},
        {QStringLiteral("CR LF"), QStringLiteral("\r\n")},
        {QStringLiteral("a no-break space"), QString(QChar(0xa0))},
        {QStringLiteral("a narrow no-break space"), QString(QChar(0x202f))},
        {QStringLiteral("an ideographic space"), QString(QChar(0x3000))},
        {QStringLiteral("a line separator"), QString(QChar(0x2028))},
        {QStringLiteral("a paragraph separator"), QString(QChar(0x2029))},
        {QStringLiteral("a next-line character"), QString(QChar(0x85))},
        {QStringLiteral("a vertical tab"), QStringLiteral("\v")},
        {QStringLiteral("a form feed"), QStringLiteral("\f")},
        {QStringLiteral("a thin space"), QString(QChar(0x2009))},
        {QStringLiteral("an ogham space mark"), QString(QChar(0x1680))},
    };
    return kinds;
}

} // namespace

QList<CopiedLinkText> copiedLinkTexts()
{
    QList<CopiedLinkText> texts;
    const QStringList nextLines = {QStringLiteral("2 min in"),  QStringLiteral("\U0001F602\U0001F602\U0001F602"),
                                   QStringLiteral("LOL"),       QStringLiteral("#funny #cats"),
                                   QStringLiteral("@bob look"), QStringLiteral("iPhone video"),
                                   QStringLiteral("(via Bob)"), QStringLiteral("10/10"),
                                   QStringLiteral("OK?"),       QStringLiteral("\u2192 watch this")};
    // Two links by ten lines give twenty entries. The link is part of the name, since each line
    // occurs once with either link.
    for (const QString &link : {kReel, kShortVideo})
        for (const QString &line : nextLines)
            texts.append({link + QStringLiteral(" then the line ") + line, link + u'\n' + line, link});
    texts.append({QStringLiteral("a label, the link, then a line"), QStringLiteral("look: ") + kReel + "\nLOL", kReel});
    texts.append({QStringLiteral("an empty line, then text"), kReel + QStringLiteral("\n\nLOL"), kReel});
    texts.append(
        {QStringLiteral("another host's path on the next line"), kReel + QStringLiteral("\r\nexample.com/x"), kReel});
    texts.append(
        {QStringLiteral("another link on the next line"), kReel + QStringLiteral("\nhttps://example.com/x"), kReel});
    texts.append({QStringLiteral("a link between words"), QStringLiteral("look at ") + kReel + " now", kReel});
    texts.append({QStringLiteral("a link alone"), kReel, kReel});
    // A line break inside a link shows the reader a link that ends there; that is the link taken.
    texts.append({QStringLiteral("a post code broken over two lines"),
                  QStringLiteral("https://www.instagram.com/reel/C8Kt\nQzx"),
                  QStringLiteral("https://www.instagram.com/reel/C8Kt")});
    // The space stands after the sixth character of the code, so the link must end at "dQw4w9" for
    // each kind.
    for (const auto &[name, space] : whiteSpaces())
        texts.append({name + QStringLiteral(" inside a short link"),
                      QStringLiteral("https://youtu.be/dQw4w9") + space + QStringLiteral("wgxcq"),
                      QStringLiteral("https://youtu.be/dQw4w9")});
    return texts;
}

} // namespace stashwick::test
