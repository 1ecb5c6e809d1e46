// What one row of the history list says and shows.
#pragma once

#include "core/HistoryEntry.h"
#include "core/LibrarySnapshot.h"
#include "views/SymbolIcons.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

namespace stashwick {

// Item by identifier over the library; the first of two items with one identifier wins.
QHash<QUuid, const SavedItem *> itemsByID(const LibrarySnapshot &library);
// The entry's item while the library still holds it.
const SavedItem *historyItem(const HistoryEntry &entry, const QHash<QUuid, const SavedItem *> &items);

// The first of the item's caption and creator, the entry's title and the link's creator
// hint that holds a character, its lines joined by single spaces; "Link" when none does.
QString historyRowTitle(const HistoryEntry &entry, const SavedItem *item);
QString historyOutcomeText(HistoryEntry::Outcome outcome);
// The symbol shown in place of a poster when the item is gone.
Symbol historyPlaceholderSymbol(HistoryEntry::Outcome outcome);
// The failure's message, shown only under a failed entry.
std::optional<QString> historyDetail(const HistoryEntry &entry);
// "yesterday", "3 hours ago", "in 2 days", from `now`.
QString relativeDateText(const QDateTime &date, const QDateTime &now);

} // namespace stashwick
