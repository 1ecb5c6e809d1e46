// The web views' proxy through a burst of connections from another program of the same user:
// a child process opens N connections to the proxy as fast as the proxy takes them, each
// sending a greeting and going no further, holding the newest few thousand; meanwhile a tunnel
// that the engine would use echoes a byte every few milliseconds. Reported per burst: the
// slowest echo (how long a web view would have waited), the burst's length, and the processor
// time of the proxy's thread per thousand connections. The peer is the burst's own pace: the
// same child against a plain loopback listener that takes and closes each connection.
//
//   webview_proxy_burst_bench [connections] [bursts]
#include "bench/support/Report.h"
#include "net/HttpTestRouting.h"
#include "pipeline/webview/ProxyThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace stashwick::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kHeld = 4000;

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A socket listening on 127.0.0.1 at a port the system picks, which `port` is set to.
int listenOnLoopback(int backlog, quint16 &port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port = ntohs(address.sin_port);
    return listener;
}

int connectTo(quint16 port)
{
    const sockaddr_in address = loopback(port);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return socket;
    if (socket >= 0)
        ::close(socket);
    return -1;
}

bool receiveExactly(int socket, char *into, int count)
{
    for (int got = 0; got < count;) {
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, 60'000) != 1)
            return false;
        const ssize_t read = ::recv(socket, into + got, size_t(count - got), 0);
        if (read <= 0)
            return false;
        got += int(read);
    }
    return true;
}

// A tunnel through the proxy to the echoing host, as the web engine makes one.
int tunnelTo(quint16 proxy)
{
    const int socket = connectTo(proxy);
    const std::string name = "echo.example.com";
    std::string request = std::string("\x05\x01\x00\x05\x01\x00\x03", 7) + char(name.size()) + name + "\x01\xBB";
    char answer[12];
    if (socket < 0 || ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()) ||
        !receiveExactly(socket, answer, 12) || answer[3] != 0)
        throw std::runtime_error("no tunnel through the proxy");
    return socket;
}

// A loopback listener that `serve` answers on a thread of its own until it is destroyed.
class ServedListener {
public:
    ServedListener(int backlog, void (*serve)(int listener))
        : m_listener(listenOnLoopback(backlog, port)), m_serving([this, serve] { serve(m_listener); })
    {
    }
    ~ServedListener()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_serving.join();
        ::close(m_listener);
    }
    quint16 port = 0;

private:
    int m_listener;
    std::thread m_serving;
};

// The echoing host: echoes whatever its one connection sends.
void echoOneConnection(int listener)
{
    const int connection = ::accept(listener, nullptr, nullptr);
    char byte;
    while (::recv(connection, &byte, 1, 0) == 1 && ::send(connection, &byte, 1, MSG_NOSIGNAL) == 1) {
    }
    ::close(connection);
}

// The plain listener: takes each connection and closes it, the pace at which the burst can be
// made at all.
void closeEveryConnection(int listener)
{
    for (int connection; (connection = ::accept(listener, nullptr, nullptr)) >= 0;)
        ::close(connection);
}

// Forks the child that makes `count` connections to `port`, each greeting, holding the newest
// kHeld; system calls only in the child, as this process has threads.
pid_t startBurst(quint16 port, int count, std::vector<int> &held)
{
    const sockaddr_in address = loopback(port);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    int failed = 0;
    for (int made = 0; made < count; ++made) {
        int &slot = held[std::size_t(made % kHeld)];
        if (slot >= 0)
            ::close(slot);
        slot = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (slot < 0 || ::connect(slot, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ++failed;
            continue;
        }
        ::send(slot, "\x05\x01\x00", 3, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::_exit(failed == 0 ? 0 : 1);
}

// The processor time of this process's thread named `name`, in milliseconds.
double threadMilliseconds(const QString &name)
{
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        stat.open(QIODevice::ReadOnly);
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    }
    throw std::runtime_error("no proxy thread");
}

struct Burst {
    double milliseconds = 0;
    double slowestEchoMilliseconds = 0;
    double proxyMilliseconds = 0;
};

// One burst against `port`; with `tunnel`, a byte echoes through it all the while.
Burst burst(quint16 port, int count, int tunnel)
{
    std::vector<int> held(kHeld, -1);
    const double proxyBefore = tunnel >= 0 ? threadMilliseconds(QStringLiteral("web view proxy")) : 0;
    const auto start = Clock::now();
    const pid_t child = startBurst(port, count, held);
    Burst result;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (tunnel < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const auto sent = Clock::now();
        char byte = 'x';
        if (::send(tunnel, &byte, 1, MSG_NOSIGNAL) != 1 || !receiveExactly(tunnel, &byte, 1))
            throw std::runtime_error("the tunnel stopped echoing during the burst");
        result.slowestEchoMilliseconds = std::max(
            result.slowestEchoMilliseconds, std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (tunnel >= 0)
        result.proxyMilliseconds = threadMilliseconds(QStringLiteral("web view proxy")) - proxyBefore;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the burst could not make every connection");
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 150'000;
    const int bursts = argc > 2 ? std::atoi(argv[2]) : 3;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    int status = 0;
    try {
        const ServedListener host(4, echoOneConnection);
        auto routing = std::make_shared<stashwick::HttpTestRouting>();
        routing->routes.append({QStringLiteral("echo.example.com"), 443, host.port});
        stashwick::HttpTestRouting::install(routing);
        const ServedListener plain(SOMAXCONN, closeEveryConnection);
        const stashwick::ProxyThread proxy;
        const int tunnel = tunnelTo(*proxy.port());
        std::vector<double> slowest, lengths, perThousand, plainLengths;
        for (int round = 0; round < bursts; ++round) {
            const Burst through = burst(*proxy.port(), count, tunnel);
            slowest.push_back(through.slowestEchoMilliseconds);
            lengths.push_back(through.milliseconds);
            perThousand.push_back(through.proxyMilliseconds * 1000.0 / count);
            plainLengths.push_back(burst(plain.port, count, -1).milliseconds);
        }
        ::close(tunnel);
        const Report report("webview_proxy_burst");
        const std::string connections = std::to_string(count) + " connections";
        report.row({"slowest echo through a tunnel during a burst of " + connections,
                    summarize(slowest),
                    "ms",
                    {},
                    {},
                    "< 250 ms"});
        report.row({"burst of " + connections + " to the proxy", summarize(lengths), "ms", summarize(plainLengths),
                    "plain loopback listener"});
        report.row({"proxy thread's processor time per 1000 connections", summarize(perThousand), "ms"});
        std::printf("connections taken by the proxy: %lld\n", static_cast<long long>(proxy.census().accepted));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "webview_proxy_burst_bench: %s\n", error.what());
        status = 1;
    }
    return status;
}
