#include "library/LibraryEdits.h"

#include "core/LibraryError.h"
#include "model/AwaitFor.h"
#include "model/FailureMessages.h"
#include "model/OffThread.h"

namespace stashwick::LibraryEdits {

namespace {

std::shared_ptr<LibraryStore> openStore(const AppModel &model)
{
    std::shared_ptr<LibraryStore> store = model.libraryStore();
    if (!store)
        throw LibraryError(LibraryError::Case::CorruptLibrary);
    return store;
}

template <typename Work> QCoro::Task<> storeEdit(AppModel &model, Work work)
{
    const std::shared_ptr<LibraryStore> store = openStore(model);
    auto edited = offThread([store, work] { work(*store); });
    auto outcome = co_await awaitFor(&model, edited);
    outcome.take();
    auto refresh = model.refreshLibrary();
    co_await refresh;
}

QCoro::Task<> reportingRun(QPointer<QObject> owner, QCoro::Task<> edit, std::function<void(const QString &)> failed,
                           std::function<void()> succeeded)
{
    std::exception_ptr error;
    try {
        co_await edit;
    } catch (const ReceiverGone &) {
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!owner)
        co_return;
    if (error) {
        failed(libraryErrorMessage(error));
    } else if (succeeded) {
        succeeded();
    }
}

} // namespace

QCoro::Task<> setMembership(AppModel &model, QSet<QUuid> itemIDs, QUuid collectionID, bool included)
{
    return storeEdit(model, [itemIDs, collectionID, included](LibraryStore &store) {
        store.setMembership(itemIDs, collectionID, included);
    });
}

QCoro::Task<> renameCollection(AppModel &model, QUuid collectionID, QString name)
{
    return storeEdit(model, [collectionID, name](LibraryStore &store) { store.renameCollection(collectionID, name); });
}

QCoro::Task<> deleteCollection(AppModel &model, QUuid collectionID)
{
    return storeEdit(model, [collectionID](LibraryStore &store) { store.deleteCollection(collectionID); });
}

void run(QObject *owner, QCoro::Task<> edit, std::function<void(const QString &)> failed,
         std::function<void()> succeeded)
{
    reportingRun(QPointer<QObject>(owner), std::move(edit), std::move(failed), std::move(succeeded));
}

} // namespace stashwick::LibraryEdits
