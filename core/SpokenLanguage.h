// Choosing the speech-recognition language of a post: a guess from its caption, and the
// best matching locale among those the recogniser supports.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace stashwick {

class LanguageRecognizer;

namespace SpokenLanguage {

// The caption's language code (e.g. "en", "zh-Hans") when the recogniser is at least 80%
// sure of it, with hashtags, mentions and web addresses left out; nothing otherwise.
std::optional<QString> guess(const std::optional<QString> &caption, const LanguageRecognizer &recognizer);
// The same with the CLD2 recogniser: core/language/Cld2LanguageRecognizer.h.

// Of `available` locale identifiers ("en-US", also "en_US"), the one that suits the
// language identifier `language` ("en", "en-GB", "zh-Hant") best: the same region, else
// the language's likely region, else the smallest identifier of the same language.
// Nothing when no locale has the language. Gives the identifier as it was written.
std::optional<QString> locale(const QString &language, const QStringList &available);

} // namespace SpokenLanguage
} // namespace stashwick
