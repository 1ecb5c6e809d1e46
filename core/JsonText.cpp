/*
 * Appends JSON text straight to a byte array. The append functions add one string, number or value
 * each; JsonObjectText builds an object from them and merges in, at their sorted places, the
 * members that JsonMemberTexts holds as finished text. For that merge, members must be written in
 * ascending key order, and close() comes last, since it writes the members still waiting before
 * the brace.
 */
#include "core/JsonText.h"

#include "core/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace stashwick {
namespace {

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

constexpr char16_t kByteOrderMark = 0xfeff;

void appendEscapedUnit(QByteArray &out, char16_t unit)
{
    out += "\\u";
    out += hexDigit(unit >> 12 & 0xf);
    out += hexDigit(unit >> 8 & 0xf);
    out += hexDigit(unit >> 4 & 0xf);
    out += hexDigit(unit & 0xf);
}

// Takes units below 0x80 only. 0x7f is not a plain unit but needs no escape in JSON, so it goes
// out as it is.
void appendAsciiUnit(QByteArray &out, char16_t unit)
{
    switch (unit) {
    case u'"': out += "\\\""; return;
    case u'\\': out += "\\\\"; return;
    case u'\b': out += "\\b"; return;
    case u'\f': out += "\\f"; return;
    case u'\n': out += "\\n"; return;
    case u'\r': out += "\\r"; return;
    case u'\t': out += "\\t"; return;
    default:
        if (unit < 0x20)
            appendEscapedUnit(out, unit);
        else
            out += char(unit);
    }
}

// Expects a code of 0x80 or more, since the shortest form here has two bytes. Each branch writes
// all bytes but the last, which the final line adds: U+20AC gives e2, 82 and then ac.
void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x800) {
        out += char(0xc0 | code >> 6);
    } else if (code < 0x10000) {
        out += char(0xe0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3f));
    } else {
        out += char(0xf0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3f));
        out += char(0x80 | (code >> 6 & 0x3f));
    }
    out += char(0x80 | (code & 0x3f));
}

// Printable ASCII other than the quote and the backslash: written as it is.
bool isPlainUnit(char16_t unit)
{
    return unit >= 0x20 && unit < 0x7f && unit != u'"' && unit != u'\\';
}

// Plain units make up most of a library file: a run of them goes in at once, not unit by unit.
const char16_t *appendPlainRun(QByteArray &out, const char16_t *unit, const char16_t *end)
{
    const char16_t *runEnd = unit;
    while (runEnd != end && isPlainUnit(*runEnd))
        ++runEnd;
    // An empty run leaves the position unchanged, and the caller handles that unit itself.
    if (runEnd == unit)
        return unit;
    const qsizetype at = out.size();
    out.resize(at + (runEnd - unit));
    // Taken after the resize, which may have moved the buffer.
    char *to = out.data() + at;
    while (unit != runEnd)
        *to++ = char(*unit++);
    return runEnd;
}

} // namespace

void appendJsonString(QByteArray &out, QStringView text)
{
    out += '"';
    const char16_t *unit = text.utf16();
    const char16_t *const end = unit + text.size();
    // A reader drops a byte order mark from the start of text written out plainly, so
    // text that starts with one would lose it on its way back.
    if (unit != end && *unit == kByteOrderMark)
        appendEscapedUnit(out, *unit++);
    while (unit != end) {
        unit = appendPlainRun(out, unit, end);
        if (unit == end)
            break;
        // This unit ended the plain run, so it needs an escape or a check of its own; taking it
        // here moves the loop on.
        const char16_t first = *unit++;
        if (first < 0x80) {
            appendAsciiUnit(out, first);
        } else if (!QChar::isSurrogate(first)) {
            appendUtf8(out, first);
        } else if (QChar::isHighSurrogate(first) && unit != end && QChar::isLowSurrogate(*unit)) {
            // The pair d83d de00 becomes U+1F600, four bytes of UTF-8, and both units are
            // consumed.
            appendUtf8(out, QChar::surrogateToUcs4(first, *unit++));
        } else {
            // A surrogate without its partner has no UTF-8 form.
            appendEscapedUnit(out, first);
        }
    }
    out += '"';
}

