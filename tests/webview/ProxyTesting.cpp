#include "tests/webview/ProxyTesting.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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
    // Port 0 lets the kernel pick a free port, known only after bind(), so getsockname() writes it
    // back into `address`. The caller owns the descriptor; the struct does not close it.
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

std::optional<uid_t> unusedUserId()
{
    // Both lookups must come back empty because becomeUser() takes the number as user id and group
    // id alike.
    for (uid_t candidate = 60000; candidate < 65534; ++candidate)
        if (!::getpwuid(candidate) && !::getgrgid(candidate))
            return candidate;
    return std::nullopt;
}

void closeAllBut(int a, int b)
{
    // With the lower one in `a`, the ranges cover everything from 3 up. For a = b = 7 they are 3
    // to 6, no middle one, and 8 upwards; for a = 3 the first is 3 to 2, which the kernel rejects
    // without closing anything.
    if (a > b)
        std::swap(a, b);
    ::syscall(SYS_close_range, 3u, unsigned(a - 1), 0u);
    if (b > a + 1)
        ::syscall(SYS_close_range, unsigned(a + 1), unsigned(b - 1), 0u);
    ::syscall(SYS_close_range, unsigned(b + 1), ~0u, 0u);
}

// The C library's own calls would first ask every thread of the parent to change too, and a
// forked child has none of them.
bool becomeUser(uid_t user)
{
    // Groups and group id go first: once the user id is no longer root's, the kernel refuses to
    // change them.
    return ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, user, user, user) == 0 &&
           ::syscall(SYS_setresuid, user, user, user) == 0;
}

namespace {

// What the child of greetingAnswerFrom() reports besides a method.
constexpr int kClosedUnanswered = -1;
constexpr int kStayedOpen = -2;
constexpr int kNoConnection = -3;

// In the child: the socket is made only once the child is `user`, whose socket it then is.
int greetAndWatch(quint16 port, std::optional<uid_t> user)
{
    if (user && !becomeUser(*user))
        return kNoConnection;
    const sockaddr_in proxy = loopback(port);
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0 || ::connect(descriptor, reinterpret_cast<const sockaddr *>(&proxy), sizeof proxy) != 0 ||
        ::send(descriptor, "\x05\x01\x00", 3, MSG_NOSIGNAL) != 3)
        return kNoConnection;
    unsigned char choice[2];
    int got = 0;
    // The two bytes may arrive apart, and each wait has its own limit. One byte followed by a
    // close still counts as unanswered.
    for (pollfd readable{descriptor, POLLIN, 0}; got < 2;) {
        if (::poll(&readable, 1, kGuardMilliseconds) != 1)
            return kStayedOpen;
        const ssize_t read = ::recv(descriptor, choice + got, size_t(2 - got), 0);
        if (read <= 0)
            return kClosedUnanswered;
        got += int(read);
    }
    // An unsigned byte gives 0 to 255, so no method collides with the negative outcomes.
    return choice[1];
}

} // namespace

std::optional<char> greetingAnswerFrom(quint16 port, std::optional<uid_t> user)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe to a child";
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        closeAllBut(report[1], report[1]);
        const int outcome = greetAndWatch(port, user);
        ::write(report[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(report[1]);
    int outcome = kNoConnection;
    // The parent's copy of the write end is closed by now, so a child that dies without reporting
    // makes read() return 0 instead of blocking.
    if (child < 0 || ::read(report[0], &outcome, sizeof outcome) != sizeof outcome)
        outcome = kNoConnection;
    ::close(report[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    EXPECT_NE(outcome, kNoConnection) << "the child could not connect as the user asked";
    EXPECT_NE(outcome, kStayedOpen) << "the proxy neither answered nor closed the connection";
    return outcome >= 0 ? std::optional(char(outcome)) : std::nullopt;
}

EchoHost::EchoHost()
{
    const LoopbackListener listener = listenOnLoopback(64);
    m_listener = listener.descriptor;
    EXPECT_EQ(::pipe2(m_stop, O_CLOEXEC), 0);
    m_route.emplace(QList<HttpTestRouting::FakeName>{},
                    QList<HttpTestRouting::Route>{{QStringLiteral("echo.example.com"), 443, listener.port}});
    // Started last, since serve() reads m_stop and m_listener from the new thread without a lock.
    m_serving = std::async(std::launch::async, [this] { serve(); });
}

EchoHost::~EchoHost()
{
    ::close(m_stop[1]);
    // The closed write end raises POLLHUP on m_stop[0], which ends serve(). What the thread polls
    // is closed only after it has finished.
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
                // Erasing index 2 moves the next entry there; i drops to 1 and the loop's ++i
                // brings it back to 2.
                watched.erase(watched.begin() + std::ptrdiff_t(i--));
            }
        }
    }
    for (std::size_t i = 2; i < watched.size(); ++i)
        ::close(watched[i].fd);
}

} // namespace stashwick::test
