// The library writes that add or keep: a new collection, members added to one, a transcript
// kept beside its item, the library written back over a file another program damaged. The
// save sheet asks for them beside its attempt, and the library window and the viewer beside
// the edits that take away (LibraryEditing, which adds to this); the tray's other views,
// which see SaveAttemptModel, cannot. A plain interface beside the model's one chain of
// QObject interfaces (a class has one QObject base): AppModel implements it, and a view that
// needs it is handed it beside the LibraryModel whose signals it follows.
//
// Each throws LibraryError (or the store's file error, or NoLibraryOpen); the windows word it
// with libraryErrorMessage(). Each ends, with ReceiverGone, when the model is destroyed before
// it finishes. Each store call runs on a worker; the library on show is read again after it.
// The writes take their targets by value, so they act on what was chosen when they were
// started.
#pragma once

#include "core/Transcript.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUuid>

namespace stashwick {

class LibraryWrites {
public:
    virtual QCoro::Task<> createCollection(QString name, QSet<QUuid> itemIDs) = 0;
    // Items that no longer exist are skipped, and so are items that are members already.
    virtual QCoro::Task<> addToCollection(QSet<QUuid> itemIDs, QUuid collectionID) = 0;
    // Keeps the transcript beside the item's media, in place of any older one; it does not
    // change the library on show. MissingItem for an item that is gone or a photo set.
    virtual QCoro::Task<> saveTranscript(Transcript transcript, QUuid itemID) = 0;
    // Writes the library held here over the file another program damaged or removed; a file
    // that reads again by then is shown as it is. Offered while
    // LibraryModel::offersLibraryWriteBack holds.
    virtual QCoro::Task<> writeLibraryBack() = 0;

protected:
    ~LibraryWrites() = default;
};

} // namespace stashwick
