/*
 * Fetches a page by letting the web engine load it and then reading the finished document out of
 * it. fetch() checks the address on the caller's thread and passes a loader to GuiThreadCall, and
 * run() sets up the view and starts the load. Cookies gather in m_cookies through the store's
 * signals meanwhile. The end of the load calls readDocument(), whose answer comes back later to
 * deliver(). Success, a refused navigation, a load error and the time limit all meet in settle(),
 * which keeps only the first outcome.
 */
#include "pipeline/webview/WebViewPageFetcher.h"

#include "net/LinkVideoError.h"
#include "pipeline/webview/OffscreenWebView.h"
#include "web/PublicWebUrl.h"

#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

namespace stashwick {

namespace {

// Measured inside the page, so that an oversized document is never copied out of it.
const QString kReadDocumentScript =
    QStringLiteral(
        "(() => { const html = document.documentElement.outerHTML; return html.length <= %1 ? html : null; })()")
        .arg(WebViewPageLoader::kPageLimit);

std::exception_ptr errorOf(const LinkVideoError &error)
{
    return std::make_exception_ptr(error);
}

// Names are compared without regard to case, so "user-agent" is found too. With no match the
// profile keeps its own agent.
std::optional<QString> userAgent(const HeaderMap &headers)
{
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().compare(u"User-Agent", Qt::CaseInsensitive) == 0)
            return it.value();
    return std::nullopt;
}

// A cookie from the web view's store, which holds the domain and path each was set for; its
// bytes one character each, as the jar keeps every cookie.
HttpCookieJar::Cookie keptCookie(const QNetworkCookie &cookie)
{
    const QString domain = cookie.domain().toLower();
    return {domain,
            domain.startsWith(u'.'),
            cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path(),
            cookie.isSecure(),
            cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch(),
            QString::fromLatin1(cookie.name()),
            QString::fromLatin1(cookie.value())};
}

} // namespace

FetchedWebPage WebViewPageFetcher::fetch(const WebUrl &url, const HeaderMap &headers,
                                         const CancellationToken &cancel) const
{
    if (!PublicWebUrl::allows(url))
        throw LinkVideoError::unsupportedLink();
    cancel.throwIfCancelled();
    // Copied so that the lambda needs no `this`; a later change of the public field does not touch
    // this fetch.
    const double seconds = timeout;
    return GuiThreadCall::run<FetchedWebPage, WebViewPageLoader>(
        [url, headers, seconds](GuiThreadCall::Completion<FetchedWebPage> done) {
            auto *loader = new WebViewPageLoader;
            loader->run(url, headers, seconds, std::move(done));
            return loader;
        },
        cancel);
}

// The address member cannot be empty, so it holds about:blank until run() stores the real one.
WebViewPageLoader::WebViewPageLoader() : m_requestedURL(*WebUrl::parse(QStringLiteral("about:blank")))
{
    m_timeoutTimer.setSingleShot(true);
    m_timeoutTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_timeoutTimer, &QTimer::timeout, this, [this] { fail(errorOf(LinkVideoError::network())); });
}

WebViewPageLoader::~WebViewPageLoader()
{
    // Callbacks that the page runs while it goes must find the load settled.
    m_settled = true;
    // Reset here because the view, declared first, would otherwise be destroyed last, after the
    // cookie list that its store's signals change.
    m_webView.reset();
}

void WebViewPageLoader::run(const WebUrl &url, const HeaderMap &headers, double timeoutSeconds,
                            GuiThreadCall::Completion<FetchedWebPage> done)
{
    m_continuation = std::move(done);
    // Repeats the check of fetch() for a caller that comes straight to run(). The continuation is
    // already stored, so the failure reaches that caller.
    if (!PublicWebUrl::allows(url)) {
        fail(errorOf(LinkVideoError::unsupportedLink()));
        return;
    }
    m_requestedURL = url;
    m_webView = std::make_unique<OffscreenWebView>(OffscreenWebView::Hooks{
        [this](const QUrl &target, QWebEnginePage::NavigationType, bool) { return acceptNavigation(target); }, {}});
    if (const std::optional<QString> agent = userAgent(headers))
        m_webView->profile().setHttpUserAgent(*agent);
    QWebEngineCookieStore *cookies = m_webView->profile().cookieStore();
    // Connected before the load starts, since these two signals are the only source of m_cookies.
    connect(cookies, &QWebEngineCookieStore::cookieAdded, this, &WebViewPageLoader::keepCookie);
    connect(cookies, &QWebEngineCookieStore::cookieRemoved, this, &WebViewPageLoader::forgetCookie);
    connect(&m_webView->page(), &QWebEnginePage::loadingChanged, this, &WebViewPageLoader::onLoadingChanged);

    QList<std::pair<QByteArray, QByteArray>> fields;
    // The user agent is left out because the profile already carries it; the other headers go with
    // the load request.
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().toLower() != u"user-agent")
            fields.append({it.key().toUtf8(), it.value().toUtf8()});
    m_timeoutTimer.start(std::chrono::milliseconds(qint64(timeoutSeconds * 1000)));
    m_webView->load(QUrl(url.toString()), fields);
}

