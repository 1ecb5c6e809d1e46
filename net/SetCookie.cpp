/*
 * Splits a Set-Cookie field at its semicolons into a name-value pair and attributes, and works out
 * from these when the cookie ends. parse goes over the field once from left to right and hands
 * each attribute to takeAttribute, which may replace what an earlier one of the same name left. An
 * unusable pair drops the whole cookie, while an unusable attribute does not. expiry then reads
 * maxAge and expires without changing them.
 */
#include "net/SetCookie.h"

#include "net/CookieDate.h"

#include <QUrl>
#include <algorithm>
#include <limits>

namespace stashwick {
namespace {

constexpr qint64 kLatest = std::numeric_limits<qint64>::max();
constexpr qint64 kEarliest = std::numeric_limits<qint64>::min();

// Takes off spaces and tabs alone. Qt's own trimmed() would also take 0xA0, which here may be the
// last byte of a UTF-8 character, as in C3 A0.
QStringView trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start);
}

bool holdsControl(QStringView text)
{
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            return true;
    return false;
}

// Digits with an optional leading "-", saturating far beyond any useful age.
std::optional<qint64> deltaSeconds(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.sliced(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The bound leaves room for ten times the value plus 9, so the arithmetic cannot overflow.
        // Once at kLatest the value stays there, and its negative still fits. Later characters are
        // still checked, so a stray letter makes the whole text unreadable.
        value = value > (kLatest - 9) / 10 ? kLatest : value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

// The domain's ASCII form, lowercase: a name written in UTF-8 (each byte one character here)
// becomes its punycode, as the host it must match is; one that has none stays as written.
QString asciiDomain(QStringView bytes)
{
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return bytes.toString().toLower();
    // Letter case is folded only once the bytes are read as text: folding them as Latin-1
    // would change the bytes of UTF-8.
    const QString text = QString::fromUtf8(bytes.toLatin1());
    // A replacement character means that the bytes were not valid UTF-8, so no ASCII form is
    // sought.
    const QByteArray ace = text.contains(QChar::ReplacementCharacter) ? QByteArray() : QUrl::toAce(text);
    return ace.isEmpty() ? bytes.toString() : QString::fromLatin1(ace).toLower();
}

void takeAttribute(SetCookie &cookie, QStringView name, QStringView value)
{
    if (value.size() > SetCookie::kMaxAttributeValueBytes)
        return;
    const auto is = [name](QStringView known) { return name.compare(known, Qt::CaseInsensitive) == 0; };
    if (is(u"expires")) {
        if (const std::optional<qint64> date = CookieDate::parse(value))
            cookie.expires = date;
    } else if (is(u"max-age")) {
        if (const std::optional<qint64> seconds = deltaSeconds(value))
            cookie.maxAge = seconds;
    } else if (is(u"domain")) {
        if (!value.isEmpty())
            cookie.domain = asciiDomain(value.startsWith(u'.') ? value.sliced(1) : value);
    } else if (is(u"path")) {
        // Unlike the attributes above, an unusable path clears an earlier one: "Path=/a; Path=b"
        // ends with no path.
        cookie.path = value.startsWith(u'/') ? std::optional(value.toString()) : std::nullopt;
    } else if (is(u"secure")) {
        cookie.secure = true;
    }
}

} // namespace

std::optional<SetCookie> SetCookie::parse(QStringView field)
{
    const qsizetype pairEnd = field.indexOf(u';');
    const QStringView pair = pairEnd < 0 ? field : field.first(pairEnd);
    const qsizetype equals = pair.indexOf(u'=');
    SetCookie cookie;
    const QStringView name = equals < 0 ? QStringView() : trimmed(pair.first(equals));
    const QStringView value = trimmed(equals < 0 ? pair : pair.sliced(equals + 1));
    if ((name.isEmpty() && value.isEmpty()) || name.size() + value.size() > kMaxNameAndValueBytes ||
        holdsControl(name) || holdsControl(value))
        return std::nullopt;
    cookie.name = name.toString();
    cookie.value = value.toString();
    qsizetype at = pairEnd;
    while (at >= 0) {
        const qsizetype next = field.indexOf(u';', at + 1);
        // `at` is the semicolon before the attribute. In "a=1; Secure" it is 3 and no other
        // follows, so the slice is 11 - 3 - 1 = 7 characters, " Secure".
        const QStringView attribute = field.sliced(at + 1, (next < 0 ? field.size() : next) - at - 1);
        const qsizetype attributeEquals = attribute.indexOf(u'=');
        if (attributeEquals < 0)
            takeAttribute(cookie, trimmed(attribute), {});
        else
            takeAttribute(cookie, trimmed(attribute.first(attributeEquals)),
                          trimmed(attribute.sliced(attributeEquals + 1)));
        at = next;
    }
    return cookie;
}

std::optional<qint64> SetCookie::expiry(qint64 now) const
{
    if (!maxAge)
        return expires;
    if (*maxAge <= 0)
        return kEarliest;
    // The limit is tested by subtraction because the sum itself could overflow. When `now` is zero
    // or less the sum cannot, and the subtraction is skipped because it could. A `now` of 1000 and
    // a maxAge of 60 give 1060.
    return now > 0 && *maxAge > kLatest - now ? kLatest : now + *maxAge;
}

} // namespace stashwick
