// The web engine's SOCKS5 proxy on 127.0.0.1. It takes connections only from processes of the
// user it runs as, asking the kernel about each peer's one socket, and holds a bounded number
// of clients in their handshake and of tunnels, each with bounded buffers and time limits: a
// flood of connections that never get anywhere costs a few descriptors and never the tunnels
// the engine relays through.
#pragma once

#include "pipeline/webview/ProxyTunnel.h"
#include "platform/ConnectionAcceptor.h"
#include "platform/FileSystem.h"

#include <QList>
#include <QObject>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace stashwick {

class ProxyServer : public QObject {
public:
    struct Limits {
        // Clients in their handshake, or refused and going, held at once; a new client closes
        // the one that has waited the longest.
        int handshakes = 128;
        // Tunnels connecting or relaying at once; a new one closes the one idle the longest.
        int tunnels = 64;
        ProxyTunnel::Limits tunnel;
        // Connections from processes of any other user are closed unanswered.
        uid_t owner = ::getuid();
    };
    struct Census {
        int handshakes = 0;
        int tunnels = 0;
        qint64 heldBytes = 0;
        // Connections taken from the listener, and those of them closed as another user's.
        qint64 accepted = 0;
        qint64 refused = 0;
        // Connections the listener could not take for want of descriptors or memory; each
        // rests the listener a while.
        qint64 exhausted = 0;
        // The most sockets of clients and hosts held once a connection was taken.
        int peakDescriptors = 0;
    };

    // The tunnels' time limits and the listener's rests run on `clock`, which outlives the server.
    ProxyServer(const Limits &limits, Scheduler &clock);
    ~ProxyServer() override;
    ProxyServer(const ProxyServer &) = delete;
    ProxyServer &operator=(const ProxyServer &) = delete;

    // Listens on 127.0.0.1 at a port the system picks; the port, or nothing when it cannot.
    std::optional<quint16> listen();
    Census census() const;

private:
    void take(int descriptor);
    void admit(int descriptor);
    void makeRoomFor(const ProxyTunnel *live);
    int openDescriptors() const;

    const Limits m_limits;
    Scheduler &m_clock;
    // The acceptor goes before the socket it watches; the tunnels, children, after both.
    FileDescriptor m_listener;
    std::unique_ptr<ConnectionAcceptor> m_acceptor;
    // Every tunnel until it is deleted, in the order they came; closed ones count in no limit.
    QList<ProxyTunnel *> m_tunnels;
    Census m_counts;
};

} // namespace stashwick
