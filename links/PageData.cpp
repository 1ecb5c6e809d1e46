#include "links/PageData.h"

#include <cctype>

namespace stashwick::PageData {
namespace {

qsizetype findKey(QStringView text, QStringView key, qsizetype from, Qt::CaseSensitivity sensitivity)
{
    return sensitivity == Qt::CaseSensitive ? text.indexOf(key, from) : indexOfIgnoringCase(text, key, from);
}

// The end of a JSON string body starting at `from`: the first quote that no backslash
// escapes, or -1 when the text ends first.
qsizetype closingQuote(QStringView text, qsizetype from)
{
    for (qsizetype at = from; at < text.size(); ++at) {
        if (text[at] == u'\\')
            ++at;
        else if (text[at] == u'"')
            return at;
    }
    return -1;
}

// Where `c` first stands after the first `marker`, or -1.
qsizetype indexAfterFirst(QStringView text, QStringView marker, QChar c)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? -1 : text.indexOf(c, at + marker.size());
}

QString stringOpening(QStringView key)
{
    return u'"' + key.toString() + QStringLiteral("\":\"");
}

// A character of a string body as the platform's JSON reader sees it: a lone surrogate,
// which no UTF-8 text can hold, reads as "?".
QChar plainCharacter(QStringView body, qsizetype at)
{
    const QChar c = body[at];
    if (c.isHighSurrogate() && at + 1 < body.size() && body[at + 1].isLowSurrogate())
        return c;
    if (c.isLowSurrogate() && at > 0 && body[at - 1].isHighSurrogate())
        return c;
    return c.isSurrogate() ? QChar(u'?') : c;
}

// The code unit that four hex digits at `at` write, or nothing.
std::optional<char16_t> hexUnit(QStringView body, qsizetype at)
{
    if (body.size() - at < 4)
        return std::nullopt;
    bool ok = false;
    const uint unit = body.sliced(at, 4).toUInt(&ok, 16);
    // toUInt takes a sign or spaces too; an escape takes only digits.
    for (const QChar c : body.sliced(at, 4))
        ok = ok && std::isxdigit(c.unicode() < 0x80 ? int(c.unicode()) : 0);
    return ok ? std::optional(char16_t(unit)) : std::nullopt;
}

std::optional<QChar> controlEscape(QChar escaped)
{
    switch (escaped.unicode()) {
    case u'b': return QChar(u'\b');
    case u'f': return QChar(u'\f');
    case u'n': return QChar(u'\n');
    case u'r': return QChar(u'\r');
    case u't': return QChar(u'\t');
    }
    return std::nullopt;
}

} // namespace

qsizetype indexOfIgnoringCase(QStringView text, QStringView needle, qsizetype from)
{
    const QStringView rest = needle.sliced(1);
    // In a page of JSON the first character, a quote, stands every few characters: the
    // second one, folded as the comparison folds it, turns most of them away first.
    const char16_t second = rest.isEmpty() ? 0 : QChar::toCaseFolded(rest.front().unicode());
    for (qsizetype at = text.indexOf(needle.front(), from); at >= 0; at = text.indexOf(needle.front(), at + 1)) {
        if (text.size() - at < needle.size())
            return -1;
        if (!rest.isEmpty() && QChar::toCaseFolded(text[at + 1].unicode()) != second)
            continue;
        if (text.sliced(at + 1, rest.size()).compare(rest, Qt::CaseInsensitive) == 0)
            return at;
    }
    return -1;
}

std::optional<QStringView> scriptAfter(QStringView html, QStringView marker)
{
    const qsizetype open = indexAfterFirst(html, marker, u'>');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = html.indexOf(u"</script>", open + 1);
    if (close < 0)
        return std::nullopt;
    return html.sliced(open + 1, close - open - 1).trimmed();
}

std::optional<QStringView> scriptWithId(QStringView html, QStringView id)
{
    return scriptAfter(html, QStringLiteral("id=\"") + id.toString() + u'"');
}

QList<QStringView> scriptsOfType(QStringView html, QStringView type)
{
    QList<QStringView> found;
    qsizetype from = 0;
    while ((from = indexOfIgnoringCase(html, u"<script", from)) >= 0) {
        const qsizetype tagEnd = html.indexOf(u'>', from);
        if (tagEnd < 0)
            break;
        const qsizetype close = indexOfIgnoringCase(html, u"</script", tagEnd);
        if (close < 0)
            break;
        if (html.sliced(from, tagEnd - from).contains(type, Qt::CaseInsensitive))
            found << html.sliced(tagEnd + 1, close - tagEnd - 1);
        from = close;
    }
    return found;
}

std::optional<QString> stringAfter(QStringView text, QStringView key, StringEnd end, Qt::CaseSensitivity sensitivity)
{
    const QString opening = stringOpening(key);
    for (qsizetype at = findKey(text, opening, 0, sensitivity); at >= 0;
         at = findKey(text, opening, at + 1, sensitivity)) {
        const qsizetype body = at + opening.size();
        const qsizetype close = end == StringEnd::NextQuote ? text.indexOf(u'"', body) : closingQuote(text, body);
        // A string that never closes leaves no later key a closed string either: the key's
        // own quotes would have closed it.
        if (close < 0)
            return std::nullopt;
        if (close > body || end == StringEnd::ClosingQuote)
            return text.sliced(body, close - body).toString();
    }
    return std::nullopt;
}

QStringList stringsAfter(QStringView text, QStringView key)
{
    const QString opening = stringOpening(key);
    QStringList found;
    qsizetype from = 0;
    for (qsizetype at; (at = text.indexOf(opening, from)) >= 0;) {
        const qsizetype body = at + opening.size();
        const qsizetype close = text.indexOf(u'"', body);
        if (close < 0)
            break;
        if (close == body) {
            from = at + 1;
            continue;
        }
        found << text.sliced(body, close - body).toString();
        from = close + 1;
    }
    return found;
}

std::optional<QString> decodedStringBody(QStringView body)
{
    QString decoded;
    decoded.reserve(body.size());
    for (qsizetype at = 0; at < body.size(); ++at) {
        const QChar c = body[at];
        if (c != u'\\') {
            decoded += plainCharacter(body, at);
            continue;
        }
        if (++at == body.size())
            return std::nullopt;
        const QChar escaped = body[at];
        if (escaped == u'u') {
            const auto unit = hexUnit(body, at + 1);
            if (!unit)
                return std::nullopt;
            decoded += QChar(*unit);
            at += 4;
        } else if (const auto control = controlEscape(escaped)) {
            decoded += *control;
        } else if (const QChar plain = plainCharacter(body, at); plain.unicode() < 0x80) {
            // Any other ASCII character escapes to itself, as the platform's JSON reader
            // takes it.
            decoded += plain;
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

std::optional<QStringView> bracketsAfter(QStringView text, QStringView key)
{
    const qsizetype open = indexAfterFirst(text, key, u'[');
    if (open < 0)
        return std::nullopt;
    qsizetype depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        if (text[i] == u'[')
            ++depth;
        else if (text[i] == u']' && --depth == 0)
            return text.sliced(open, i - open + 1);
    }
    return std::nullopt;
}

} // namespace stashwick::PageData
