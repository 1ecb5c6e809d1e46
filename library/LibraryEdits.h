// Taking items out of a collection, the one membership edit the grid makes beside the shared
// collection edits: the store's work runs on a worker, then the model's library refreshes.
// Throws NoLibraryOpen when no library is open, and the store's own errors.
#pragma once

#include "model/LibraryModel.h"

#include <QCoroTask>
#include <QSet>
#include <QUuid>

namespace stashwick {

QCoro::Task<> removeFromCollection(LibraryModel &model, QSet<QUuid> itemIDs, QUuid collectionID);

} // namespace stashwick
