/*
 * Wraps ICU regular expressions for Qt strings. A pattern is compiled once in the constructor, and
 * every search then makes its own matcher over the caller's text without copying it. Finding all
 * matches repeats the single search from a moving offset. Offsets are UTF-16 units, the same in
 * ICU and QString, so they carry over unchanged.
 */
#include "links/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace stashwick {
namespace {

icu::UnicodeString aliasOf(const QString &text)
{
    // A read-only alias: the text must outlive the result and the matcher built on it.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()),
                              static_cast<int32_t>(text.size()));
}

uint32_t icuFlags(int flags)
{
    uint32_t result = 0;
    if (flags & Regex::CaseInsensitive)
        result |= UREGEX_CASE_INSENSITIVE;
    if (flags & Regex::DotMatchesLineBreaks)
        result |= UREGEX_DOTALL;
    return result;
}

} // namespace

Regex::Regex(const QString &pattern, int flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString source(reinterpret_cast<const char16_t *>(pattern.utf16()),
                                    static_cast<int32_t>(pattern.size()));
    m_pattern.reset(icu::RegexPattern::compile(source, icuFlags(flags), parseError, status));
    if (U_FAILURE(status) || !m_pattern)
        throw std::invalid_argument("invalid regular expression: " + pattern.toStdString());
}

Regex::~Regex() = default;
Regex::Regex(Regex &&) noexcept = default;
Regex &Regex::operator=(Regex &&) noexcept = default;

std::optional<Regex::Match> Regex::firstMatch(const QString &text, qsizetype from) const
{
    QList<Match> found;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    matcher->setTimeLimit(kTimeLimitSteps, status);
    // A time-out or an offset outside the text sets an error status, which callers see as no
    // match.
    if (!matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status))
        return std::nullopt;
    Match match;
    match.start = matcher->start(status);
    match.end = matcher->end(status);
    for (int32_t group = 0; group <= matcher->groupCount(); ++group) {
        const int32_t start = matcher->start(group, status);
        const int32_t end = matcher->end(group, status);
        if (U_FAILURE(status))
            return std::nullopt;
        // A group that took no part starts at -1. It is kept as a null string, so later groups
        // keep their numbers.
        match.groups << (start < 0 ? QString() : QString(text.constData() + start, end - start));
    }
    return match;
}

QList<Regex::Match> Regex::allMatches(const QString &text) const
{
    QList<Match> matches;
    qsizetype from = 0;
    // The end of the text is still searched, since an empty match may lie there. The time limit
    // applies to each search, not to the whole list.
    while (from <= text.size()) {
        auto match = firstMatch(text, from);
        if (!match)
            break;
        // An empty match must move on by one or it would be found forever. "a*" on "baa" gives
        // 0-0, 1-3 and 3-3, then from is 4 and the loop ends.
        from = match->end > match->start ? match->end : match->end + 1;
        matches << std::move(*match);
    }
    return matches;
}

} // namespace stashwick
