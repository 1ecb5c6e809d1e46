// The library as "library.json" holds it: the snapshot and, for every item, its encoded
// text. A change re-encodes only the items it touches and the others keep their text, so
// that a commit's cost follows the change rather than the size of the library. Items read
// from the file are encoded once, by the first change.
#pragma once

#include "core/LibrarySnapshot.h"

#include <QByteArray>
#include <QList>

namespace stashwick {

class LibraryFile {
public:
    LibraryFile() = default;

    // Throws LibraryError as LibrarySnapshot::fromFileContents does. Contents moved in are
    // freed once parsed.
    static LibraryFile read(QByteArray contents);

    const LibrarySnapshot &snapshot() const { return m_snapshot; }

    // The library changed to `next`: an item equal to one it holds keeps that one's text.
    // Throws JsonEncodeError for a value the file cannot hold.
    LibraryFile changedTo(LibrarySnapshot next) const;

    // The whole file, exactly as encoding the snapshot anew would write it.
    QByteArray contents() const;

private:
    LibrarySnapshot m_snapshot;
    QList<QByteArray> m_itemTexts; // one per item of m_snapshot; null until encoded
};

} // namespace stashwick
