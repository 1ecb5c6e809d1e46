/*
 * Guesses the language of a caption and picks the matching locale from a list of available ones.
 * `guess` strips the caption and asks the recogniser; `locale` is independent of it and narrows
 * the list by language, then by region. ICU does the parsing of identifiers, so that both
 * spellings compare by their parts.
 */
#include "core/SpokenLanguage.h"

#include "core/LanguageRecognizer.h"
#include "web/Regex.h"

#include <unicode/locid.h>

#include <algorithm>

namespace stashwick::SpokenLanguage {
namespace {

constexpr double kLeastProbability = 0.8;

// Hashtags, mentions and addresses say nothing about the spoken language.
QString withoutTagsAndAddresses(const QString &caption)
{
    // A match runs to the next whitespace, so anything attached goes too: "#hola,amigo" disappears
    // whole.
    static const Regex pattern(QStringLiteral(R"([#@]\S+|https?://\S+)"));
    QString result;
    qsizetype from = 0;
    for (const Regex::Match &match : pattern.allMatches(caption)) {
        // Needs the matches in ascending order without overlap, since `from` is the end of the one
        // before.
        result += QStringView(caption).sliced(from, match.start - from);
        result += u' ';
        from = match.end;
    }
    result += QStringView(caption).sliced(from);
    return result;
}

struct LanguageParts {
    QByteArray language; // empty when absent
    QByteArray script;
    QByteArray region;
};

icu::Locale parseLocale(const QString &identifier)
{
    // Identifiers come as BCP 47 tags ("en-US") or in ICU's own form ("en_US").
    QString tag = identifier;
    tag.replace(u'_', u'-');
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_SUCCESS(status))
        return locale;
    // The fallback gets the identifier as it came, underscores included.
    return icu::Locale(identifier.toLatin1().constData());
}

LanguageParts partsOf(const QString &identifier)
{
    const icu::Locale locale = parseLocale(identifier);
    if (locale.isBogus())
        return {};
    // The parts are copied into byte arrays because ICU's pointers belong to the local `locale`.
    return {locale.getLanguage(), locale.getScript(), locale.getCountry()};
}

// The region a language is most likely spoken in (en -> US, zh-Hant -> TW).
QByteArray likelyRegion(const LanguageParts &parts)
{
    // The wanted region is left out on purpose: ICU would keep it instead of suggesting one.
    QByteArray tag = parts.language.isEmpty() ? QByteArray("und") : parts.language;
    if (!parts.script.isEmpty())
        tag += '-' + parts.script;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.constData(), status);
    // ICU calls do nothing once the status holds an error, so one check at the end covers both.
    locale.addLikelySubtags(status);
    return U_SUCCESS(status) ? QByteArray(locale.getCountry()) : QByteArray();
}

struct Candidate {
    QString identifier;
    QByteArray region;
};

const Candidate *firstInRegion(const QList<Candidate> &candidates, const QByteArray &region)
{
    const auto it = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const Candidate &candidate) { return candidate.region == region; });
    return it == candidates.end() ? nullptr : &*it;
}

} // namespace

std::optional<QString> guess(const std::optional<QString> &caption, const LanguageRecognizer &recognizer)
{
    if (!caption)
        return std::nullopt;
    const auto hypothesis = recognizer.dominantLanguage(withoutTagsAndAddresses(*caption));
    // Exactly 0.8 is enough; the negated comparison also refuses a NaN.
    if (!hypothesis || !(hypothesis->probability >= kLeastProbability))
        return std::nullopt;
    return hypothesis->language;
}

// Returns an identifier spelled as in `available`. For "zh-Hant" with "zh_CN" and "zh_TW", no
// candidate lacks a region, so the likely region TW decides. For "en-AU" with "en_IN" and "en_GB",
// neither AU nor the likely US is there, and the alphabetically first, "en_GB", is taken.
std::optional<QString> locale(const QString &language, const QStringList &available)
{
    const LanguageParts wanted = partsOf(language);
    QList<Candidate> candidates;
    for (const QString &identifier : available) {
        const LanguageParts parts = partsOf(identifier);
        if (parts.language == wanted.language)
            candidates.append({identifier, parts.region});
    }
    if (candidates.isEmpty())
        return std::nullopt;
    // A wanted language without a region matches a candidate without one here, so "en" prefers
    // "en" to "en_US".
    if (const Candidate *sameRegion = firstInRegion(candidates, wanted.region))
        return sameRegion->identifier;
    const QByteArray region = likelyRegion(wanted);
    if (const Candidate *likely = region.isEmpty() ? nullptr : firstInRegion(candidates, region))
        return likely->identifier;
    // min_element keeps the earliest of equal identifiers.
    return std::min_element(candidates.begin(), candidates.end(),
                            [](const Candidate &a, const Candidate &b) { return a.identifier < b.identifier; })
        ->identifier;
}

} // namespace stashwick::SpokenLanguage
