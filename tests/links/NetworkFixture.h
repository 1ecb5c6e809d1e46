// A loopback HTTPS server with the scenarios the network tests share (bodies of chosen
// size, kind and chunking, statuses, redirects, cookies, stalls), and every host name
// routed to it.
#pragma once

#include "links/LinkVideoError.h"
#include "links/WebUrl.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <optional>

namespace stashwick::test {

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override;

    static WebUrl url(const QString &text);
    // The 12-byte head of an ISO base media (MPEG-4) file of brand isom.
    static QByteArray mp4Head();

    LoopbackHttpsServer server;
    std::optional<ScopedHttpRouting> routing;
    // Set by /stall once it has sent the bytes before its stall.
    std::atomic<bool> stalled{false};
};

} // namespace stashwick::test
