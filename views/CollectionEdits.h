// The collection edits that views make on the open library, and the one way a view hears of
// their failure. Each edit runs the store call on a worker, then refreshes the model's
// library; with no library open it fails with NoLibraryOpen. The edits take their
// targets by value, so they act on what was chosen when they were started.
#pragma once

#include "model/LibraryModel.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>

namespace stashwick {

// An identifier that names no collection (one deleted meanwhile) changes nothing.
QCoro::Task<> renameCollection(LibraryModel &model, QUuid collectionID, QString name);
QCoro::Task<> deleteCollection(LibraryModel &model, QUuid collectionID);
// Items that no longer exist are skipped and existing members stay.
QCoro::Task<> addToCollection(LibraryModel &model, QSet<QUuid> itemIDs, QUuid collectionID);

// Lets a started edit run to its end and hands a failure, worded for the library error
// alert, to `failed` while `owner` still lives. An edit that ended because the model went
// away reports nothing.
void reportFailure(QCoro::Task<> edit, QObject *owner, std::function<void(const QString &message)> failed);

} // namespace stashwick
