// What every window reads of the library and asks of it: the library on show and whether it
// is loaded or gone, where its files are, the edits that add (a collection, members, a
// transcript, the library written back) and the copies of an item's texts. The base of the
// model's one chain of QObject interfaces; the edits that take away are LibraryEditing's.
// The application model is the one implementation; the views and their tests see it only
// through these.
#pragma once

#include "core/LibraryError.h"
#include "core/LibrarySnapshot.h"
#include "core/SavedItem.h"
#include "core/Transcript.h"
#include "model/LibraryFiles.h"
#include "web/WebUrl.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

namespace stashwick {

// Another copy of the program that keeps this one from the library, where the two cannot
// take turns with it (through two mounts of a network folder).
struct CopyElsewhere {
    // The computer it runs on; empty when its lease does not say.
    QString computer;
    // It took the library over from this copy, which has stopped writing it.
    bool tookOver = false;
    // While the load waits to learn whether it still runs: the longest that may take.
    std::chrono::milliseconds longest{0};

    friend bool operator==(const CopyElsewhere &, const CopyElsewhere &) = default;
};

// A library edit asked for before the library has loaded, or after it failed to.
class NoLibraryOpen : public std::runtime_error {
public:
    enum class Why { Loading, WaitingForAnotherCopy, Unavailable };

    explicit NoLibraryOpen(Why why) : std::runtime_error("no library is open"), m_why(why) {}
    Why why() const { return m_why; }

private:
    Why m_why;
};

class LibraryModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool libraryUnavailable READ libraryUnavailable NOTIFY libraryUnavailableChanged)
    Q_PROPERTY(bool isLibraryLoaded READ isLibraryLoaded NOTIFY isLibraryLoadedChanged)
    Q_PROPERTY(bool isWaitingForLibrary READ isWaitingForLibrary NOTIFY isWaitingForLibraryChanged)

public:
    using QObject::QObject;

    virtual const LibrarySnapshot &library() const = 0;
    virtual bool isLibraryLoaded() const = 0;
    // Whether the load waits for another copy of the program to finish with the library;
    // false again once it has loaded or failed to.
    virtual bool isWaitingForLibrary() const = 0;
    virtual bool libraryUnavailable() const = 0;
    // The copy the load waits for, or that keeps the library from this one once it is
    // unavailable; none when no such copy is known.
    virtual std::optional<CopyElsewhere> copyElsewhere() const = 0;
    // Why: the library error that made it unavailable; none for a failure of the file system.
    virtual std::optional<LibraryError::Case> libraryProblem() const = 0;
    // Whether the last library edit or save found the library file damaged or removed by
    // another program while this still holds the whole library: the user may have it
    // written back. Any edit that succeeds ends the offer.
    virtual bool offersLibraryWriteBack() const = 0;
    // Where the open library keeps an item's files; none until the library has loaded.
    virtual std::optional<LibraryFiles> libraryFiles() const = 0;
    // The media files an item hands to other programs: every file of a photo set in order,
    // else the one media file; none while no library is open.
    virtual QStringList fileURLs(const SavedItem &item) const = 0;

    // Throw LibraryError (or the store's file error, or NoLibraryOpen); the windows word it with
    // libraryErrorMessage(). They end, with ReceiverGone, when the model is destroyed before
    // they finish. Each store call runs on a worker; the library on show is read again after
    // it. The edits take their targets by value, so they act on what was chosen when they
    // were started.
    // The edits that take away or rename are LibraryEditing's.
    virtual QCoro::Task<> createCollection(QString name, QSet<QUuid> itemIDs) = 0;
    // Items that no longer exist are skipped, and so are items that are members already.
    virtual QCoro::Task<> addToCollection(QSet<QUuid> itemIDs, QUuid collectionID) = 0;
    // Keeps the transcript beside the item's media, in place of any older one; it does not
    // change the library on show. Throws as the edits do, MissingItem for an item that is
    // gone or a photo set.
    virtual QCoro::Task<> saveTranscript(Transcript transcript, QUuid itemID) = 0;
    // Writes the library held here over the file another program damaged or removed; a file
    // that reads again by then is shown as it is. Throws as the edits do.
    virtual QCoro::Task<> writeLibraryBack() = 0;

    virtual void copyLink(const WebUrl &url) = 0;
    // Puts the text on the clipboard and records the change as handled, so that the tray
    // saver does not take it for a new link.
    virtual void copyString(const QString &text) = 0;
    // Records a clipboard change the program made itself (a copied file) as handled.
    virtual void setHandledClipboardChange(std::int64_t changeCount) = 0;

signals:
    void libraryChanged();
    void isLibraryLoadedChanged();
    void isWaitingForLibraryChanged();
    void libraryUnavailableChanged();
    void offersLibraryWriteBackChanged();
};

} // namespace stashwick
