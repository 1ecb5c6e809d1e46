// The language recogniser backed by CLD2: its best guess, with the share of the text in
// that language as the probability.
#pragma once

#include "core/LanguageRecognizer.h"
#include "core/language/Cld2Library.h"

#include <QString>
#include <optional>

namespace stashwick {

class Cld2LanguageRecognizer : public LanguageRecognizer {
public:
    // `libraryFile` is CLD2's code, which the recogniser opens before its guesses; while it
    // cannot, it guesses nothing and says why on the log (Cld2Library.h).
    explicit Cld2LanguageRecognizer(const char *libraryFile = Cld2Library::kLibrary.file);

    std::optional<LanguageHypothesis> dominantLanguage(const QString &text) const override;

    // CLD2's code for a language as a BCP 47 code in the form the rest of the program
    // uses: "iw" becomes "he", "no" becomes "nb", Simplified Chinese "zh" becomes "zh-Hans".
    static QString languageTag(const char *cld2Code);

private:
    const char *m_libraryFile;
};

namespace SpokenLanguage {
// SpokenLanguage::guess with this recogniser.
std::optional<QString> guess(const std::optional<QString> &caption);
} // namespace SpokenLanguage

} // namespace stashwick
