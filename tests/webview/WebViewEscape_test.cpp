// Hostile pages that try to reach this machine's own services from inside a web view: through
// redirects of their sub-resources to loopback addresses, and through WebRTC's UDP. Listeners
// on loopback record every connection and datagram; none may arrive.
#include "pipeline/webview/WebViewPageFetcher.h"

#include "pipeline/webview/OffscreenWebView.h"

#include "net/LinkVideoError.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "tests/webview/LoopbackPages.h"
#include "tests/webview/NameLookups.h"
#include "tests/webview/ProxyTesting.h"
#include "tests/webview/WebViewTesting.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QWebEngineScript>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <vector>

namespace stashwick {
namespace {

using test::kGuardLimit;
using test::pages;

// A TCP listener on loopback that counts connections and closes each at once, so that a
// client that got through fails fast instead of waiting for a reply.
class RecordingListener {
public:
    explicit RecordingListener(const QHostAddress &address, quint16 port = 0)
    {
        m_server.setProxy(QNetworkProxy::NoProxy);
        m_listening = m_server.listen(address, port);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { acceptAll(); });
    }

    bool listening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    // Connections so far, those still waiting in the backlog included.
    int connections()
    {
        acceptAll();
        return m_connections;
    }

private:
    void acceptAll()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            socket->abort();
            socket->deleteLater();
        }
    }

    QTcpServer m_server;
    bool m_listening = false;
    int m_connections = 0;
};

// The page holds its load open with an image that the server answers only once the page has
// reported that every probe settled, so that the fetch returns after all of them.
void holdLoadUntil(const std::string &holdPath, const std::string &donePath)
{
    pages().route(holdPath, [donePath](const httplib::Request &, httplib::Response &response) {
        pages().waitForHits(donePath, 1);
        response.set_content("", "image/png");
    });
    pages().route(donePath, [](const httplib::Request &, httplib::Response &response) {
        response.set_content("done", "text/plain");
    });
}

QString loadPage(const char *address)
{
    return test::offGuiThread(
               [address] { return WebViewPageFetcher(kGuardLimit).fetch(testUrl(address), {}, CancellationToken()); })
        .html;
}

TEST(WebViewEscape, SubResourcesRedirectedToLoopbackReachNothing)
{
    std::vector<std::unique_ptr<RecordingListener>> listeners;
    const auto listen = [&](const QHostAddress &address) -> RecordingListener * {
        listeners.push_back(std::make_unique<RecordingListener>(address));
        return listeners.back()->listening() ? listeners.back().get() : nullptr;
    };
    std::vector<std::string> targets;
    const auto port = [](RecordingListener *listener) { return std::to_string(listener->port()); };
    if (RecordingListener *v4 = listen(QHostAddress::LocalHost)) {
        targets.push_back("https://127.0.0.1:" + port(v4) + "/");
        targets.push_back("http://0.0.0.0:" + port(v4) + "/");
    }
    if (RecordingListener *other = listen(QHostAddress(QStringLiteral("127.0.0.2"))))
        targets.push_back("https://127.0.0.2:" + port(other) + "/");
    if (RecordingListener *v6 = listen(QHostAddress::LocalHostIPv6))
        targets.push_back("https://[::1]:" + port(v6) + "/");
    if (RecordingListener *named = listen(QHostAddress::LocalHost))
        targets.push_back("https://probe.localhost:" + port(named) + "/");
    ASSERT_GE(targets.size(), 3u);

    // Every kind of sub-resource, each through a redirect of its own to each target.
    const std::vector<std::string> kinds = {"img", "fetch", "source", "prefetch", "frame"};
    std::string frames;
    std::vector<std::string> bounces;
    std::string probes;
    for (const std::string &kind : kinds)
        for (std::size_t target = 0; target < targets.size(); ++target) {
            const std::string path = "/bounce/" + kind + "/" + std::to_string(target);
            pages().route(path, [to = targets[target] + kind](const httplib::Request &, httplib::Response &response) {
                response.status = 302;
                response.set_header("Location", to);
            });
            bounces.push_back(path);
            if (kind == "frame")
                frames += "<iframe src='https://www.example.com" + path + "'></iframe>";
            else
                probes += "probe('" + kind + "', 'https://www.example.com" + path + "');\n";
        }
    for (const std::string &target : targets)
        if (target.starts_with("https://"))
            probes += "probe('socket', 'wss://" + target.substr(8) + "socket');\n";
    holdLoadUntil("/escape-hold.png", "/escape-done");
    pages().page("/escape", R"(<html><body><img src="/escape-hold.png"><script>
const settled = [];
const element = (tag, attributes) => {
  const made = document.createElement(tag);
  Object.assign(made, attributes);
  settled.push(new Promise(done => { made.onload = done; made.onerror = done; }));
  document.body.appendChild(made);
};
function probe(kind, address) {
  if (kind === 'img') element('img', {src: address});
  if (kind === 'prefetch') element('link', {rel: 'prefetch', href: address});
  if (kind === 'fetch') settled.push(fetch(address).catch(() => {}));
  if (kind === 'source') settled.push(new Promise(done => {
    const source = new EventSource(address);
    source.onerror = () => { source.close(); done(); };
  }));
  if (kind === 'socket') settled.push(new Promise(done => {
    try {
      const socket = new WebSocket(address);
      socket.onerror = done; socket.onclose = done;
    } catch (e) { done(); }
  }));
}
)" + probes + R"(
Promise.all(settled).then(() => fetch('/escape-done'));
</script></body></html>)");

    pages().page("/escape-frames", "<html><body>" + frames + "</body></html>");

    loadPage("https://www.example.com/escape");
    // A frame that leaves the public web ends the whole load.
    try {
        loadPage("https://www.example.com/escape-frames");
        ADD_FAILURE() << "the frames loaded";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::unsupportedLink());
    }

    // Prefetches are the engine's to skip; the first frame's refusal ends the load of the rest.
    for (const std::string &path : bounces)
        if (!path.starts_with("/bounce/prefetch") && !path.starts_with("/bounce/frame/")) {
            EXPECT_EQ(pages().hits(path), 1) << path << " was never asked for";
        }
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        if (listeners[i]->listening()) {
            EXPECT_EQ(listeners[i]->connections(), 0) << "listener " << i << " was reached";
        }
    }
}

