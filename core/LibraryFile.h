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
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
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
// another program replaced, rewrote or made it, before the new file took its place (which
// then did not happen, or was undone) or into the new file right after. The file is to be
// read again and the change made anew on it; the library in memory is as it was.
class LibraryFileChanged : public std::runtime_error {
public:
    LibraryFileChanged() : std::runtime_error("the library file was changed by another program") {}
};

// A commit found no file at its path where it had read or written one: another program
// removed it. Nothing was written.
class LibraryFileRemoved : public std::runtime_error {
public:
    LibraryFileRemoved() : std::runtime_error("the library file was removed by another program") {}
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
    // freed once parsed. `from` is the open file they were read from whole, if any, and
    // `before` its state as the read began: when it is still in that state, the texts of
    // items a commit leaves as they are come from it, and a commit refuses to write once the
    // path holds anything else. A file that changed while it was read is no state's: the
    // first commit reads it again. Contents read from text alone are written over whatever
    // lies at the path.
    // Throws CancelledError once `cancellation` is cancelled while the items are read.
    static LibraryFile read(QByteArray contents, FileDescriptor from = FileDescriptor(),
                            const std::optional<FileStamp> &before = std::nullopt,
                            const CancellationToken &cancellation = {});

    const LibrarySnapshot &snapshot() const { return m_snapshot; }

    // A change that changes nothing yet: the current collections and favourites.
    LibraryChange change() const;

    // Writes the whole file as it is after the change atomically at `path` and only then
    // makes the change in memory. Throws JsonEncodeError for a value the file cannot hold,
    // LibraryFileChanged when another program has changed the file at `path` since it was
    // read or last written (checked last thing before it is replaced, by what the new file
    // displaced, and in the new file right after), LibraryFileRemoved when it has removed
    // it, and std::system_error when the write fails; each leaves the library as it was and
    // the other program's file in place. `stillHeld`, when given, runs once the new file is
    // written, before it takes the path, and again once it is in place, before the change
    // counts as made: what it throws (this copy no longer holds the library) goes to the
    // caller with the library as it was, having put back what the path held, which the copy
    // that holds the library now may have written.
    void commit(const LibraryChange &change, const QString &path, const std::function<void()> &stillHeld = {});

    // Whether `path` still holds what this last read or wrote there. Throws std::system_error
    // when the path cannot be looked at.
    bool isUnchangedAt(const QString &path) const;

    // Forgets the file on disk: the next commit encodes every item and replaces whatever
    // lies at its path. For writing the library back over a file another program damaged
    // or removed.
    void forgetFileOnDisk();

    // The whole file, exactly as encoding the snapshot anew would write it.
    QByteArray contents() const;

private:
    // The file the texts of unchanged items are copied from, and what it was when last read
    // or written; one span per item.
    struct ItemTexts {
        FileDescriptor file;
        // The file's state when its texts were where the spans say.
        FileStamp stamp;
        QList<ItemTextSpan> spans;
        // Whether each text is known to be what encoding its item writes, as in a file this
        // wrote; one read may hold any form.
        bool encodedHere = false;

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
    std::unique_ptr<ReplacementFile> writeChange(const LibraryChange &change, const QString &path,
                                                 QList<ItemTextSpan> &spans) const;
    // Puts the new file at the path in the way what this last saw there allows; true when
    // the replacement's temporary name holds what the path held.
    bool place(ReplacementFile &replacement) const;
    // The same, but a failure once this copy no longer holds the library throws what
    // `stillHeld` throws.
    bool placeUnlessTaken(ReplacementFile &replacement, const std::function<void()> &stillHeld) const;
    void keepOnlyIfStillHeld(ReplacementFile &replacement, bool keptWhatWasThere,
                             const std::function<void()> &stillHeld);
    // Whether a file that the path held is the one this last saw there, with the same bytes.
    bool isLastSeen(const FileDescriptor &file) const;
    // Whether the file holds the bytes this last read or wrote there.
    bool holdsLastSeenBytes(const FileDescriptor &file) const;
    // Has the next edit read the file again, whatever its status says.
    void forgetLastSeen();

    LibrarySnapshot m_snapshot;
    ItemTexts m_texts;
    OnDisk m_onDisk = OnDisk::Unknown;
    FileStamp m_stamp;
    // The checksum of the bytes of the file of m_stamp, where known.
    std::optional<std::uint32_t> m_checksum;
};

} // namespace stashwick
