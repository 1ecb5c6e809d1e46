// The web engine's SOCKS5 proxy on 127.0.0.1: it takes connections only from processes of the
// user it runs as, and holds a bounded number of tunnels, each with bounded buffers and an
// idle limit. ProxyThread runs one on a thread of its own and frees it, tunnels and all.
#pragma once

#include "pipeline/webview/ProxyTunnel.h"

#include <QTcpServer>
#include <QThread>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace stashwick {

class ProxyServer : public QTcpServer {
public:
    struct Limits {
        // Tunnels held at once; a new client makes room by closing the one idle the longest.
        int tunnels = 64;
        ProxyTunnel::Limits tunnel;
        // Connections from processes of any other user are closed unanswered.
        uid_t owner = ::getuid();
    };
    struct Census {
        int tunnels = 0;
        qint64 heldBytes = 0;
    };

    explicit ProxyServer(const Limits &limits, QObject *parent = nullptr);
    Census census() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void makeRoom();

    const Limits m_limits;
    QList<ProxyTunnel *> m_tunnels;
};

class ProxyThread {
public:
    explicit ProxyThread(const ProxyServer::Limits &limits = {});
    // Closes every tunnel and the server on their thread, then ends the thread.
    ~ProxyThread();
    ProxyThread(const ProxyThread &) = delete;
    ProxyThread &operator=(const ProxyThread &) = delete;

    // The port on 127.0.0.1, or nothing when the server could not listen.
    std::optional<quint16> port() const { return m_port; }
    ProxyServer::Census census() const;

private:
    QThread m_thread;
    ProxyServer *m_server;
    std::optional<quint16> m_port;
};

} // namespace stashwick
