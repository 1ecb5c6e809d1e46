#include "pipeline/webview/ProxyServer.h"

#include "pipeline/webview/LoopbackPeerOwner.h"

#include <QNetworkProxy>

#include <algorithm>

namespace stashwick {

ProxyServer::ProxyServer(const Limits &limits, QObject *parent) : QTcpServer(parent), m_limits(limits)
{
    setProxy(QNetworkProxy::NoProxy);
}

ProxyServer::Census ProxyServer::census() const
{
    Census census{int(m_tunnels.size()), 0};
    for (const ProxyTunnel *tunnel : m_tunnels)
        census.heldBytes += tunnel->heldBytes();
    return census;
}

void ProxyServer::incomingConnection(qintptr descriptor)
{
    // Any process on this machine can reach a loopback port; only ours may use the tunnels.
    if (loopbackPeerOwner(int(descriptor)) != m_limits.owner) {
        ::close(int(descriptor));
        return;
    }
    makeRoom();
    auto *tunnel = new ProxyTunnel(int(descriptor), m_limits.tunnel, this);
    m_tunnels.append(tunnel);
    connect(tunnel, &QObject::destroyed, this, [this, tunnel] { m_tunnels.removeOne(tunnel); });
}

void ProxyServer::makeRoom()
{
    while (m_tunnels.size() >= std::max(1, m_limits.tunnels)) {
        ProxyTunnel *quietest =
            *std::min_element(m_tunnels.cbegin(), m_tunnels.cend(), [](const ProxyTunnel *a, const ProxyTunnel *b) {
                return a->lastActive() < b->lastActive();
            });
        m_tunnels.removeOne(quietest);
        quietest->abort();
    }
}

ProxyThread::ProxyThread(const ProxyServer::Limits &limits) : m_server(new ProxyServer(limits))
{
    m_server->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("web view proxy"));
    m_thread.start();
    QMetaObject::invokeMethod(
        m_server, [this] { m_server->listen(QHostAddress::LocalHost, 0); }, Qt::BlockingQueuedConnection);
    if (m_server->isListening())
        m_port = m_server->serverPort();
}

ProxyThread::~ProxyThread()
{
    // A deletion posted to a thread that has ended never runs: delete while it still runs.
    QMetaObject::invokeMethod(
        m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

ProxyServer::Census ProxyThread::census() const
{
    ProxyServer::Census census;
    QMetaObject::invokeMethod(
        m_server, [this, &census] { census = m_server->census(); }, Qt::BlockingQueuedConnection);
    return census;
}

} // namespace stashwick
