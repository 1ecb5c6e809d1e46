#include "web/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <QHash>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace stashwick {
namespace {

std::atomic<std::uint64_t> timeLimitHitCount{0};

icu::UnicodeString aliasOf(const QString &text)
{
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

std::shared_ptr<const Regex> Regex::cached(const QString &pattern, int flags)
{
    // Patterns come from our own code, so the cache stays small; the bound only guards
    // against a caller that builds patterns from page text.
    constexpr qsizetype kMaxCachedPatterns = 512;
    static std::mutex mutex;
    static QHash<QPair<QString, int>, std::shared_ptr<const Regex>> cache;
    const QPair<QString, int> key(pattern, flags);
    {
        std::lock_guard lock(mutex);
        if (const auto it = cache.constFind(key); it != cache.constEnd())
            return *it;
    }
    auto compiled = std::make_shared<const Regex>(pattern, flags);
    std::lock_guard lock(mutex);
    if (cache.size() >= kMaxCachedPatterns)
        cache.clear();
    cache.insert(key, compiled);
    return compiled;
}

std::uint64_t Regex::timeLimitHits()
{
    return timeLimitHitCount.load(std::memory_order_relaxed);
}

Regex::~Regex() = default;
Regex::Regex(Regex &&) noexcept = default;
Regex &Regex::operator=(Regex &&) noexcept = default;

std::optional<Regex::Match> Regex::firstMatch(const QString &text, qsizetype from) const
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = aliasOf(text);
    std::unique_ptr<icu::RegexMatcher> matcher(m_pattern->matcher(input, status));
    if (U_FAILURE(status))
        return std::nullopt;
    matcher->setTimeLimit(kTimeLimitSteps, status);
    const bool found = matcher->find(static_cast<int64_t>(from), status);
    if (status == U_REGEX_TIME_OUT)
        timeLimitHitCount.fetch_add(1, std::memory_order_relaxed);
    if (!found || U_FAILURE(status))
        return std::nullopt;
    Match match;
    match.start = matcher->start(status);
    match.end = matcher->end(status);
    for (int32_t group = 0; group <= matcher->groupCount(); ++group) {
        const int32_t start = matcher->start(group, status);
        const int32_t end = matcher->end(group, status);
        if (U_FAILURE(status))
            return std::nullopt;
        match.groups << (start < 0 ? QString() : QString(text.constData() + start, end - start));
    }
    return match;
}

QList<Regex::Match> Regex::allMatches(const QString &text) const
{
    QList<Match> matches;
    qsizetype from = 0;
    while (from <= text.size()) {
        auto match = firstMatch(text, from);
        if (!match)
            break;
        from = match->end > match->start ? match->end : match->end + 1;
        matches << std::move(*match);
    }
    return matches;
}

} // namespace stashwick
