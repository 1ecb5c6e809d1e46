#include "core/LinkDetector.h"

#include <QStringList>

#include <algorithm>

namespace stashwick::LinkDetector {
namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

constexpr char16_t kEscape = 0x1b;

bool isTokenBoundary(QChar c)
{
    if (c.isSpace() || c.category() == QChar::Other_Control || QStringView(u"<>\"`{}|\\^").contains(c))
        return true;
    return c.unicode() >= 0x80 && c.isPunct();
}

// Past the terminal control sequence starting with the escape at `at`: a colour or cursor
// sequence ("ESC [" parameters and a final letter), a title ("ESC ]" up to BEL or "ESC \\"),
// or the escape and one character. Copied terminal output carries them around links.
qsizetype pastEscapeSequence(QStringView text, qsizetype at)
{
    ++at;
    if (at == text.size())
        return at;
    const QChar kind = text[at++];
    if (kind == u'[') {
        while (at < text.size() && text[at] >= u' ' && text[at] <= u'?')
            ++at;
        return at < text.size() && text[at] >= u'@' && text[at] <= u'~' ? at + 1 : at;
    }
    if (kind == u']') {
        while (at < text.size() && text[at] != u'\a' && text[at] != kEscape)
            ++at;
        if (at < text.size() && text[at] == kEscape && at + 1 < text.size() && text[at + 1] == u'\\')
            return at + 2;
        return at < text.size() && text[at] == u'\a' ? at + 1 : at;
    }
    return at;
}

bool isSchemeChar(QChar c)
{
    return isAsciiAlnum(c) || c == u'+' || c == u'-' || c == u'.';
}

// Where the scheme before the first "://" starts, or -1.
qsizetype schemeStart(QStringView token)
{
    const qsizetype marker = token.indexOf(u"://");
    if (marker <= 0)
        return -1;
    qsizetype start = marker;
    while (start > 0 && isSchemeChar(token[start - 1]))
        --start;
    while (start < marker && !isAsciiLetter(token[start]))
        ++start;
    return start < marker ? start : -1;
}

// Counts brackets once, so that a token of thousands of closing brackets stays linear.
QStringView trimmedTrailing(QStringView link)
{
    qsizetype unmatchedParens = link.count(u')') - link.count(u'(');
    qsizetype unmatchedSquares = link.count(u']') - link.count(u'[');
    while (!link.isEmpty()) {
        const QChar last = link.back();
        if (last == u')' && unmatchedParens > 0)
            --unmatchedParens;
        else if (last == u']' && unmatchedSquares > 0)
            --unmatchedSquares;
        else if (!QStringView(u".,:;!?'*").contains(last))
            break;
        link.chop(1);
    }
    return link;
}

bool isCommonTopLevelName(const QString &name)
{
    static const QStringList kNames = {QStringLiteral("com"),  QStringLiteral("net"),   QStringLiteral("org"),
                                       QStringLiteral("info"), QStringLiteral("biz"),   QStringLiteral("edu"),
                                       QStringLiteral("gov"),  QStringLiteral("app"),   QStringLiteral("dev"),
                                       QStringLiteral("blog"), QStringLiteral("news"),  QStringLiteral("xyz"),
                                       QStringLiteral("site"), QStringLiteral("online")};
    return name.size() == 2 || kNames.contains(name);
}

// Whether a token without a scheme names a web address, by the rules in the header.
bool isBareLink(QStringView link)
{
    qsizetype hostEnd = 0;
    while (hostEnd < link.size() && !QStringView(u"/?#:").contains(link[hostEnd]))
        ++hostEnd;
    const QStringView host = link.first(hostEnd);
    if (host.contains(u'@'))
        return false;
    const QStringList labels = host.toString().toLower().split(u'.');
    if (labels.size() < 2)
        return false;
    for (const QString &label : labels) {
        if (label.isEmpty())
            return false;
        for (QChar c : label)
            if (!isAsciiAlnum(c) && c != u'-')
                return false;
    }
    const QString &topLevel = labels.last();
    if (topLevel.size() < 2 || !std::all_of(topLevel.begin(), topLevel.end(), isAsciiLetter))
        return false;
    return labels.first() == u"www" || hostEnd < link.size() || isCommonTopLevelName(topLevel);
}

std::optional<WebUrl> linkInToken(QStringView token)
{
    const qsizetype scheme = schemeStart(token);
    if (scheme >= 0) {
        const QStringView link = trimmedTrailing(token.sliced(scheme));
        if (link.endsWith(u"://"))
            return std::nullopt;
        return WebUrl::parse(link.toString());
    }
    qsizetype start = 0;
    while (start < token.size() && !isAsciiAlnum(token[start]))
        ++start;
    const QStringView link = trimmedTrailing(token.sliced(start));
    if (link.isEmpty() || !isBareLink(link))
        return std::nullopt;
    return WebUrl::parse(QStringLiteral("https://") + link.toString());
}

// The start of the text that is looked at.
QStringView scanned(QStringView text)
{
    if (text.size() <= kMaxScannedLength)
        return text;
    // Never split a surrogate pair at the limit.
    const bool splitsPair = text[kMaxScannedLength - 1].isHighSurrogate();
    return text.first(kMaxScannedLength - (splitsPair ? 1 : 0));
}

// Characters that stand in text without showing: controls other than the white-space ones,
// format characters (zero-width spaces, soft hyphens, direction marks), and the replacement
// character that stands for bytes that were no text.
bool isHidden(QChar c)
{
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control)
        return !c.isSpace();
    return category == QChar::Other_Format || c == QChar::ReplacementCharacter;
}

