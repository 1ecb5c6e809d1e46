// Runs a callback-driven operation of the web views (a page load, the loading of their module)
// on the GUI thread for a caller on any thread, and blocks that caller until the operation
// settles. The GUI thread itself is never blocked: called there, it keeps processing events
// while it waits.
#pragma once

#include "platform/Cancellation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>

namespace stashwick::GuiThreadCall {

template <class T> using Outcome = std::variant<T, std::exception_ptr>;
template <class T> using Completion = std::function<void(Outcome<T>)>;

namespace detail {

template <class T, class Operation> struct CallState {
    std::mutex mutex;
    std::condition_variable settled;
    std::optional<Outcome<T>> outcome;
    bool cancelled = false;
    QPointer<Operation> operation; // GUI thread only

    bool hasOutcome()
    {
        std::lock_guard lock(mutex);
        return outcome.has_value();
    }
};

// The GUI thread keeps processing events until the operation settles, then backs out of
// every callback of the operation, so it can go now.
template <class T, class Operation> void waitOnGuiThread(CallState<T, Operation> &state)
{
    while (!state.hasOutcome())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    delete state.operation.data();
}

// A worker does not wait for the GUI thread to notice a cancel: that thread may be busy or
// already past its event loop. The operation settles there on its own.
template <class T, class Operation> void waitOnWorker(CallState<T, Operation> &state)
{
    std::unique_lock lock(state.mutex);
    state.settled.wait(lock, [&state] { return state.outcome.has_value() || state.cancelled; });
    if (!state.outcome)
        throw CancelledError();
}

} // namespace detail

// `start` runs on the GUI thread: it makes the operation's object (a QObject with
// `fail(std::exception_ptr)`), starts it with the completion and returns it. The object
// must call the completion exactly once, on the GUI thread; it is deleted after that.
// Cancelling the token fails the object with CancelledError.
template <class T, class Operation>
T run(std::function<Operation *(Completion<T>)> start, const CancellationToken &cancel)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        throw std::logic_error("a web view needs a running application object");

    auto state = std::make_shared<detail::CallState<T, Operation>>();

    Completion<T> complete = [state, app](Outcome<T> outcome) {
        // Later, so that the object is not deleted inside its own callback.
        QMetaObject::invokeMethod(
            app, [state] { delete state->operation.data(); }, Qt::QueuedConnection);
        {
            std::lock_guard lock(state->mutex);
            state->outcome = std::move(outcome);
        }
        state->settled.notify_all();
    };
    QMetaObject::invokeMethod(
        app, [state, start = std::move(start), complete] { state->operation = start(complete); }, Qt::QueuedConnection);
    const auto registration = cancel.onCancel([state, app] {
        {
            std::lock_guard lock(state->mutex);
            state->cancelled = true;
        }
        state->settled.notify_all();
        QMetaObject::invokeMethod(
            app,
            [state] {
                if (state->operation)
                    state->operation->fail(std::make_exception_ptr(CancelledError()));
            },
            Qt::QueuedConnection);
    });

    if (QThread::currentThread() == app->thread())
        detail::waitOnGuiThread(*state);
    else
        detail::waitOnWorker(*state);

    std::lock_guard lock(state->mutex);
    if (auto *error = std::get_if<std::exception_ptr>(&*state->outcome))
        std::rethrow_exception(*error);
    return std::move(std::get<T>(*state->outcome));
}

} // namespace stashwick::GuiThreadCall