// A refused address fails the whole fetch instead of only stopping that navigation. run() drops
// the main-frame flag, so the same rule holds for every frame.
bool WebViewPageLoader::acceptNavigation(const QUrl &url)
{
    if (WebViewRequests::mayRequest(url))
        return true;
    fail(errorOf(LinkVideoError::unsupportedLink()));
    return false;
}

void WebViewPageLoader::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus: return;
    case QWebEngineLoadingInfo::LoadSucceededStatus: readDocument(); return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // An answer with an error status still brings its document, as any browser shows it.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            readDocument();
        else
            fail(errorOf(LinkVideoError::network()));
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus: fail(errorOf(LinkVideoError::network())); return;
    }
}

void WebViewPageLoader::readDocument()
{
    if (m_settled || !m_webView)
        return;
    // The script runs in a world apart from the page's, where built-in objects replaced by the
    // page have no effect. The answer comes later, when the loader may be gone or settled, so the
    // callback checks both.
    m_webView->page().runJavaScript(kReadDocumentScript, QWebEngineScript::ApplicationWorld,
                                    [self = QPointer(this)](const QVariant &document) {
                                        if (self && !self->m_settled)
                                            self->deliver(document);
                                    });
}

void WebViewPageLoader::deliver(const QVariant &document)
{
    // The script returns null for an oversized page, which is not a string here. It counts UTF-16
    // units, while this counts UTF-8 bytes: 3,000,000 letters "é" pass there but make 6,000,000
    // bytes and fail here.
    if (document.typeId() != QMetaType::QString || document.toString().toUtf8().size() > kPageLimit) {
        fail(errorOf(LinkVideoError::tooLarge(kPageLimit)));
        return;
    }
    const QUrl current = m_webView->page().url();
    // After redirects this is the address the page ended on; the requested one stands in when the
    // view has none that converts.
    const WebUrl finalURL =
        (current.isEmpty() ? std::nullopt : WebViewRequests::webUrl(current)).value_or(m_requestedURL);
    succeed(FetchedWebPage{document.toString(), finalURL, cookieJar(m_cookies)});
}

void WebViewPageLoader::succeed(FetchedWebPage page)
{
    settle(std::move(page));
}

void WebViewPageLoader::fail(std::exception_ptr error)
{
    settle(std::move(error));
}

void WebViewPageLoader::settle(GuiThreadCall::Outcome<FetchedWebPage> outcome)
{
    if (m_settled)
        return;
    // Set before Stop, because a stopped load can be reported to onLoadingChanged(), which would
    // call fail() again.
    m_settled = true;
    if (m_webView)
        m_webView->page().triggerAction(QWebEnginePage::Stop);
    m_timeoutTimer.stop();
    if (auto continuation = std::exchange(m_continuation, {}))
        continuation(std::move(outcome));
}

void WebViewPageLoader::keepCookie(const QNetworkCookie &cookie)
{
    // A cookie with the same name, domain and path is replaced where it stands: a=1, b=2 and then
    // a=3 leaves a=3, b=2.
    for (QNetworkCookie &kept : m_cookies)
        if (kept.hasSameIdentifier(cookie)) {
            kept = cookie;
            return;
        }
    m_cookies.append(cookie);
}

void WebViewPageLoader::forgetCookie(const QNetworkCookie &cookie)
{
    // The value is not compared, so a cookie is removed even if its value differs from the kept
    // one.
    m_cookies.removeIf([&cookie](const QNetworkCookie &kept) { return kept.hasSameIdentifier(cookie); });
}

HttpCookieJar WebViewPageLoader::cookieJar(const QList<QNetworkCookie> &cookies)
{
    HttpCookieJar jar;
    for (const QNetworkCookie &cookie : cookies)
        jar.add(keptCookie(cookie));
    return jar;
}

} // namespace stashwick
