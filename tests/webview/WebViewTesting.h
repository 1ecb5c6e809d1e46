// Helpers of the web-view tests: run a blocking web-view call on a worker thread while the
// test's thread, the GUI thread, keeps serving the web engine.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <future>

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

} // namespace stashwick::test
