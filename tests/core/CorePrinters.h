// Lets GoogleTest print source links, history entries and inbox entries readably.
#pragma once

#include "core/HistoryEntry.h"
#include "core/ShareInbox.h"
#include "tests/support/QtPrinters.h"

namespace stashwick {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print. Without one it would fall back to a dump of raw bytes.
inline void PrintTo(const SourceLink &link, std::ostream *out)
{
    *out << link.url().toString().toStdString() << " (" << link.identity().toStdString()
         << (link.creatorHint() ? ", " + link.creatorHint()->toStdString() : std::string()) << ')';
}

// The identity in the printed source helps to see why two entries did or didn't merge.
inline void PrintTo(const HistoryEntry &entry, std::ostream *out)
{
    *out << outcomeText(entry.outcome).toStdString() << ' ';
    PrintTo(entry.source, out);
}

inline void PrintTo(const ShareInbox::Entry &entry, std::ostream *out)
{
    *out << uuidText(entry.id).toStdString() << " at " << entry.createdAt.secondsSinceReference << ' ';
    PrintTo(entry.source, out);
}

} // namespace stashwick
