#include "library/LibraryEdits.h"

#include "core/LibraryError.h"
#include "model/AwaitFor.h"
#include "model/OffThread.h"

namespace stashwick {

QCoro::Task<> removeFromCollection(AppModel &model, QSet<QUuid> itemIDs, QUuid collectionID)
{
    const std::shared_ptr<LibraryStore> store = model.libraryStore();
    if (!store)
        throw LibraryError(LibraryError::Case::CorruptLibrary);
    auto removed = offThread([store, itemIDs, collectionID] { store->setMembership(itemIDs, collectionID, false); });
    auto outcome = co_await awaitFor(&model, removed);
    outcome.take();
    auto refresh = model.refreshLibrary();
    co_await refresh;
}

} // namespace stashwick
