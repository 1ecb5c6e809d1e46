/*
 * Turns WebVTT text into timed cues, finds the cue for a play time, and converts transcripts to
 * and from JSON. Parsing narrows step by step: line ends are unified, blank lines split the text
 * into blocks, and a block gives one cue or nothing, so a bad block costs only itself. Within a
 * block, the two sides of the arrow go through the timestamp parser, while the lines below lose
 * their tags and outer blanks. Cues keep the order of the text, and the lookup relies on that
 * order when cues overlap.
 */
#include "core/Transcript.h"

#include "core/JsonCoding.h"

#include <QJsonArray>

#include <charconv>
#include <cmath>
#include <string>

namespace stashwick {
namespace {

// In seconds, 604800 in all. The bound itself is still accepted: "168:00:00" passes.
constexpr double kLongestTimestamp = 7 * 24 * 3600;

// WebVTT separates a timestamp from its neighbours with spaces or tabs.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Drops the cue settings that may follow an end time: " 00:04.000 align:start" gives "00:04.000".
// Text of blanks alone gives an empty view.
QStringView firstWord(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isBlank(text[begin]))
        ++begin;
    qsizetype end = begin;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    return text.sliced(begin, end - begin);
}

// A decimal number with a point as its only separator, whatever the user's locale.
std::optional<double> parseDecimal(QStringView piece)
{
    std::string ascii;
    ascii.reserve(piece.size());
    for (const QChar c : piece) {
        // Checked before the cast to char, which would keep only the low byte: U+0130 would turn
        // into the digit "0".
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // The number must fill the whole piece: "12x" stops early and is refused, and an empty piece
    // is an error.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Drops each stretch from "<" to the next ">": "<v Ann>Hi</v>" gives "Hi". A "<" that is never
// closed stays, with all that follows it, so "a < b" is unchanged.
QString withoutTags(const QString &text)
{
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(u'<', from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'>', open);
        if (close < 0)
            break;
        result += QStringView(text).sliced(from, open - from);
        from = close + 1;
    }
    result += QStringView(text).sliced(from);
    return result;
}

QString trimmedOfBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// A block's cue: the first line holding "-->" times it, the lines after it are its text.
std::optional<TranscriptCue> cueOfBlock(const QString &block)
{
    // Skipping empty parts matters when three line ends stand in a row: the split into blocks then
    // leaves a line end at the start of the next block.
    const QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
    qsizetype timing = 0;
    while (timing < lines.size() && !lines[timing].contains(QLatin1String("-->")))
        ++timing;
    // A header or a note without an arrow ends here and yields no cue.
    if (timing == lines.size())
        return std::nullopt;
    const QStringList sides = lines[timing].split(QLatin1String("-->"));
    if (sides.size() != 2)
        return std::nullopt;
    const auto start = TranscriptCue::parseTimestamp(sides[0]);
    const auto end = TranscriptCue::parseTimestamp(sides[1]);
    // An empty or reversed span is refused, as no time could ever fall inside it.
    if (!start || !end || !(*start < *end))
        return std::nullopt;
    // Lines are joined before tags are removed, so a tag that opens on one line and closes on the
    // next goes too.
    const QString text = trimmedOfBlanks(withoutTags(lines.sliced(timing + 1).join(u' ')));
    if (text.isEmpty())
        return std::nullopt;
    return TranscriptCue{*start, *end, text};
}

} // namespace

std::optional<double> TranscriptCue::parseTimestamp(const QString &text)
{
    const QList<QStringView> pieces = firstWord(text).split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    double total = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const auto number = parseDecimal(pieces[i]);
        // std::from_chars also reads "inf" and "nan", hence the test for a finite number.
        if (!number || !std::isfinite(*number) || *number < 0)
            return std::nullopt;
        // Minutes and seconds stay below 60; hours are bounded only by the total.
        const bool isMinutesOrSeconds = i >= pieces.size() - 2;
        if (isMinutesOrSeconds && *number >= 60)
            return std::nullopt;
        // Each further piece moves the earlier ones up by a factor of 60: "1:02:03.5" runs through
        // 1, 62 and 3723.5.
        total = total * 60 + *number;
    }
    // Huge hours such as "1e308" are finite on their own but overflow to infinity in the
    // multiplication.
    if (!std::isfinite(total) || total > kLongestTimestamp)
        return std::nullopt;
    return total;
}

QJsonObject TranscriptCue::toJson() const
{
    return JsonWriter().set("start", start).set("end", end).set("text", text).object();
}

TranscriptCue TranscriptCue::fromJson(const JsonReader &reader)
{
    return {reader.number("start"), reader.number("end"), reader.string("text")};
}

size_t qHash(const TranscriptCue &cue, size_t seed) noexcept
{
    return qHashMulti(seed, cue.start, cue.end, cue.text);
}

std::optional<Transcript> Transcript::fromWebVTT(const QString &webVTT, const QString &locale)
{
    // WebVTT ends lines with CRLF, LF or a lone CR; a lone CR left in place would glue a
    // whole file into one line and lose every cue.
    QString text = webVTT;
    // Pairs must go first. Were the lone CR replaced before them, each CRLF would become two line
    // ends, and a cue's timing would be split from its text.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');

    Transcript transcript{locale, {}};
    for (const QString &block : text.split(QLatin1String("\n\n"))) {
        if (auto cue = cueOfBlock(block))
            transcript.cues.append(std::move(*cue));
    }
    if (transcript.cues.isEmpty())
        return std::nullopt;
    return transcript;
}

std::optional<TranscriptCue> Transcript::cue(double time) const
{
    // A linear search, since cues may overlap or be out of order; a binary search would need them
    // sorted.
    for (const TranscriptCue &candidate : cues) {
        if (candidate.contains(time))
            return candidate;
    }
    return std::nullopt;
}

QString Transcript::plainText() const
{
    QStringList texts;
    texts.reserve(cues.size());
    for (const TranscriptCue &cue : cues)
        texts.append(cue.text);
    return texts.join(u' ');
}

QByteArray Transcript::toJson() const
{
    QJsonArray cueObjects;
    for (const TranscriptCue &cue : cues)
        cueObjects.append(cue.toJson());
    return JsonWriter().set("locale", locale).set("cues", cueObjects).compact();
}

Transcript Transcript::fromJson(const QByteArray &bytes)
{
    const JsonReader reader = JsonReader::document(bytes);
    Transcript transcript{reader.string("locale"), {}};
    // Times are taken as stored, without the checks made on WebVTT: a cue whose end is not after
    // its start loads, but no time ever finds it.
    for (const QJsonValue &value : reader.array("cues"))
        transcript.cues.append(TranscriptCue::fromJson(JsonReader(value)));
    return transcript;
}

} // namespace stashwick
