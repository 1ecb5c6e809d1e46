/*
 * Clears the items' membership on a worker that shares ownership of the store, hands the outcome
 * to the model's takeEdit, and only then awaits a library refresh.
 */
#include "library/LibraryEdits.h"

#include "model/AwaitFor.h"
#include "model/OffThread.h"

namespace stashwick {

QCoro::Task<> removeFromCollection(LibraryModel &model, QSet<QUuid> itemIDs, QUuid collectionID)
{
    const std::shared_ptr<LibraryStore> store = model.libraryStoreToEdit();
    auto removed = offThread([store, itemIDs, collectionID] { store->setMembership(itemIDs, collectionID, false); });
    auto outcome = co_await awaitFor(&model, removed);
    model.takeEdit(outcome);
    auto refresh = model.refreshLibrary();
    co_await refresh;
}

} // namespace stashwick
