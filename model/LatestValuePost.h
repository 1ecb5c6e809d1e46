// Hands values reported on any thread to a receiver on the application's thread, with at
// most one hand-over waiting in its event queue: a value that arrives while one waits
// replaces the waiting value. A download reports after every chunk, thousands of times a
// second, and the application would otherwise spend the end of the save working through
// reports that are already stale; the receiver still ends on the last value reported.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace stashwick {

// The returned function may be called on any thread; `receive` runs on the thread of the
// application object, in the order the values were reported, skipping replaced ones.
template <typename T> std::function<void(T)> postLatest(std::function<void(T)> receive)
{
    struct Mailbox {
        std::mutex lock;
        std::optional<T> waiting;
    };
    auto mailbox = std::make_shared<Mailbox>();
    return [mailbox, receive = std::move(receive)](T value) {
        {
            std::lock_guard guard(mailbox->lock);
            const bool handOverQueued = mailbox->waiting.has_value();
            mailbox->waiting = std::move(value);
            if (handOverQueued)
                return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [mailbox, receive] {
                std::optional<T> latest;
                {
                    std::lock_guard guard(mailbox->lock);
                    latest.swap(mailbox->waiting);
                }
                receive(std::move(*latest));
            },
            Qt::QueuedConnection);
    };
}

} // namespace stashwick
