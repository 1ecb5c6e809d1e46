#include "tests/webview/ProxyTesting.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace stashwick::test {

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

LoopbackListener listenOnLoopback(int backlog)
{
    LoopbackListener listener{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener.descriptor, reinterpret_cast<sockaddr *>(&address), length), 0);
    EXPECT_EQ(::listen(listener.descriptor, backlog), 0);
    ::getsockname(listener.descriptor, reinterpret_cast<sockaddr *>(&address), &length);
    listener.port = ntohs(address.sin_port);
    return listener;
}

int connectToLoopback(quint16 port)
{
    const sockaddr_in address = loopback(port);
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return descriptor;
    ::close(descriptor);
    return -1;
}

EchoHost::EchoHost()
{
    const LoopbackListener listener = listenOnLoopback(64);
    m_listener = listener.descriptor;
    EXPECT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
    m_route.emplace(QList<HttpTestRouting::FakeName>{},
                    QList<HttpTestRouting::Route>{{QStringLiteral("echo.example.com"), 443, listener.port}});
    m_serving = std::async(std::launch::async, [this] { serve(); });
}

EchoHost::~EchoHost()
{
    ::close(m_stop[1]);
    m_serving.wait();
    ::close(m_stop[0]);
    ::close(m_listener);
}

void EchoHost::serve()
{
    std::vector<pollfd> watched = {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
    while (::poll(watched.data(), watched.size(), -1) >= 0 && watched[0].revents == 0) {
        if (watched[1].revents & POLLIN)
            if (const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC); connection >= 0)
                watched.push_back({connection, POLLIN, 0});
        for (std::size_t i = 2; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t got = ::recv(watched[i].fd, chunk, sizeof chunk, 0);
            if (got <= 0 || ::send(watched[i].fd, chunk, size_t(got), MSG_NOSIGNAL) != got) {
                ::close(watched[i].fd);
                watched.erase(watched.begin() + std::ptrdiff_t(i--));
            }
        }
    }
    for (std::size_t i = 2; i < watched.size(); ++i)
        ::close(watched[i].fd);
}

} // namespace stashwick::test
