/*
 * Trims a name before counting, so one made only of spaces is refused.
 */
#include "core/CollectionName.h"

#include "core/UserCharacters.h"

namespace stashwick {

bool isValidCollectionName(const QString &name)
{
    const qsizetype length = userCharacterCount(name.trimmed());
    return length >= 1 && length <= kMaxCollectionNameLength;
}

} // namespace stashwick
