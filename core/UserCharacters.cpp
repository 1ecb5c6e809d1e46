/*
 * Walks text with ICU's character break iterator, which reports where each character ends.
 * Counting visits every end, while cutting stops at the end of the last character wanted. The root
 * locale keeps the results independent of the user's settings.
 */
#include "core/UserCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace stashwick {
namespace {

// Calls `visit` with the end offset (in UTF-16 units) of each character in turn until it
// returns false.
template <typename Visit> void forEachCharacterEnd(const QString &text, Visit visit)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        throw std::runtime_error("cannot create a character break iterator");
    // Aliases the string's own buffer instead of copying it, so `text` must stay alive and
    // unchanged during the walk.
    const icu::UnicodeString unicode(false, reinterpret_cast<const char16_t *>(text.utf16()), text.size());
    iterator->setText(unicode);
    iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        if (!visit(end))
            return;
    }
}

} // namespace

qsizetype userCharacterCount(const QString &text)
{
    qsizetype count = 0;
    forEachCharacterEnd(text, [&count](int32_t) {
        ++count;
        return true;
    });
    return count;
}

QString leadingUserCharacters(const QString &text, qsizetype limit)
{
    // Needed because the visitor counts before it compares: a limit of 0 would otherwise still
    // keep one character.
    if (limit <= 0)
        return {};
    qsizetype count = 0;
    // Stays at the full length when the text runs out before the limit.
    qsizetype cut = text.size();
    forEachCharacterEnd(text, [&](int32_t end) {
        if (++count < limit)
            return true;
        cut = end;
        return false;
    });
    return text.left(cut);
}

} // namespace stashwick
