// Awaits a future on behalf of a QObject: the coroutine resumes with the future's value
// while the object lives, and ends when the object is gone by the time the future
// finishes. Every coroutine of the model awaits this way, so none resumes into a model
// that was destroyed meanwhile.
//
//     auto work = offThread(...);
//     auto outcome = co_await awaitFor(this, work);
//
// The future and the discard step are named, never temporaries of the co_await
// expression (see OffThread.h); the awaiter itself holds only plain pointers.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <exception>

namespace stashwick {

// Ends a coroutine whose object is gone: its locals unwind as usual, so their clean-ups
// run, and a coroutine awaiting it receives this error.
class ReceiverGone : public std::exception {
public:
    const char *what() const noexcept override { return "the object that awaited is gone"; }
};

template <typename T, typename Discard> class AwaitFor {
public:
    AwaitFor(QObject *receiver, const QFuture<T> &future, const Discard *discard)
        : m_receiver(receiver), m_future(&future), m_discard(discard)
    {
    }

    // Always by way of the event loop, also when the work is done already: the object may
    // be on its way out in the code that started the coroutine.
    bool await_ready() const { return false; }

    void await_suspend(std::coroutine_handle<> coroutine)
    {
        auto *watcher = new QFutureWatcher<T>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [this, watcher, coroutine, receiver = QPointer<QObject>(m_receiver)] {
                             watcher->deleteLater();
                             m_receiverGone = receiver.isNull();
                             coroutine.resume();
                         });
        watcher->setFuture(*m_future);
    }

    T await_resume() const
    {
        T value = m_future->result();
        if (m_receiverGone) {
            if (m_discard)
                (*m_discard)(value);
            throw ReceiverGone();
        }
        return value;
    }

private:
    QObject *m_receiver;
    const QFuture<T> *m_future;
    const Discard *m_discard;
    bool m_receiverGone = false;
};

template <typename T> AwaitFor<T, void(T &)> awaitFor(QObject *receiver, const QFuture<T> &future)
{
    return {receiver, future, nullptr};
}

// `discard` takes the value that the gone object no longer will (a staged file, say).
template <typename T, typename Discard>
AwaitFor<T, Discard> awaitFor(QObject *receiver, const QFuture<T> &future, const Discard &discard)
{
    return {receiver, future, &discard};
}

template <typename T> void awaitFor(QObject *, const QFuture<T> &&) = delete;
template <typename T, typename Discard> void awaitFor(QObject *, const QFuture<T> &&, const Discard &) = delete;

} // namespace stashwick
