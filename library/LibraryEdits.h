// The library edits the window's panes make beside the model's own: collection membership,
// renaming and deleting a collection. Each runs the store's work on a worker thread, then
// refreshes the model's library; each throws LibraryError CorruptLibrary when no library
// is open, and the store's own errors otherwise.
#pragma once

#include "model/AppModel.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <functional>

namespace stashwick::LibraryEdits {

QCoro::Task<> setMembership(AppModel &model, QSet<QUuid> itemIDs, QUuid collectionID, bool included);
QCoro::Task<> renameCollection(AppModel &model, QUuid collectionID, QString name);
QCoro::Task<> deleteCollection(AppModel &model, QUuid collectionID);

// Runs an edit to its end; a failure reaches `failed` as the one sentence the user reads,
// unless `owner` is gone by then. `succeeded` runs after a successful edit.
void run(QObject *owner, QCoro::Task<> edit, std::function<void(const QString &message)> failed,
         std::function<void()> succeeded = {});

} // namespace stashwick::LibraryEdits
