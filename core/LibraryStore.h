// The owner of one library folder: "library.json", the "Media" folder with every item's
// files and the "Staging" folder the save pipeline fills before a commit. It keeps the
// library in memory and is the only writer of the library file.
//
// Every operation that reads or changes the library takes the store's lock and runs to
// completion before the next starts; call those only off the GUI thread. Another copy of
// the program takes turns with it through a lock in the folder (LibraryLock). Another
// program may change the library file meanwhile (a sync tool, an editor): an edit is then
// made again on the file as it left it, also when its change lands inside the edit's own
// write. Edits throw LibraryUnavailable once the library folder is gone, FileRemoved once
// the file is, ChangedElsewhere when the file changes under every try, and CorruptLibrary,
// AccessDenied or UnsupportedVersion when another program left it so; the other program's
// file is never written over, unless the user has the library written back. The address
// look-ups and root() read nothing mutable and may be called from any thread. The name rule it
// holds collections to is core/CollectionName.h's.
#pragma once

#include "core/LibraryError.h"
#include "core/LibraryFile.h"
#include "core/LibraryLock.h"
#include "core/LibrarySnapshot.h"
#include "core/SavedItem.h"
#include "core/Transcript.h"
#include "platform/Cancellation.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <mutex>
#include <optional>

namespace stashwick {

class LibraryStore {
public:
    using Clock = std::function<TimePoint()>;
    // Runs in every commit once its new file is written, before it takes the library file's
    // place, and again once it is in place; throws to keep the commit from being made, or to
    // undo it (this copy no longer holds the library: see LibraryLease::confirm()).
    using BeforeCommit = std::function<void()>;

    static constexpr std::int64_t kMinimumMediaBytes = 13;

    // Opens the library at `root`, creating "Media" and "Staging" (and missing parents).
    // A missing library file gives the empty library and writes nothing. Throws
    // std::system_error when a folder cannot be made, LibraryError CorruptLibrary when the
    // file cannot be read or decoded and UnsupportedVersion for a version other than 1;
    // CancelledError once `cancellation` is cancelled while a large file is read.
    LibraryStore(const QString &root, Clock now, const CancellationToken &cancellation = {},
                 BeforeCommit beforeCommit = {});

    LibraryStore(const LibraryStore &) = delete;
    LibraryStore &operator=(const LibraryStore &) = delete;

    // Any thread.
    const QString &root() const { return m_root; }
    QString mediaDirectory() const;
    QString stagingDirectory() const;
    QString fileURL(const SavedItem &item) const;
    QString posterURL(const SavedItem &item) const;
    QString transcriptURL(const SavedItem &item) const;
    QStringList photoURLs(const SavedItem &item) const;
    // The file that plays the item's video or sound; none for a photo set without one.
    std::optional<QString> playbackURL(const SavedItem &item) const;
    // Whether the library folder has gone (removed, or its volume unmounted).
    bool isFolderGone() const;

    // Locked operations: off the GUI thread only.
    LibrarySnapshot snapshot() const;

    // Removes from "Staging" and from "Media" whatever no current item names, and the
    // temporary files of interrupted library writes: only what has not been written or moved
    // for an hour by the store's clock, as another copy may be downloading or committing
    // right now where the library lock does not reach it. Media is left alone when the
    // library had no file at opening, so that a lost library file never costs the media.
    // Never fails, but throws CancelledError, removing nothing, when `cancellation` is
    // cancelled while it waits for another copy's turn to end (the wait ends then) or by the
    // time it has its own. `whileWaiting` is called when another copy has the turn at first,
    // before the wait.
    void cleanUp(
        const CancellationToken &cancellation = {}, const std::function<void()> &whileWaiting = [] {});

    // Removes every temporary file of a write of the library file or the history, however new,
    // for a start that took the library over from a copy that may still run: that copy may be
    // stalled inside a write, and its rename, when it goes on, then finds no new file to put
    // over what this copy writes meanwhile. Taken in turn with the copies the library lock
    // reaches, none of which is then writing. Throws CancelledError as cleanUp() does.
    void endWritesOfACopyTakenOver(const CancellationToken &cancellation = {});

