// The library as "library.json" holds it: the snapshot and, for every item, its encoded
// text. A change says what it does (items put first, replaced or removed, the collections
// after it), so that committing it re-encodes only the items it touches and edits the
// library in place: its cost follows the change plus one write of the file, never a pass
// that copies or compares every item. Items read from the file are encoded once, by the
// first commit.
#pragma once

#include "core/LibrarySnapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <map>

namespace stashwick {

// One operation's change to the library; positions are those of the items before it.
struct LibraryChange {
    QList<SavedItem> added;                  // put first, in this order
    std::map<qsizetype, SavedItem> replaced; // by position
    QList<qsizetype> removed;                // positions, ascending
    QList<ItemCollection> collections;       // all of them, as they are after the change
    std::optional<QUuid> favoritesID;
};

class LibraryFile {
public:
    LibraryFile() = default;

    // Throws LibraryError as LibrarySnapshot::fromFileContents does. Contents moved in are
    // freed once parsed.
    static LibraryFile read(QByteArray contents);

    const LibrarySnapshot &snapshot() const { return m_snapshot; }

    // A change that changes nothing yet: the current collections and favourites.
    LibraryChange change() const;

    // Writes the whole file as it is after the change atomically at `path` and only then
    // makes the change in memory. Throws JsonEncodeError for a value the file cannot hold
    // and std::system_error when the write fails; either leaves the library as it was.
    void commit(const LibraryChange &change, const QString &path);

    // The whole file, exactly as encoding the snapshot anew would write it.
    QByteArray contents() const;

private:
    void encodeMissingTexts();
    // Writes the file as it is after the change, the items' texts straight from where they are.
    void writeAfter(const LibraryChange &change, const QList<QByteArray> &addedTexts,
                    const std::map<qsizetype, QByteArray> &replacedTexts, const QString &path) const;

    LibrarySnapshot m_snapshot;
    QList<QByteArray> m_itemTexts; // one per item of m_snapshot; null until encoded
};

} // namespace stashwick
