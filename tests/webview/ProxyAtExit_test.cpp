// The proxy goes with the application object: a program that ends leaves no listener, no
// tunnel and no descriptor of the proxy behind, though Qt delivers no event while that object
// is being destroyed. The test runs this suite's program as a child that does just that.
#include "pipeline/webview/WebViewProxy.h"
#include "tests/webview/ProxyTesting.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace stashwick {
namespace test {

namespace {

bool receivedBeforeEnd(int descriptor, const QByteArray &expected)
{
    QByteArray received;
    char chunk[16];
    for (pollfd readable{descriptor, POLLIN, 0};
         received.size() < expected.size() && ::poll(&readable, 1, kGuardMilliseconds) == 1;) {
        const ssize_t got = ::recv(descriptor, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        received.append(chunk, got);
    }
    return received == expected;
}

int fail(const char *reason)
{
    std::fprintf(stderr, "%s\n", reason);
    return 1;
}

} // namespace

int proxyAtExit(int argc, char **argv)
{
    quint16 port = 0;
    int client = -1;
    {
        QCoreApplication application(argc, argv);
        const std::optional<quint16> listening = WebViewProxy::install();
        if (!listening)
            return fail("the proxy did not start");
        port = *listening;
        // A client through its greeting: the proxy holds a tunnel for it.
        client = connectToLoopback(port);
        if (client == -1 || ::send(client, "\x05\x01\x00", 3, MSG_NOSIGNAL) != 3 ||
            !receivedBeforeEnd(client, QByteArray("\x05\x00", 2)))
            return fail("the proxy did not answer a greeting");
    }
    if (const int late = connectToLoopback(port); late != -1)
        return fail("the proxy still listens after the application object has gone");
    char byte;
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, kGuardMilliseconds) != 1 || ::recv(client, &byte, 1, MSG_DONTWAIT) > 0)
        return fail("the proxy's tunnel is still open after the application object has gone");
    ::close(client);
    return 0;
}

namespace {

TEST(ProxyLifetime, TheProxyEndsWithTheApplicationObjectTunnelsAndAll)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kProxyAtExitArgument)});
    ASSERT_TRUE(child.waitForFinished(kGuardMilliseconds));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

} // namespace
} // namespace test
} // namespace stashwick
