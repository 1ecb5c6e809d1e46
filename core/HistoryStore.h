// Owns "history.json" in the library folder: the record of save attempts, newest first,
// where a new attempt at a post replaces and takes over every older entry about it.
#pragma once

#include "core/HistoryEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <mutex>
#include <optional>

namespace stashwick {

// Every operation serialises its file work on the store's own lock, so callers on several
// threads see each change whole; callers may block on it only off the GUI thread.
class HistoryStore {
public:
    using Clock = std::function<TimePoint()>;
    // Runs before every change reaches the file, once the new file is written: throws to keep
    // the change from being made (this copy no longer holds the library: see
    // LibraryLease::confirm()).
    using BeforeWrite = std::function<void()>;

    static constexpr int kLimit = 500;
    static constexpr int kTitleLimit = 300;
    // No real history comes near this; a larger file is treated as unreadable.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    // Reads `root`/history.json; a missing, unreadable or undecodable file gives an empty
    // history. Removes the temporary files that killed writes left beside it. Never throws. `now` must be callable from
    // any thread.
    HistoryStore(const QString &root, Clock now, BeforeWrite beforeWrite = {});

    QString filePath() const { return m_path; }
    // The name of the file in the library folder.
    static QString fileName();

    QList<HistoryEntry> snapshot() const;

    // Records an attempt at `source`, which was started as `attempted` (the same post,
    // perhaps written differently): older entries sharing either identity are merged into
    // the new entry. Throws the write's error; the list then stays as it was.
    void record(const SourceLink &source, const SourceLink &attempted, HistoryEntry::Outcome outcome,
                const std::optional<QUuid> &itemID, const std::optional<QString> &title,
                const std::optional<QString> &message);

    // Removes the entries with these identifiers; rewrites the file even when none matched.
    void deleteEntries(const QSet<QUuid> &ids);

    // Removes the entries of these library items; writes nothing when none matched.
    void removeItems(const QSet<QUuid> &itemIDs);

    // Removes the file and empties the list. Throws std::system_error when the file stays.
    void clear();

private:
    void persist(QList<HistoryEntry> entries);
    void write(const QByteArray &bytes) const;
    void setAsideUnreadableFile();
    void confirmHeld() const;

    const QString m_path;
    const Clock m_now;
    const BeforeWrite m_beforeWrite;
    mutable std::mutex m_mutex;
    QList<HistoryEntry> m_entries;
    // The file that was on disk at opening could not be read; it is kept aside rather than
    // overwritten, since a passing read error or a newer format must not cost the history.
    bool m_hasUnreadableFile = false;
};

} // namespace stashwick
