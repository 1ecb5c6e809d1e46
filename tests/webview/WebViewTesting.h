// Helpers of the web-view tests: run a blocking web-view call on a worker thread while the
// test's thread, the GUI thread, keeps serving the web engine.
#pragma once

#include "platform/Cancellation.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/webview/LoopbackPages.h"

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace stashwick::test {

// Seconds for loads that end on their own: far above any machine's time, only a guard.
inline constexpr double kGuardLimit = 300;
inline constexpr int kGuardMilliseconds = int(kGuardLimit * 1000);

// The suite's program run with this one argument starts the proxy in an application object of
// its own, ends that object and checks that nothing of the proxy is left: proxyAtExit() is then
// its main(), which returns 0 when nothing is.
inline constexpr char kProxyAtExitArgument[] = "--proxy-at-exit";
int proxyAtExit(int argc, char **argv);

template <class Call> auto offGuiThread(Call call)
{
    auto result = std::async(std::launch::async, std::move(call));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        runEventsOrTick();
    QCoreApplication::sendPostedEvents(); // lets the finished web view go
    return result.get();
}

// Runs a blocking call on a worker thread and cancels its token from a third thread once the
// loopback server has seen the request for `loadingPath`, so the cancel comes mid-load; true
// when the call ended with the cancellation error.
inline bool endsCancelled(const std::function<void(const CancellationToken &)> &call, const std::string &loadingPath)
{
    CancellationToken cancel;
    const int loads = pages().hits(loadingPath) + 1;
    std::thread canceller([cancel, loadingPath, loads] {
        EXPECT_TRUE(pages().waitForHits(loadingPath, loads)) << "the page never started loading";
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
