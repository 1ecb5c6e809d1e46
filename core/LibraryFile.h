// The library as "library.json" holds it: the snapshot, and where each item's text lies in
// the file last read or written. A change says what it does (items put first, replaced or
// removed, the collections after it), so that committing it encodes only the items it
// touches, copies every other item's text from the file as it is on disk, and edits the
// library in place: its cost follows the change plus one write of the file, never a pass
// that encodes, copies in memory or compares every item.
#pragma once

#include "core/AtomicFile.h"
#include "core/LibraryFileReader.h"
#include "core/LibrarySnapshot.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <ctime>
#include <map>
#include <stdexcept>
#include <sys/types.h>

namespace stashwick {

// One operation's change to the library; positions are those of the items before it.
struct LibraryChange {
    QList<SavedItem> added;                  // put first, in this order
    std::map<qsizetype, SavedItem> replaced; // by position
    QList<qsizetype> removed;                // positions, ascending
    QList<ItemCollection> collections;       // all of them, as they are after the change
    std::optional<QUuid> favoritesID;
};

// A commit found that the file at its path is no longer what this read or last wrote there:
// another program replaced, rewrote, made or removed it. Nothing was written.
class LibraryFileChanged : public std::runtime_error {
public:
    LibraryFileChanged() : std::runtime_error("the library file was changed by another program") {}
};

class LibraryFile {
public:
    // The empty library of contents that came from nowhere: a commit replaces whatever lies
    // at its path.
    LibraryFile() = default;

    // The empty library of a path that holds no file: a commit refuses to write over one
    // that another program has made there since.
    static LibraryFile none();

    // Throws LibraryError as LibrarySnapshot::fromFileContents does. Contents moved in are
    // freed once parsed. `from` is the open file they were read from whole, if any: the
    // texts of items a commit leaves as they are come from it, and a commit refuses to
    // write once the path holds anything else. Contents read from text alone are written
    // over whatever lies at the path.
    // Throws CancelledError once `cancellation` is cancelled while the items are read.
    static LibraryFile read(QByteArray contents, FileDescriptor from = FileDescriptor(),
                            const CancellationToken &cancellation = {});

    const LibrarySnapshot &snapshot() const { return m_snapshot; }

    // A change that changes nothing yet: the current collections and favourites.
    LibraryChange change() const;

    // Writes the whole file as it is after the change atomically at `path` and only then
    // makes the change in memory. Throws JsonEncodeError for a value the file cannot hold,
    // LibraryFileChanged when another program has changed the file at `path` since it was
    // read or last written (checked last thing before it is replaced), and
    // std::system_error when the write fails; each leaves the library and the file as they were.
    void commit(const LibraryChange &change, const QString &path);

    // The whole file, exactly as encoding the snapshot anew would write it.
    QByteArray contents() const;

private:
    // The file the texts of unchanged items are copied from, and what it was when last read
    // or written; one span per item.
    struct ItemTexts {
        FileDescriptor file;
        off_t size = 0;
        timespec modified{};
        QList<ItemTextSpan> spans;
        // Whether each text is known to be what encoding its item writes, as in a file this
        // wrote; one read may hold any form.
        bool encodedHere = false;

        static ItemTexts of(FileDescriptor file, QList<ItemTextSpan> spans, bool encodedHere);
        // False once the file has changed since: its spans then no longer say where the texts are.
        bool unchanged() const;
    };

    // The texts of the items a change keeps that are to be written from memory rather than
    // copied, by position; none when every one is copied.
    QList<QByteArray> textsToWrite(const LibraryChange &change, bool copying) const;
    QByteArray readStretch(qsizetype begin, qsizetype end) const;
    QList<ItemTextSpan> writeAfter(FilePieceWriter &writer, const LibrarySnapshot::FileFrame &frame,
                                   const LibraryChange &change, const QList<QByteArray> &addedTexts,
                                   const std::map<qsizetype, QByteArray> &replacedTexts,
                                   const QList<QByteArray> &keptTexts) const;

    // What this last saw at its path.
    enum class OnDisk {
        Unknown, // read from text alone
        Nothing,
        File, // the file of m_stamp
    };

    // Throws LibraryFileChanged unless the path holds what this last saw there.
    void requireUnchangedAt(const QString &path) const;
    bool isUnchangedAt(const QString &path) const;
    QList<ItemTextSpan> writeChange(const LibraryChange &change, const QString &path, FileDescriptor &written) const;

    LibrarySnapshot m_snapshot;
    ItemTexts m_texts;
    OnDisk m_onDisk = OnDisk::Unknown;
    FileStamp m_stamp;
};

} // namespace stashwick
