/*
 * Each edit wraps its store call in a function that editThenRefresh runs on a worker; an exception
 * at any step ends the chain there, so the refresh is reached only if nothing before it threw. A
 * caller can await the task or give it to reportFailure, where watch turns the exception into a
 * message.
 */
#include "views/CollectionEdits.h"

#include "model/AwaitFor.h"
#include "model/FailureMessages.h"
#include "model/OffThread.h"

#include <QPointer>

namespace stashwick {

namespace {

// Runs one store edit off the GUI thread and then republishes the library.
template <typename Edit> QCoro::Task<> editThenRefresh(LibraryModel &model, Edit edit)
{
    // The work captures this shared pointer too, so the store lives until the worker is done with
    // it.
    const std::shared_ptr<LibraryStore> store = model.libraryStoreToEdit();
    auto work = offThread([store, edit] { edit(*store); });
    auto outcome = co_await awaitFor(&model, work);
    model.takeEdit(outcome);
    auto refresh = model.refreshLibrary();
    co_await refresh;
}

// The parameters are values because the coroutine outlives the call that started it. ReceiverGone
// is caught ahead of the catch-all so that it ends quietly, and the owner is checked after the
// wait because it may be destroyed meanwhile.
QCoro::Task<> watch(QCoro::Task<> edit, QPointer<QObject> owner, std::function<void(const QString &)> failed)
{
    std::exception_ptr error;
    try {
        co_await edit;
    } catch (const ReceiverGone &) {
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (error && owner)
        failed(libraryErrorMessage(error));
}

} // namespace

QCoro::Task<> renameCollection(LibraryModel &model, QUuid collectionID, QString name)
{
    auto edit = editThenRefresh(
        model, [collectionID, name](LibraryStore &store) { store.renameCollection(collectionID, name); });
    co_await edit;
}

QCoro::Task<> deleteCollection(LibraryModel &model, QUuid collectionID)
{
    auto edit = editThenRefresh(model, [collectionID](LibraryStore &store) { store.deleteCollection(collectionID); });
    co_await edit;
}

QCoro::Task<> addToCollection(LibraryModel &model, QSet<QUuid> itemIDs, QUuid collectionID)
{
    auto edit = editThenRefresh(
        model, [itemIDs, collectionID](LibraryStore &store) { store.setMembership(itemIDs, collectionID, true); });
    co_await edit;
}

void reportFailure(QCoro::Task<> edit, QObject *owner, std::function<void(const QString &message)> failed)
{
    // The watching coroutine keeps itself alive until the edit ends; its task is not needed.
    watch(std::move(edit), owner, std::move(failed));
}

} // namespace stashwick
