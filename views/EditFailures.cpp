#include "views/EditFailures.h"

#include "model/AwaitFor.h"
#include "model/FailureMessages.h"

#include <QPointer>

namespace stashwick {

namespace {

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

void reportFailure(QCoro::Task<> edit, QObject *owner, std::function<void(const QString &message)> failed)
{
    // The watching coroutine keeps itself alive until the edit ends; its task is not needed.
    watch(std::move(edit), owner, std::move(failed));
}

} // namespace stashwick