bool isGap(QChar c)
{
    return c.isSpace() || isHidden(c);
}

// The links of one piece, token by token.
QList<WebUrl> linksIn(QStringView piece)
{
    QList<WebUrl> links;
    qsizetype pos = 0;
    while (pos < piece.size()) {
        while (pos < piece.size() && isTokenBoundary(piece[pos]))
            ++pos;
        qsizetype end = pos;
        while (end < piece.size() && !isTokenBoundary(piece[end]))
            ++end;
        if (end > pos)
            if (auto link = linkInToken(piece.sliced(pos, end - pos)))
                links.append(std::move(*link));
        pos = end;
    }
    return links;
}

// Whether the gap between `before` and `after` stands inside a link: read without it, the
// token it splits gives other links than its two halves do. "https://a.example/AB\e[31mC1"
// hides a part of its address; "Link:\e[32mhttps://a.example/x" and a colour ending before a
// full stop hide nothing.
bool gapInsideLink(QStringView before, QStringView after)
{
    qsizetype tail = before.size();
    while (tail > 0 && !isTokenBoundary(before[tail - 1]))
        --tail;
    qsizetype head = 0;
    while (head < after.size() && !isTokenBoundary(after[head]))
        ++head;
    if (tail == before.size() || head == 0)
        return false;
    const QStringView last = before.sliced(tail);
    const QStringView first = after.first(head);
    return linksIn(last.toString().append(first)) != linksIn(last) + linksIn(first);
}

// A stretch of text between white space, hidden characters and terminal sequences.
struct Piece {
    QStringView text;
    bool cut = false; // hidden characters alone join it to more of a link
};

// The text's pieces. Any white space in a gap ends what stands before it, as it shows the
// reader where a link ends. A gap of hidden characters alone that splits a link across two
// pieces cuts both: "AB\e[31mC123" or "AB\u200bC123" is no link "AB".
QList<Piece> pieces(QStringView text)
{
    QList<Piece> pieces;
    qsizetype pos = 0;
    while (pos < text.size()) {
        bool inGap = false;
        bool spaced = false;
        while (pos < text.size() && isGap(text[pos])) {
            inGap = true;
            spaced = spaced || !isHidden(text[pos]);
            pos = text[pos] == kEscape ? pastEscapeSequence(text, pos) : pos + 1;
        }
        qsizetype end = pos;
        while (end < text.size() && !isGap(text[end]))
            ++end;
        if (end == pos)
            break;
        Piece piece{text.sliced(pos, end - pos)};
        if (inGap && !spaced && !pieces.isEmpty() && gapInsideLink(pieces.back().text, piece.text)) {
            piece.cut = true;
            pieces.back().cut = true;
        }
        pieces.append(piece);
        pos = end;
    }
    return pieces;
}

} // namespace

QList<WebUrl> findLinks(QStringView text)
{
    QList<WebUrl> links;
    for (const Piece &piece : pieces(scanned(text))) {
        if (!piece.cut)
            links.append(linksIn(piece.text));
    }
    return links;
}

bool endsWord(QChar c)
{
    return isGap(c);
}

bool hidesPartOfALink(QStringView text)
{
    for (const Piece &piece : pieces(scanned(text)))
        if (piece.cut && !linksIn(piece.text).isEmpty())
            return true;
    return false;
}

} // namespace stashwick::LinkDetector
