#include "pipeline/webview/WebViewProxy.h"

#include "pipeline/webview/ProxyTunnel.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace stashwick::WebViewProxy {
namespace {

class ProxyServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QTcpSocket;
        if (!client->setSocketDescriptor(descriptor)) {
            delete client;
            return;
        }
        new ProxyTunnel(client, this);
    }
};

// Owned by the application object, so the proxy's thread ends before the application does.
class ProxyHost : public QObject {
public:
    explicit ProxyHost(QObject *application) : QObject(application)
    {
        m_server->setProxy(QNetworkProxy::NoProxy);
        m_server->moveToThread(&m_thread);
        connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
        m_thread.setObjectName(QStringLiteral("web view proxy"));
        m_thread.start();
        QMetaObject::invokeMethod(
            m_server, [this] { m_server->listen(QHostAddress::LocalHost, 0); }, Qt::BlockingQueuedConnection);
        if (m_server->isListening())
            m_port = m_server->serverPort();
    }

    ~ProxyHost() override
    {
        m_thread.quit();
        m_thread.wait();
    }

    std::optional<quint16> port() const { return m_port; }

private:
    QThread m_thread;
    ProxyServer *m_server = new ProxyServer;
    std::optional<quint16> m_port;
};

} // namespace

std::optional<quint16> install()
{
    static QPointer<ProxyHost> host;
    if (!host) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return std::nullopt;
        host = new ProxyHost(application);
        if (const std::optional<quint16> port = host->port()) {
            // The system's proxy settings would take the engine's connections past ours.
            QNetworkProxyFactory::setUseSystemConfiguration(false);
            QNetworkProxy::setApplicationProxy(
                QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), *port));
        }
    }
    return host->port();
}

} // namespace stashwick::WebViewProxy
