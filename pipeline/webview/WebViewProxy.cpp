#include "pipeline/webview/WebViewProxy.h"

#include "pipeline/webview/ProxyServer.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>

namespace stashwick::WebViewProxy {
namespace {

// Owned by the application object, so the proxy and its thread end before the application does.
class ProxyHost : public QObject {
public:
    explicit ProxyHost(QObject *application) : QObject(application) {}
    std::optional<quint16> port() const { return m_proxy.port(); }

private:
    ProxyThread m_proxy;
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
