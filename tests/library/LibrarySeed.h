// Libraries written straight into a folder, as the application would find them at start:
// the library file, the history file and a poster for each item.
#pragma once

#include "core/HistoryEntry.h"
#include "core/LibrarySnapshot.h"

#include <QList>
#include <QString>

namespace stashwick::test {

SavedItem seededItem(MediaKind kind, std::optional<QString> creator, std::optional<QString> caption, double secondsAgo,
                     std::int64_t byteCount, qsizetype photos = 0);
SavedItem localItem(std::optional<QString> caption, double secondsAgo);
// `count` items of every kind, creators and captions varied, newest first.
QList<SavedItem> manyItems(int count);
HistoryEntry historyEntry(HistoryEntry::Outcome outcome, const std::optional<SavedItem> &item,
                          std::optional<QString> title, std::optional<QString> message, double secondsAgo,
                          std::optional<QString> creatorHint = std::nullopt);

// Writes the library and history files under `root` and, with `posters`, a small poster
// for each item in its media folder.
void writeLibrary(const QString &root, const LibrarySnapshot &library, const QList<HistoryEntry> &history,
                  bool posters = true);

} // namespace stashwick::test
