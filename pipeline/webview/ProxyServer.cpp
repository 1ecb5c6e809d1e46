/*
 * Accepts connections on a loopback port and turns each one that passes the owner check into a
 * ProxyTunnel. The acceptor hands a descriptor to take(), which closes it or passes it to admit();
 * from then on the tunnel runs itself and signals the server when its request has been read and
 * when it is destroyed. Both limits are kept by closing older tunnels, not by turning the new one
 * away, and they work from the shared list m_tunnels, as the census does.
 */
#include "pipeline/webview/ProxyServer.h"

#include "pipeline/webview/LoopbackPeerOwner.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace stashwick {

ProxyServer::ProxyServer(const Limits &limits, Scheduler &clock) : m_limits(limits), m_clock(clock) {}

ProxyServer::~ProxyServer() = default;

std::optional<quint16> ProxyServer::listen()
{
    FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the system pick a free one, and getsockname() writes that
    // choice back into `address`.
    if (!listener.isOpen() || ::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listener.get(), SOMAXCONN) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return std::nullopt;
    m_listener = std::move(listener);
    // Out of descriptors it rests: the clients in their handshake are what the engine waits on.
    m_acceptor = std::make_unique<ConnectionAcceptor>(
        m_listener.get(), m_clock,
        ConnectionAcceptor::Owner{.take = [this](int descriptor) { take(descriptor); },
                                  .exhausted = [this] { ++m_counts.exhausted; }});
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

void ProxyServer::take(int descriptor)
{
    ++m_counts.accepted;
    // Any process on this machine can reach a loopback port; only ours may use the tunnels.
    if (loopbackPeerOwner(descriptor) != m_limits.owner) {
        ++m_counts.refused;
        ::close(descriptor);
        return;
    }
    admit(descriptor);
    m_counts.peakDescriptors = std::max(m_counts.peakDescriptors, openDescriptors());
}

void ProxyServer::admit(int descriptor)
{
    // m_tunnels is in order of arrival, so this list is too. With a limit of 128 and 128 pending,
    // one is aborted and the newcomer becomes the 128th.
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
    // With the server as context, the connection is gone before ~QObject deletes the remaining
    // tunnels as its children, when m_tunnels no longer exists.
    connect(tunnel, &QObject::destroyed, this, [this, tunnel] { m_tunnels.removeOne(tunnel); });
    connect(tunnel, &ProxyTunnel::requested, this, [this, tunnel] { makeRoomFor(tunnel); });
}

void ProxyServer::makeRoomFor(const ProxyTunnel *live)
{
    QList<ProxyTunnel *> others;
    for (ProxyTunnel *tunnel : m_tunnels)
        if (tunnel != live && tunnel->live())
            others.append(tunnel);
    // At a limit of 64, 64 others lose one, which leaves room for `live`. It is left out of the
    // list so that it cannot be closed for its own sake.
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
