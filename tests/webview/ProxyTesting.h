// Helpers of the proxy tests: a SOCKS5 client as the web engine is one, stand-in names and
// routes for one test, and loopback hosts that a tunnel reaches.
#pragma once

#include "net/HttpTestRouting.h"
#include "pipeline/webview/ProxyThread.h"
#include "pipeline/webview/WebViewProxy.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/webview/WebViewTesting.h"

#include <QByteArray>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/types.h>

namespace stashwick::test {

inline constexpr int kSucceeded = 0;
inline constexpr int kNotAllowed = 2;

// The suite's routing with stand-in DNS answers or routes added, for one test.
class FakeNames {
public:
    explicit FakeNames(QList<HttpTestRouting::FakeName> names, QList<HttpTestRouting::Route> routes = {})
        : m_suite(HttpTestRouting::installed())
    {
        auto routing = std::make_shared<HttpTestRouting>(*m_suite);
        routing->names = std::move(names);
        routing->routes += routes;
        HttpTestRouting::install(routing);
    }
    ~FakeNames() { HttpTestRouting::install(m_suite); }
    FakeNames(const FakeNames &) = delete;
    FakeNames &operator=(const FakeNames &) = delete;

private:
    const std::shared_ptr<const HttpTestRouting> m_suite;
};

inline QByteArray readExactly(QTcpSocket &socket, qsizetype count)
{
    QByteArray read;
    while (read.size() < count && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(kGuardMilliseconds)))
        read += socket.read(count - read.size());
    return read;
}

inline QByteArray domainTarget(const QByteArray &name)
{
    return QByteArray(1, '\x03') + char(name.size()) + name;
}

inline QByteArray ipv4Target(quint32 address)
{
    QByteArray target(1, '\x01');
    for (int shift = 24; shift >= 0; shift -= 8)
        target += char(address >> shift);
    return target;
}

inline QByteArray connectRequest(char command, const QByteArray &target, quint16 port)
{
    return QByteArray("\x05", 1) + command + '\0' + target + char(port >> 8) + char(port & 0xFF);
}

// A SOCKS5 client of the proxy, as the web engine is one.
class ProxyClient {
public:
    // A client of the application's proxy, or of the one on `port`.
    explicit ProxyClient(std::optional<quint16> port = WebViewProxy::install())
    {
        EXPECT_TRUE(port);
        m_socket.setProxy(QNetworkProxy::NoProxy);
        m_socket.connectToHost(QHostAddress::LocalHost, port.value_or(0));
        EXPECT_TRUE(m_socket.waitForConnected(kGuardMilliseconds));
    }

    // The method the proxy chose from those offered, or nothing when it closed.
    std::optional<char> greet(const QByteArray &methods)
    {
        m_socket.write(QByteArray("\x05", 1) + char(methods.size()) + methods);
        const QByteArray choice = readExactly(m_socket, 2);
        return choice.size() == 2 ? std::optional(choice[1]) : std::nullopt;
    }

    // The reply code to a request for `target` (address type and address) and `port`.
    std::optional<int> request(char command, const QByteArray &target, quint16 port)
    {
        m_socket.write(connectRequest(command, target, port));
        const QByteArray answer = readExactly(m_socket, 10);
        return answer.size() == 10 ? std::optional(int(quint8(answer[1]))) : std::nullopt;
    }

    std::optional<int> connectTo(const QByteArray &target, quint16 port)
    {
        if (greet(QByteArray(1, '\0')) != '\0')
            return std::nullopt;
        return request('\x01', target, port);
    }

    // What comes back for `message` through a tunnel to an echoing host.
    QByteArray echo(const QByteArray &message)
    {
        m_socket.write(message);
        return readExactly(m_socket, message.size());
    }

    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

inline bool closedByProxy(QTcpSocket &socket)
{
    return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(kGuardMilliseconds);
}

// Waits until the proxy's census satisfies `condition`; false when it never did.
inline bool censusReaches(const ProxyThread &proxy, const std::function<bool(const ProxyServer::Census &)> &condition)
{
    return waitUntil([&] { return condition(proxy.census()); }, kGuardMilliseconds);
}

// A TCP socket listening on 127.0.0.1 at a port the system picks.
struct LoopbackListener {
    int descriptor = -1;
    quint16 port = 0;
};
LoopbackListener listenOnLoopback(int backlog);
// A socket connected to 127.0.0.1:`port`, or -1 when the connection was refused.
int connectToLoopback(quint16 port);

// A user id that no account on this machine has: to the kernel another user all the same, and
// nothing on the machine changes for the test.
std::optional<uid_t> unusedUserId();
// For a child just forked from this many-threaded process, so system calls only: closes every
// descriptor it inherited but `a` and `b`, so that none of the test's sockets stays open in it.
void closeAllBut(int a, int b);
// For such a child: makes it `user`, its groups dropped; false when it may not (it takes root).
bool becomeUser(uid_t user);
// The method that the proxy on `port` chooses for an anonymous greeting from a child process
// run as `user` (as this process's user when none is given), or nothing when the proxy closes
// the connection unanswered.
std::optional<char> greetingAnswerFrom(quint16 port, std::optional<uid_t> user);

// A routed host that takes connections and never reads or closes them: a tunnel to it ends
// only by the proxy's doing.
class QuietHost {
public:
    QuietHost()
    {
        m_listener.setProxy(QNetworkProxy::NoProxy);
        EXPECT_TRUE(m_listener.listen(QHostAddress::LocalHost, 0));
        m_route.emplace(
            QList<HttpTestRouting::FakeName>{},
            QList<HttpTestRouting::Route>{{QStringLiteral("quiet.example.com"), 443, m_listener.serverPort()}});
    }
    static inline const QByteArray target = domainTarget("quiet.example.com");

private:
    QTcpServer m_listener;
    std::optional<FakeNames> m_route;
};

// A routed host on a thread of its own that sends back whatever each connection sends it.
class EchoHost {
public:
    EchoHost();
    ~EchoHost();
    EchoHost(const EchoHost &) = delete;
    EchoHost &operator=(const EchoHost &) = delete;

    static inline const QByteArray target = domainTarget("echo.example.com");

private:
    void serve();

    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::future<void> m_serving;
    std::optional<FakeNames> m_route;
};

} // namespace stashwick::test
