/*
 * Asks CLD2 for the main language of a text and reports it as a language tag with a probability. A
 * guess first makes sure that the library is open, then runs the detection on UTF-8, and last
 * translates CLD2's own code into the tag. A library that does not open and a language that CLD2
 * cannot tell both end in no guess.
 */
#include "core/language/Cld2LanguageRecognizer.h"

#include "core/SpokenLanguage.h"
#include "core/language/Cld2Library.h"

#include <QByteArray>

#include <cstdio> // compact_lang_det.h uses FILE without including it
#include <limits>

#include <cld2/public/compact_lang_det.h>
#include <unicode/locid.h>

namespace stashwick {

QString Cld2LanguageRecognizer::languageTag(const char *cld2Code)
{
    const QByteArray code(cld2Code);
    // CLD2 names Simplified Chinese "zh" and Norwegian Bokmål "no"; the script and the
    // Bokmål code are what speech locales are named by.
    if (code == "zh")
        return QStringLiteral("zh-Hans");
    if (code == "no")
        return QStringLiteral("nb");
    UErrorCode status = U_ZERO_ERROR;
    // Parsing the code as a tag and writing it out again lets ICU replace outdated codes with
    // current ones.
    const icu::Locale locale = icu::Locale::forLanguageTag(code.constData(), status);
    UErrorCode tagStatus = U_ZERO_ERROR;
    const std::string tag = locale.toLanguageTag<std::string>(tagStatus); // iw -> he, jw -> jv
    // A code that ICU cannot handle is passed on as CLD2 wrote it.
    if (U_FAILURE(status) || U_FAILURE(tagStatus))
        return QString::fromLatin1(code);
    return QString::fromStdString(tag);
}

Cld2LanguageRecognizer::Cld2LanguageRecognizer(const char *libraryFile) : m_libraryFile(libraryFile) {}

std::optional<LanguageHypothesis> Cld2LanguageRecognizer::dominantLanguage(const QString &text) const
{
    // Must come before any call into CLD2, LanguageCode included, since those calls are forwarded
    // to the opened library.
    if (const std::optional<QString> error = forwarding::openingError(Cld2Library::kLibrary, m_libraryFile)) {
        qWarning("No language is guessed: CLD2 could not be loaded (%s).", qPrintable(*error));
        return std::nullopt;
    }
    const QByteArray utf8 = text.toUtf8();
    // CLD2 takes the length as an int, so a longer text is judged by its beginning only.
    const int length = static_cast<int>(std::min<qsizetype>(utf8.size(), std::numeric_limits<int>::max()));
    CLD2::Language languages[3];
    int percents[3] = {};
    double scores[3] = {};
    int textBytes = 0;
    bool isReliable = false;
    int validPrefixBytes = 0;
    const CLD2::Language best = CLD2::ExtDetectLanguageSummaryCheckUTF8(
        utf8.constData(), length, /*is_plain_text=*/true, /*cld_hints=*/nullptr, /*flags=*/0, languages, percents,
        scores, /*resultchunkvector=*/nullptr, &textBytes, &isReliable, &validPrefixBytes);
    if (best == CLD2::UNKNOWN_LANGUAGE || best == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    // The share comes from the entry for the chosen language, which need not be the first: 87
    // percent gives 0.87. It stays 0 when none of the three entries matches.
    int percent = 0;
    for (int i = 0; i < 3; ++i) {
        if (languages[i] == best) {
            percent = percents[i];
            break;
        }
    }
    return LanguageHypothesis{languageTag(CLD2::LanguageCode(best)), percent / 100.0};
}

std::optional<QString> SpokenLanguage::guess(const std::optional<QString> &caption)
{
    // Built once and shared by later calls. Construction only stores the file name; opening waits
    // for a guess.
    static const Cld2LanguageRecognizer recognizer;
    return guess(caption, recognizer);
}

} // namespace stashwick