    // The newest item saved from this source identity as this kind.
    std::optional<SavedItem> existingItem(const QString &identity, MediaKind kind) const;

    // Commits a new item: moves its staged media into "Media", writes the poster and the
    // transcript beside it and puts the item first in the library. An item already saved
    // from the same identity and kind is returned instead, leaving the staged media alone.
    // Throws CancelledError, LibraryError InvalidMedia, std::system_error or the write's
    // error; on failure every file is back where it was. A write refused after its file took
    // the path, which names the item all the same, is a save: the item is returned. When this
    // copy no longer holds the library (LibraryInUseElsewhere) the media stays in "Media".
    SavedItem save(const SavedItem &item, const QString &stagedFile, const std::optional<QByteArray> &poster,
                   const std::optional<Transcript> &transcript, const CancellationToken &cancellation = {});

    // The item's stored transcript; none when it is missing or unreadable.
    std::optional<Transcript> transcript(const SavedItem &item) const;
    // Throws MissingItem for an unknown item or a photo set.
    void setTranscript(const Transcript &transcript, const QUuid &itemID);

    // Sets or clears the custom title; a title equal to the caption's own title clears it.
    void setCustomTitle(const std::optional<QString> &title, const QUuid &itemID);
    // Removes the items from the library and then their files.
    void deleteItems(const QSet<QUuid> &itemIDs);

    ItemCollection createCollection(const QString &name, const QSet<QUuid> &adding);
    void renameCollection(const QUuid &collectionID, const QString &name);
    void deleteCollection(const QUuid &collectionID);
    void setMembership(const QSet<QUuid> &itemIDs, const QUuid &collectionID, bool included);
    // Makes a favourites collection named `creatingNamed` at the front when one is needed.
    void setFavorite(const QUuid &itemID, bool favorite, const QString &creatingNamed);

    // Writes the library held in memory over a library file that another program damaged or
    // removed; a file that reads again by now is taken as it is instead. Throws as an edit does.
    void writeBack();

private:
    QString libraryFilePath() const;
    QString mediaPath(const QString &name) const;
    const SavedItem *findItem(const QUuid &itemID) const;
    const SavedItem *findExisting(const QString &identity, MediaKind kind) const;
    QSet<QUuid> knownItems(const QSet<QUuid> &itemIDs) const;
    void rollBack(const SavedItem &item, const QString &stagedFile) const;
    // Whether a save whose commit failed put its item in the library all the same: a commit
    // refused after its new file took the path (another program wrote into it right after)
    // leaves the item named there, and then its media must stay. The library is taken as the
    // file holds it now.
    bool landedAnyway(const SavedItem &item);
    const LibrarySnapshot &value() const { return m_file.snapshot(); }
    static ItemCollection *findCollection(LibraryChange &change, const QUuid &collectionID);
    // Throws LibraryUnavailable when the library folder has gone (removed, or its volume
    // unmounted), rather than letting the edit fail as a write would.
    void requireFolder() const;
    // Where commits write: the library file, or the file a symbolic link in its place leads
    // to, so that the link keeps leading to the library.
    QString libraryWritePath() const;
    // Writes the file as the change that `makeChange` builds from the library leaves it, and
    // only then makes the change in memory; no change, no write. When another program has
    // changed the file since it was read or written, it is read again and the change built
    // anew from what it holds, so that neither program's change is lost.
    void edit(const std::function<std::optional<LibraryChange>()> &makeChange);
    // Throws LibraryUnavailable when the folder is gone, FileRemoved when the file is, or as
    // opening does when it cannot be read.
    void reload();
    void confirmHeld() const;

    const QString m_root;
    const Clock m_now;
    const LibraryLock m_lock;
    const BeforeCommit m_beforeCommit;
    bool m_hadLibraryFile = false;
    mutable std::mutex m_mutex;
    LibraryFile m_file;
};

} // namespace stashwick
