// The user's-language text rules that the library's search and sort follow: a search that
// ignores case and accents, and an order in which numbers inside names go by value.
#pragma once

#include <QString>

namespace stashwick {

// Whether `text` contains `search`, ignoring case and diacritics under the user's locale.
// An empty search is contained in nothing.
bool localizedStandardContains(const QString &text, const QString &search);

// The order of names as a file browser lists them: case-insensitive first, numbers by value
// ("user2" before "user10"), ties broken by case so that different texts never compare equal.
// Negative when `a` comes first, 0 when they are the same text, positive otherwise.
int localizedStandardCompare(const QString &a, const QString &b);

} // namespace stashwick
