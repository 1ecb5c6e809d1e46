// The rule a collection's name follows, which the library store enforces and the name alerts
// check as the user types.
#pragma once

#include <QString>

namespace stashwick {

inline constexpr qsizetype kMaxCollectionNameLength = 80;

// Whether `name`, trimmed, has 1 to kMaxCollectionNameLength user-perceived characters.
bool isValidCollectionName(const QString &name);

} // namespace stashwick
