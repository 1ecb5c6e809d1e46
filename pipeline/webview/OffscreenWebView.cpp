/*
 * Runs a web page without showing it and confines what it can reach. Each view has its own
 * profile, whose RequestGate passes or blocks the engine's requests, and a GuardedPage that asks
 * the owner's hooks about navigations and turns down permissions, dialogs, new windows and
 * sign-ins. load() first tells the gate which address gets the extra headers and then starts the
 * page, so the two must stay in that order. If the proxy could not be installed, the gate blocks
 * everything and no page loads.
 */
#include "pipeline/webview/OffscreenWebView.h"

#include "pipeline/webview/NoPeerConnections.h"
#include "pipeline/webview/WebViewProxy.h"
#include "web/PublicWebUrl.h"

#include <QApplication>
#include <QAuthenticator>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace stashwick {

namespace WebViewRequests {

std::optional<WebUrl> webUrl(const QUrl &url)
{
    if (!url.isValid())
        return std::nullopt;
    // Passes on the fully encoded form, so the check parses an unambiguous spelling of the address
    // and not one prettified for display.
    return WebUrl::parse(url.toString(QUrl::FullyEncoded));
}

// An address that does not parse is refused just like one that is not public.
bool mayRequest(const QUrl &url)
{
    const std::optional<WebUrl> address = webUrl(url);
    return address && PublicWebUrl::allows(*address);
}

} // namespace WebViewRequests

// Decides on each request the engine reports, and adds the caller's headers to the one request
// they were meant for.
class OffscreenWebView::RequestGate : public QWebEngineUrlRequestInterceptor {
public:
    // Without the proxy nothing would check the addresses the engine connects to, so then
    // every request is refused.
    explicit RequestGate(bool proxied) : m_proxied(proxied) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_proxied || !WebViewRequests::mayRequest(info.requestUrl())) {
            info.block(true);
            return;
        }
        // Only the main frame's request for exactly the loaded address carries the headers.
        // Subresources, frames and a redirect to a different address go without them, so cookies
        // or other fields given for one address do not travel to another.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame && info.requestUrl() == m_loadUrl)
            for (const auto &[name, value] : m_loadHeaders)
                info.setHttpHeader(name, value);
    }

    // Replaces the previous load's address and headers together, so old headers cannot go out with
    // a new address.
    void setLoad(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers)
    {
        m_loadUrl = url;
        m_loadHeaders = headers;
    }

private:
    const bool m_proxied;
    QUrl m_loadUrl;
    QList<std::pair<QByteArray, QByteArray>> m_loadHeaders;
};

namespace {

// Answers whatever a page may ask of its user, since nobody is there to respond.
class GuardedPage : public QWebEnginePage {
public:
    GuardedPage(QWebEngineProfile *profile, OffscreenWebView::Hooks hooks)
        : QWebEnginePage(profile), m_hooks(std::move(hooks))
    {
        denyEverythingButTheLoad();
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Without a navigation hook every navigation is refused, so an owner that wants a page
        // must supply one.
        return m_hooks.navigation && m_hooks.navigation(url, type, isMainFrame);
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        if (m_hooks.consoleMessage)
            m_hooks.consoleMessage(message);
    }

    // A null page means that no window opens; the page's script carries on without it.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }

private:
    void denyEverythingButTheLoad()
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::selectClientCertificate, this,
                [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
        // Handing back a null authenticator gives up the sign-in, for sites here and for proxies
        // below.
        connect(this, &QWebEnginePage::authenticationRequired, this,
                [](const QUrl &, QAuthenticator *credentials) { *credentials = QAuthenticator(); });
        connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
                [](const QUrl &, QAuthenticator *credentials, const QString &) { *credentials = QAuthenticator(); });
    }

    OffscreenWebView::Hooks m_hooks;
};

// Switches off the features that a page read in the background does not need.
void restrict(QWebEngineSettings &settings)
{
    using S = QWebEngineSettings;
    for (S::WebAttribute attribute :
         {S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard, S::JavascriptCanPaste,
          S::LocalContentCanAccessRemoteUrls, S::LocalContentCanAccessFileUrls, S::PluginsEnabled, S::PdfViewerEnabled,
          S::FullScreenSupportEnabled, S::ScreenCaptureEnabled, S::AutoLoadIconsForPage, S::TouchIconsEnabled,
          S::DnsPrefetchEnabled, S::NavigateOnDropEnabled, S::AllowWindowActivationFromJavaScript,
          S::AllowGeolocationOnInsecureOrigins, S::WebGLEnabled, S::Accelerated2dCanvasEnabled,
          S::AllowRunningInsecureContent})
        settings.setAttribute(attribute, false);
    // These two restrict the page by being on, which is why they stand apart from the list above.
    settings.setAttribute(S::PlaybackRequiresUserGesture, true);
    settings.setAttribute(S::WebRTCPublicInterfacesOnly, true);
}

} // namespace

OffscreenWebView::OffscreenWebView(Hooks hooks, std::optional<QSize> viewport)
    : m_gate(std::make_unique<RequestGate>(WebViewProxy::install().has_value())),
      m_profile(std::make_unique<QWebEngineProfile>())
{
    // The profile has no storage name and so is off the record; cookies and cache stay in memory
    // and end with the view.
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setSpellCheckEnabled(false);
    // The profile keeps a bare pointer and does not own the gate, so the gate has to outlive it.
    m_profile->setUrlRequestInterceptor(m_gate.get());
    restrict(*m_profile->settings());
    // Inserted before the page is created, so that its very first document already gets the
    // script.
    m_profile->scripts()->insert(withoutPeerConnections());
    QObject::connect(m_profile.get(), &QWebEngineProfile::downloadRequested, m_profile.get(),
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
    // The page uses this profile and has to be destroyed before it.
    m_page = std::make_unique<GuardedPage>(m_profile.get(), std::move(hooks));
    // A view is a widget and needs a QApplication; under a plainer application object the page
    // runs without a window and the viewport is ignored.
    if (viewport && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_window = std::make_unique<QWebEngineView>();
        // Lets show() give the page a real size and visible state while nothing appears on the
        // screen.
        m_window->setAttribute(Qt::WA_DontShowOnScreen);
        m_window->setPage(m_page.get());
        m_window->resize(*viewport);
        m_window->show();
    }
}

// Defined here, where RequestGate is a complete type, as the unique_ptr needs to delete it.
OffscreenWebView::~OffscreenWebView() = default;

void OffscreenWebView::load(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    m_gate->setLoad(url, headers);
    m_page->load(url);
}

} // namespace stashwick
