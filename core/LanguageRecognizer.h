// The seam to the natural-language recogniser that guesses which language a text is in;
// the real one is CLD2 (Cld2LanguageRecognizer.h), tests use fakes.
#pragma once

#include <QString>
#include <optional>

namespace stashwick {

struct LanguageHypothesis {
    QString language;       // a BCP 47 language code, with a script where it tells languages apart (zh-Hans)
    double probability = 0; // 0 to 1
};

class LanguageRecognizer {
public:
    virtual ~LanguageRecognizer() = default;

    // The recogniser's single best hypothesis, or nothing when it cannot tell.
    virtual std::optional<LanguageHypothesis> dominantLanguage(const QString &text) const = 0;
};

} // namespace stashwick
