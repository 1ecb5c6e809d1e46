#include "net/CookieDate.h"

#include <array>
#include <chrono>

namespace stashwick::CookieDate {
namespace {

bool isDelimiter(QChar character)
{
    const char16_t c = character.unicode();
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isDigit(QChar character)
{
    return character >= u'0' && character <= u'9';
}

// Reads `minDigits` to `maxDigits` digits at `at` that no further digit follows, moving `at`
// past them.
std::optional<int> digits(QStringView token, qsizetype &at, int minDigits, int maxDigits)
{
    int value = 0;
    int count = 0;
    while (at < token.size() && isDigit(token[at]) && count < maxDigits) {
        value = value * 10 + (token[at].unicode() - u'0');
        ++at;
        ++count;
    }
    if (count < minDigits || (at < token.size() && isDigit(token[at])))
        return std::nullopt;
    return value;
}

// A number of one to `maxDigits` digits at the token's start; anything after the first non-digit
// is ignored.
std::optional<int> leadingNumber(QStringView token, int minDigits, int maxDigits)
{
    qsizetype at = 0;
    return digits(token, at, minDigits, maxDigits);
}

struct TimeOfDay {
    int hour, minute, second;
};

// "h:m:s", each part one or two digits.
std::optional<TimeOfDay> timeOfDay(QStringView token)
{
    qsizetype at = 0;
    std::array<int, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (at >= token.size() || token[at++] != u':'))
            return std::nullopt;
        const std::optional<int> part = digits(token, at, 1, 2);
        if (!part)
            return std::nullopt;
        parts[i] = *part;
    }
    return TimeOfDay{parts[0], parts[1], parts[2]};
}

// 1 to 12 for a token that starts with a month's three-letter name, in any letter case.
std::optional<int> month(QStringView token)
{
    static constexpr std::array<QStringView, 12> names = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun",
                                                          u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    if (token.size() < 3)
        return std::nullopt;
    for (int i = 0; i < 12; ++i)
        if (token.first(3).compare(names[i], Qt::CaseInsensitive) == 0)
            return i + 1;
    return std::nullopt;
}

struct Parts {
    std::optional<TimeOfDay> time;
    std::optional<int> day, month, year;

    // Each token fills the first part it can stand for that is still missing, tried in this order.
    void take(QStringView token)
    {
        if (!time && (time = timeOfDay(token)))
            return;
        if (!day && (day = leadingNumber(token, 1, 2)))
            return;
        if (!month && (month = CookieDate::month(token)))
            return;
        if (!year)
            year = leadingNumber(token, 2, 4);
    }
};

// Two-digit years: 70 to 99 are the 1900s, 0 to 69 the 2000s.
int fullYear(int year)
{
    if (year >= 70 && year <= 99)
        return year + 1900;
    if (year <= 69)
        return year + 2000;
    return year;
}

std::optional<qint64> secondsOf(const Parts &parts)
{
    if (!parts.time || !parts.day || !parts.month || !parts.year)
        return std::nullopt;
    const int year = fullYear(*parts.year);
    const TimeOfDay time = *parts.time;
    if (year < 1601 || time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(*parts.month)),
                                           std::chrono::day(unsigned(*parts.day))};
    if (!date.ok())
        return std::nullopt;
    const qint64 days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

} // namespace

std::optional<qint64> parse(QStringView text)
{
    Parts parts;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && isDelimiter(text[at]))
            ++at;
        const qsizetype start = at;
        while (at < text.size() && !isDelimiter(text[at]))
            ++at;
        if (at > start)
            parts.take(text.sliced(start, at - start));
    }
    return secondsOf(parts);
}

} // namespace stashwick::CookieDate
