// Regular expressions in ICU's dialect (possessive quantifiers, \b, inline flags), with a
// time limit so that a hostile page cannot stall a save in backtracking.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace stashwick {

class Regex {
public:
    enum Flag { None = 0, CaseInsensitive = 1, DotMatchesLineBreaks = 2 };

    // Throws std::invalid_argument for a pattern ICU cannot compile: patterns are ours.
    explicit Regex(const QString &pattern, int flags = None);
    ~Regex();
    Regex(Regex &&) noexcept;
    Regex &operator=(Regex &&) noexcept;

    struct Match {
        qsizetype start = 0;
        qsizetype end = 0;
        // Group 0 is the whole match; a group that took no part is a null QString.
        QStringList groups;
    };

    // The first match at or after `from`, or nothing when there is none or the time
    // limit ran out.
    std::optional<Match> firstMatch(const QString &text, qsizetype from = 0) const;
    // Every match, left to right, until the text or the time limit ends.
    QList<Match> allMatches(const QString &text) const;

    // A compiled pattern shared between calls and threads: compiling costs more than
    // matching a typical page. Throws std::invalid_argument like the constructor.
    static std::shared_ptr<const Regex> cached(const QString &pattern, int flags = None);

    // ICU counts its time limit in steps of roughly a millisecond.
    static constexpr int kTimeLimitSteps = 1000;

    // How many searches in this process ran out of time. The limit is a last guard: a
    // pattern that meets page text should never reach it, and this count shows when one does.
    static std::uint64_t timeLimitHits();

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

} // namespace stashwick