TEST(WebViewEscape, PeerConnectionsSendNothingToLoopback)
{
    QUdpSocket stun;
    stun.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(stun.bind(QHostAddress::LocalHost, 0));
    RecordingListener turn(QHostAddress::LocalHost);
    ASSERT_TRUE(turn.listening());
    const std::string stunPort = std::to_string(stun.localPort());
    const std::string servers = "[{urls: ['stun:127.0.0.1:" + stunPort + "', 'stun:localhost:" + stunPort +
                                "']}, {urls: 'turn:127.0.0.1:" + std::to_string(turn.port()) +
                                "?transport=tcp', username: 'user', credential: 'secret'}]";
    holdLoadUntil("/rtc-hold.png", "/rtc-done");
    // A fresh frame's interfaces too, as a page would try once the main frame's are gone.
    pages().page("/rtc", R"(<html><body><img src="/rtc-hold.png"><script>
const finish = state => { document.body.dataset.rtc = state; fetch('/rtc-done'); };
try {
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const Connection = window.RTCPeerConnection || frame.contentWindow.RTCPeerConnection;
  const connection = new Connection({iceServers: )" +
                             servers + R"(});
  connection.createDataChannel('probe');
  connection.onicegatheringstatechange = () => {
    if (connection.iceGatheringState === 'complete') finish('gathered');
  };
  connection.createOffer().then(offer => connection.setLocalDescription(offer)).catch(() => finish('failed'));
} catch (e) {
  finish('unavailable');
}
</script></body></html>)");

    const QString html = loadPage("https://www.example.com/rtc");

    EXPECT_TRUE(html.contains(u"data-rtc=")) << html.toStdString();
    EXPECT_FALSE(stun.hasPendingDatagrams()) << "a STUN request reached loopback";
    EXPECT_EQ(turn.connections(), 0) << "a TURN connection reached loopback";
}

// Names that a page chooses go to the proxy, which looks them up itself (here it finds them in
// the test's routing): the engine asks the system for none of them. The page's own world has no
// peer connections, so the test's world makes one, as a page would that found a way.
TEST(WebViewEscape, TheEngineLooksUpNoNameAPageGivesIt)
{
    const QStringList probes = {
        QStringLiteral("prefetch-probe.example.net"), QStringLiteral("preconnect-probe.example.net"),
        QStringLiteral("turn-probe.example.net"),     QStringLiteral("turns-probe.example.net"),
        QStringLiteral("udp-turn-probe.example.net"), QStringLiteral("stun-probe.example.net")};
    QList<HttpTestRouting::FakeName> answers;
    for (const QString &probe : probes)
        for (const int port : {443, 3478})
            answers.append({probe, port, QStringLiteral("10.9.9.9")});
    const test::FakeNames names(answers);
    pages().page("/names", R"(<html><head>
<link rel="dns-prefetch" href="//prefetch-probe.example.net">
<link rel="preconnect" href="https://preconnect-probe.example.net">
</head><body>names</body></html>)");

    QStringList console;
    OffscreenWebView view({[](const QUrl &, QWebEnginePage::NavigationType, bool) { return true; },
                           [&console](const QString &message) { console.append(message); }});
    bool loaded = false;
    QObject::connect(&view.page(), &QWebEnginePage::loadFinished, [&loaded](bool) { loaded = true; });
    view.load(QUrl(QStringLiteral("https://www.example.com/names")), {});
    ASSERT_TRUE(test::waitUntil([&loaded] { return loaded; }, test::kGuardMilliseconds));
    view.page().runJavaScript(QStringLiteral(R"js(
const connection = new RTCPeerConnection({iceServers: [
  {urls: ['turn:turn-probe.example.net:443?transport=tcp', 'turns:turns-probe.example.net:443?transport=tcp',
          'turn:udp-turn-probe.example.net:3478'], username: 'user', credential: 'secret'},
  {urls: 'stun:stun-probe.example.net:3478'}]});
connection.createDataChannel('probe');
connection.onicegatheringstatechange = () => {
  if (connection.iceGatheringState === 'complete') console.log('names: gathered');
};
connection.createOffer().then(offer => connection.setLocalDescription(offer));
)js"),
                              QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(test::waitUntil([&console] { return console.contains(u"names: gathered"); }, test::kGuardMilliseconds));

    const QStringList asked = test::namesLookedUp();
    for (const QString &probe : probes)
        EXPECT_FALSE(asked.contains(probe)) << probe.toStdString() << " was looked up outside the proxy";
}

// A page asks every frame it can make for the peer-connection interfaces: frames with no
// address, about:blank, a javascript: address or a srcdoc, made by a script, by innerHTML, by
// document.write, by the parser and inside another such frame, and a frame whose page is
// replaced by a javascript: address; each as its maker sees it, by index, once loaded, and from
// code that runs inside the frame. Every navigation is let through
// here: the interfaces must be gone whatever a loader lets a frame do.
TEST(WebViewEscape, NoFrameOffersPeerConnections)
{
    pages().page("/rtc-frame-page", "<html><body><p>a page of its own</p></body></html>");
    pages().page("/rtc-frames", R"js(<html><head><script>
const names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCIceCandidate',
               'RTCSessionDescription', 'RTCRtpTransceiver', 'RTCRtpSender', 'RTCRtpReceiver'];
const found = [];
const look = (where, scope) => {
  for (const name of names)
    try { if (scope[name] !== undefined) found.push(where + ' ' + name); } catch (e) {}
};
const last = scope => scope[scope.length - 1];
window.reportFromInside = (where, name) => found.push(where + ' ' + name);
look('main frame', window);
</script></head><body>
<iframe onload="look('parsed, in its load handler', last(window))"></iframe>
<iframe src="/rtc-frame-page"></iframe>
<script>
look('parsed with an address, before it loads, by index', last(window));
const settled = [];
const frame = (where, set) => {
  const made = document.createElement('iframe');
  set(made);
  settled.push(new Promise(done => made.addEventListener('load', () => {
    look(where + ' loaded, by index', last(window));
    look(where + ' loaded', made.contentWindow);
    done();
  })));
  document.body.appendChild(made);
  look(where, made.contentWindow);
  look(where + ' by index', last(window));
};
frame('no address', made => {});
frame('about:blank', made => made.src = 'about:blank');
frame('javascript:', made => made.src = 'javascript:""');
frame('javascript: code', made => made.src = "javascript:for (const n of parent.names) if (window[n] !== undefined)" +
                                             " parent.reportFromInside('javascript: code inside', n); ''");
frame('srcdoc', made => made.srcdoc = '<p>inline</p>');
settled.push(new Promise(done => {
  const made = document.createElement('iframe');
  made.src = '/rtc-frame-page';
  made.addEventListener('load', () => {
    if (made.src.startsWith('javascript:')) {
      look('javascript: after a page, by index', last(window));
      done();
    } else {
      made.src = 'javascript:"<p>replaced</p>"';
    }
  });
  document.body.appendChild(made);
}));
const holder = document.createElement('div');
document.body.appendChild(holder);
holder.innerHTML = '<iframe></iframe>';
look('innerHTML, by index', last(window));
document.write('<iframe></iframe>');
look('document.write, by index', last(window));
const child = window[0];
child.document.body.appendChild(child.document.createElement('iframe'));
look('inside a frame, by index', last(child));
Promise.all(settled).then(() => console.log('rtc-frames: ' + (found.join(', ') || 'none')));
</script></body></html>)js");

    QString report;
    OffscreenWebView view({[](const QUrl &, QWebEnginePage::NavigationType, bool) { return true; },
                           [&report](const QString &message) {
                               if (message.startsWith(u"rtc-frames: "))
                                   report = message.mid(12);
                           }});
    view.load(QUrl(QStringLiteral("https://www.example.com/rtc-frames")), {});
    ASSERT_TRUE(test::waitUntil([&report] { return !report.isEmpty(); }, test::kGuardMilliseconds));
    EXPECT_EQ(report, u"none");
}

} // namespace
} // namespace stashwick
