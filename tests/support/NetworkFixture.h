// A loopback HTTPS server with the scenarios the network tests share (bodies of chosen
// size, kind and chunking, statuses, redirects, cookies, stalls), and every host name
// routed to it.
#pragma once

#include "net/LinkVideoError.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/QtPrinters.h"
#include "web/WebUrl.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

namespace httplib {
class Server;
}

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

// A plain-http server on 127.0.0.1 that answers every GET with the header fields that
// reached it, one "name: value" line each, names lowercased.
class PlainHeadersEcho {
public:
    PlainHeadersEcho();
    ~PlainHeadersEcho();
    PlainHeadersEcho(const PlainHeadersEcho &) = delete;
    PlainHeadersEcho &operator=(const PlainHeadersEcho &) = delete;

    int port() const { return m_port; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::future<void> m_serving;
    int m_port = 0;
};

} // namespace stashwick::test
