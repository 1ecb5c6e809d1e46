// What every window reads of the library and asks of it: the library on show and whether it
// is loaded or gone, where its files are, and the copies of an item's texts. The base of the
// model's one chain of QObject interfaces; it writes nothing to the library: the writes that
// add are LibraryWrites', the edits that take away LibraryEditing's.
// The application model is the one implementation; the views and their tests see it only
// through these.
#pragma once

#include "core/LibraryError.h"
#include "core/LibrarySnapshot.h"
#include "core/SavedItem.h"
#include "model/LibraryFiles.h"
#include "web/WebUrl.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace stashwick {

// Another copy of the program that keeps this one from the library, where the two cannot
// take turns with it (through two mounts of a network folder).
struct CopyElsewhere {
    // The computer it runs on; empty when its lease does not say.
    QString computer;
    // It runs on this computer: in another container, or through another folder.
    bool onThisComputer = false;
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
