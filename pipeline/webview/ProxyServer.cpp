#include "pipeline/webview/ProxyServer.h"

#include "pipeline/webview/LoopbackPeerOwner.h"

#include <QSocketNotifier>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace stashwick {
namespace {

// Connections taken per turn of the thread's event loop, so that the tunnels are served
// between rounds however many wait.
constexpr int kAcceptsPerRound = 16;
// How long the listener rests, in seconds, when the process has no descriptor or memory to spare.
constexpr double kRestSeconds = 0.1;

} // namespace

ProxyServer::ProxyServer(const Limits &limits, Scheduler &clock) : m_limits(limits), m_clock(clock) {}

ProxyServer::~ProxyServer() = default;

std::optional<quint16> ProxyServer::listen()
{
    FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!listener.isOpen() || ::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return std::nullopt;
    m_listener = std::move(listener);
    m_incoming = std::make_unique<QSocketNotifier>(m_listener.get(), QSocketNotifier::Read);
    connect(m_incoming.get(), &QSocketNotifier::activated, this, &ProxyServer::acceptRound);
    return ntohs(address.sin_port);
}

ProxyServer::Census ProxyServer::census() const
{
    Census census = m_counts;
    for (const ProxyTunnel *tunnel : m_tunnels) {
        census.handshakes += tunnel->pending();
        census.tunnels += tunnel->live();
        census.heldBytes += tunnel->heldBytes();
    }
    return census;
}

void ProxyServer::acceptRound()
{
    for (int round = 0; round < kAcceptsPerRound; ++round) {
        const int descriptor = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor == -1) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the backlog waits, rather than the thread
                // spinning on a listener that stays readable.
                ++m_counts.exhausted;
                m_incoming->setEnabled(false);
                m_resume = m_clock.after(kRestSeconds, [this] { m_incoming->setEnabled(true); });
            }
            break;
        }
        ++m_counts.accepted;
        // Any process on this machine can reach a loopback port; only ours may use the tunnels.
        if (loopbackPeerOwner(descriptor) != m_limits.owner) {
            ++m_counts.refused;
            ::close(descriptor);
            continue;
        }
        admit(descriptor);
    }
    m_counts.peakDescriptors = std::max(m_counts.peakDescriptors, openDescriptors());
}

void ProxyServer::admit(int descriptor)
{
    QList<ProxyTunnel *> pending;
    for (ProxyTunnel *tunnel : m_tunnels)
        if (tunnel->pending())
            pending.append(tunnel);
    // The ones waiting the longest go: a client that speaks the protocol is through its
    // handshake long before its turn would come.
    for (qsizetype oldest = 0; pending.size() - oldest >= std::max(1, m_limits.handshakes); ++oldest)
        pending[oldest]->abort();
    auto *tunnel = new ProxyTunnel(descriptor, m_limits.tunnel, m_clock, this);
    m_tunnels.append(tunnel);
    connect(tunnel, &QObject::destroyed, this, [this, tunnel] { m_tunnels.removeOne(tunnel); });
    connect(tunnel, &ProxyTunnel::requested, this, [this, tunnel] { makeRoomFor(tunnel); });
}

void ProxyServer::makeRoomFor(const ProxyTunnel *live)
{
    QList<ProxyTunnel *> others;
    for (ProxyTunnel *tunnel : m_tunnels)
        if (tunnel != live && tunnel->live())
            others.append(tunnel);
    while (others.size() >= std::max(1, m_limits.tunnels)) {
        const auto quietest = std::min_element(others.begin(), others.end(), [](ProxyTunnel *a, ProxyTunnel *b) {
            return a->lastActive() < b->lastActive();
        });
        (*quietest)->abort();
        others.erase(quietest);
    }
}

int ProxyServer::openDescriptors() const
{
    int open = 0;
    for (const ProxyTunnel *tunnel : m_tunnels)
        open += tunnel->openDescriptors();
    return open;
}

} // namespace stashwick