void appendJsonNumber(QByteArray &out, double value)
{
    // Whole numbers go out as integers, 3.0 as 3; others get the fewest digits that read back as
    // the same double. Neither branch gives valid JSON for NaN or an infinity, so callers must
    // refuse those first.
    if (value == std::trunc(value) && std::fabs(value) <= kLargestExactInteger)
        appendJsonInteger(out, std::int64_t(value));
    else
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void appendJsonInteger(QByteArray &out, std::int64_t value)
{
    // The longest value takes 20 characters: 19 digits and a sign. Digits come out lowest first,
    // so the buffer fills from its end.
    char digits[24];
    char *cursor = digits + sizeof digits;
    // Negated as unsigned because the smallest value has no positive counterpart: -2^63 gives the
    // magnitude 2^63 without overflow.
    std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
    // The body runs once even for zero, which gives "0".
    do {
        *--cursor = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--cursor = '-';
    out.append(cursor, digits + sizeof digits - cursor);
}

void appendJsonValue(QByteArray &out, const QJsonValue &value)
{
    // QJsonDocument takes only an array or object at its top, so the value travels in a
    // one-element array whose brackets are then left out: of "[5]" only the byte from 1 up to 2 is
    // copied.
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Text or a key inside that starts with a byte order mark keeps it only escaped, as in
    // appendJsonString. In compact text a quote before the mark's bytes opens a string, or is
    // an escaped quote inside one, where an escaped mark reads the same.
    static constexpr char kQuotedMark[] = "\"\xEF\xBB\xBF";
    const qsizetype end = list.size() - 1;
    qsizetype from = 1;
    for (qsizetype at; (at = list.indexOf(kQuotedMark, from)) >= 0 && at < end; from = at + 4) {
        // Copies up to and including the quote; the search then resumes at + 4, past the quote and
        // the mark's three bytes.
        out.append(list.constData() + from, at + 1 - from);
        appendEscapedUnit(out, kByteOrderMark);
    }
    out.append(list.constData() + from, end - from);
}

JsonMemberTexts::JsonMemberTexts(const QJsonObject &object) : JsonMemberTexts(otherThan(object, {})) {}

JsonMemberTexts JsonMemberTexts::fromMembers(QList<Member> members)
{
    JsonMemberTexts texts;
    // Without members no data is allocated, and members() answers with its shared empty list.
    if (members.isEmpty())
        return texts;
    const auto byKey = [](const Member &a, const Member &b) { return a.key < b.key; };
    if (!std::is_sorted(members.cbegin(), members.cend(), byKey))
        std::stable_sort(members.begin(), members.end(), byKey);
    // Of a run of equal keys the last one stays.
    const auto last =
        std::unique(members.rbegin(), members.rend(), [](const Member &a, const Member &b) { return a.key == b.key; });
    // Going backwards gathers the kept members at the end, so the front is erased: for a=1, a=2,
    // b=3, last.base() points at a=2. This relies on the stable sort keeping equal keys in their
    // given order.
    members.erase(members.begin(), last.base());
    // Kept for as long as the record is: the room each text grew into while it was written
    // goes.
    for (Member &member : members)
        member.text.squeeze();
    members.squeeze();
    auto data = new Data;
    data->members = std::move(members);
    texts.m_data = QExplicitlySharedDataPointer<const Data>(data);
    return texts;
}

// Turns each member whose key is not in `known` into text once, ready to be copied into later
// writes; an empty `known` keeps them all.
JsonMemberTexts JsonMemberTexts::otherThan(const QJsonObject &object, std::span<const QLatin1StringView> known)
{
    QList<Member> members;
    for (auto member = object.constBegin(); member != object.constEnd(); ++member) {
        if (std::find(known.begin(), known.end(), member.key()) != known.end())
            continue;
        QByteArray text;
        appendJsonValue(text, member.value());
        members.append({member.key(), std::move(text)});
    }
    return fromMembers(std::move(members));
}

const QList<JsonMemberTexts::Member> &JsonMemberTexts::members() const
{
    static const QList<Member> kNone;
    return m_data ? m_data->members : kNone;
}

bool JsonMemberTexts::contains(const QString &key) const
{
    const QList<Member> &all = members();
    return std::any_of(all.cbegin(), all.cend(), [&](const Member &member) { return member.key == key; });
}

QJsonObject JsonMemberTexts::toObject() const
{
    QJsonObject object;
    // The brackets make a bare value such as 5 a document that can be parsed.
    for (const Member &member : members())
        object.insert(member.key, QJsonDocument::fromJson('[' + member.text + ']').array().first());
    return object;
}

// `others` may be null; otherwise it must outlive this object, which walks its list.
JsonObjectText::JsonObjectText(QByteArray &out, const JsonMemberTexts *others) : m_out(out), m_others(others)
{
    if (m_others)
        m_nextOther = m_others->members().cbegin();
    m_out += '{';
}

void JsonObjectText::openMember(QStringView key)
{
    if (!std::exchange(m_empty, false))
        m_out += ',';
    appendJsonString(m_out, key);
    m_out += ':';
}

// Writes the waiting members whose keys sort before `key`, or all of them for null: with b and d
// waiting, c lets out b. A waiting member equal to `key` is not dropped but follows later, so the
// two sets of keys must not overlap.
void JsonObjectText::writeOthersBefore(const char *key)
{
    if (!m_others)
        return;
    for (; m_nextOther != m_others->members().cend(); ++m_nextOther) {
        if (key && m_nextOther->key.compare(QLatin1StringView(key)) >= 0)
            return;
        openMember(m_nextOther->key);
        m_out += m_nextOther->text;
    }
}

// The key is copied without escaping, so it must be ASCII free of quotes, backslashes and control
// characters. The caller must append exactly one value to the returned array before the next
// member.
QByteArray &JsonObjectText::raw(const char *key)
{
    Q_ASSERT(!m_lastKey || std::strcmp(m_lastKey, key) < 0);
    writeOthersBefore(key);
    if (!std::exchange(m_empty, false))
        m_out += ',';
    m_lastKey = key;
    m_out += '"';
    m_out += key;
    m_out += "\":";
    return m_out;
}

JsonObjectText &JsonObjectText::string(const char *key, QStringView value)
{
    appendJsonString(raw(key), value);
    return *this;
}

JsonObjectText &JsonObjectText::optionalString(const char *key, const std::optional<QString> &value)
{
    return value ? string(key, QStringView(*value)) : *this;
}

JsonObjectText &JsonObjectText::number(const char *key, double value)
{
    // Checked before raw() writes the key, so a refused number leaves no key without a value.
    if (!std::isfinite(value))
        throw JsonEncodeError(QStringLiteral("\"%1\" is not a finite number").arg(QLatin1StringView(key)));
    appendJsonNumber(raw(key), value);
    return *this;
}

JsonObjectText &JsonObjectText::integer(const char *key, std::int64_t value)
{
    appendJsonInteger(raw(key), value);
    return *this;
}

JsonObjectText &JsonObjectText::optionalInteger(const char *key, const std::optional<std::int64_t> &value)
{
    return value ? integer(key, *value) : *this;
}

void JsonObjectText::close()
{
    writeOthersBefore(nullptr);
    m_out += '}';
}

} // namespace stashwick
