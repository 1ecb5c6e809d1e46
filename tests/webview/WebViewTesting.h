// Helpers of the web-view tests: run a blocking web-view call on a worker thread while the
// test's thread, the GUI thread, keeps serving the web engine.
#pragma once

#include "platform/Cancellation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace stashwick::test {

template <class Call>
auto offGuiThread(Call call)
{
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(); // lets the finished web view go
    return result.get();
}

// Runs a blocking call on a worker thread and cancels its token from a third thread while it
// waits; true when the call ended with the cancellation error.
inline bool endsCancelled(const std::function<void(const CancellationToken &)> &call)
{
    CancellationToken cancel;
    std::thread canceller([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    const bool cancelled = offGuiThread([&call, cancel] {
        try {
            call(cancel);
        } catch (const CancelledError &) {
            return true;
        }
        return false;
    });
    canceller.join();
    return cancelled;
}

} // namespace stashwick::test
