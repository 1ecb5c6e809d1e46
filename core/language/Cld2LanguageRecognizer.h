// The language recogniser backed by CLD2: its best guess, with the share of the text in
// that language as the probability. It is a library of its own so that what does not guess
// languages (the share command) does not load CLD2's tables.
#pragma once

#include "core/LanguageRecognizer.h"

#include <QString>
#include <optional>

namespace stashwick {

class Cld2LanguageRecognizer : public LanguageRecognizer {
public:
    std::optional<LanguageHypothesis> dominantLanguage(const QString &text) const override;

    // CLD2's code for a language as a BCP 47 code in the form the rest of the program
    // uses: "iw" becomes "he", "no" becomes "nb", Simplified Chinese "zh" becomes "zh-Hans".
    static QString languageTag(const char *cld2Code);
};

namespace SpokenLanguage {
// SpokenLanguage::guess with this recogniser.
std::optional<QString> guess(const std::optional<QString> &caption);
} // namespace SpokenLanguage

} // namespace stashwick
