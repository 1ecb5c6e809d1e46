#include "pipeline/webview/WebViewProxy.h"

#include "pipeline/webview/ProxyThread.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QPointer>

namespace stashwick::WebViewProxy {
namespace {

// A child of the application object, so it goes while that object is being destroyed, when Qt
// no longer delivers events: the proxy's thread then ends its server by itself.
class ProxyHost : public QObject {
public:
    explicit ProxyHost(QObject *application) : QObject(application) {}
    std::optional<quint16> port() const { return m_proxy.port(); }

private:
    ProxyThread m_proxy;
};

// The engine takes its proxy from these flags, before any system setting. Given as Qt's
// application proxy instead, it would send loopback destinations around the proxy, as
// Chromium does unless its bypass list subtracts them. WebRTC sends its UDP straight out, past
// every proxy: it may send none. The engine itself looks up no name but the proxy's address:
// the proxy is given every name and looks it up. Without that rule WebRTC would look up a TURN
// server's name, which a page chooses, before it connected through the proxy by name all the
// same. The engine reads its flags once, when it starts; a later rule replaces an earlier one.
void confineEngine(quint16 port)
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --proxy-server=socks5://127.0.0.1:" + QByteArray::number(port) +
             " --proxy-bypass-list=<-loopback> --force-webrtc-ip-handling-policy=disable_non_proxied_udp"
             " \"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1\"";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // Only then does the engine read its proxy from its flags.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

} // namespace

std::optional<quint16> install()
{
    static QPointer<ProxyHost> host;
    if (!host) {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return std::nullopt;
        host = new ProxyHost(application);
        if (const std::optional<quint16> port = host->port())
            confineEngine(*port);
    }
    return host->port();
}

} // namespace stashwick::WebViewProxy
