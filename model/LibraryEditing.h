// Every library edit: the writes that add (LibraryWrites) and those that take something away
// or rename it: deleting items, renaming and deleting collections, taking items out of one.
// Only the library window and the viewer ask for them; the tray's views, which see
// SaveAttemptModel, cannot, and the save sheet is handed only the writes. A plain interface
// beside the model's one chain of QObject interfaces (a class has one QObject base):
// HistoryModel adds it, so AppModel implements it, and a view that needs it is handed it
// beside the LibraryModel whose signals it follows.
//
// The edits throw and end as the writes do.
#pragma once

#include "model/LibraryWrites.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QUuid>

namespace stashwick {

class LibraryEditing : public LibraryWrites {
public:
    virtual QCoro::Task<> deleteItems(QSet<QUuid> itemIDs) = 0;
    // An identifier that names no collection (one deleted meanwhile) changes nothing.
    virtual QCoro::Task<> renameCollection(QUuid collectionID, QString name) = 0;
    virtual QCoro::Task<> deleteCollection(QUuid collectionID) = 0;
    // Items that no longer exist are skipped, and so are items that are not members.
    virtual QCoro::Task<> removeFromCollection(QSet<QUuid> itemIDs, QUuid collectionID) = 0;

protected:
    ~LibraryEditing() = default;
};

} // namespace stashwick
