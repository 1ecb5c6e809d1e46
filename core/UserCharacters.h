// Counting and cutting text by user-perceived characters (extended grapheme clusters), so
// that a letter with combining marks or an emoji sequence counts as one.
#pragma once

#include <QString>

namespace stashwick {

qsizetype userCharacterCount(const QString &text);

// The text's first `limit` user-perceived characters (all of it when it is shorter).
QString leadingUserCharacters(const QString &text, qsizetype limit);

} // namespace stashwick
