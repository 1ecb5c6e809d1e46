// The page fetcher for pages whose HTML only their own scripts build: it loads the page in
// an off-screen web view and hands back the document, the final address and the cookies.
#pragma once

#include "net/WebPageFetching.h"
#include "pipeline/GuiThreadCall.h"

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QTimer>
#include <memory>

class QWebEngineLoadingInfo;

namespace stashwick {

class OffscreenWebView;

class WebViewPageFetcher : public WebPageFetching {
public:
    explicit WebViewPageFetcher(double timeoutSeconds) : timeout(timeoutSeconds) {}

    // May be called from any thread; the web view works on the GUI thread, whose event loop
    // must be running (called on the GUI thread, the call serves events while it waits).
    // Each fetch gets a fresh profile, so no cookie or cache entry outlives it.
    FetchedWebPage fetch(const WebUrl &url, const HeaderMap &headers, const CancellationToken &cancel) const override;

    // Seconds allowed for one fetch, counted from the moment the page load starts.
    double timeout;
};

// One fetch's web view on the GUI thread; settles exactly once.
class WebViewPageLoader : public QObject {
public:
    static constexpr qint64 kPageLimit = 5'000'000;

    WebViewPageLoader();
    ~WebViewPageLoader() override;

    void run(const WebUrl &url, const HeaderMap &headers, double timeoutSeconds,
             GuiThreadCall::Completion<FetchedWebPage> done);
    void succeed(FetchedWebPage page);
    void fail(std::exception_ptr error);

    // The page's cookies in store order, each kept with the domain it was set for: a domain
    // cookie (".example.com") for that domain and every host under it, any other for its host.
    static HttpCookieJar cookieJar(const QList<QNetworkCookie> &cookies);

private:
    bool acceptNavigation(const QUrl &url);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void readDocument();
    void deliver(const QVariant &document);
    void settle(GuiThreadCall::Outcome<FetchedWebPage> outcome);
    void keepCookie(const QNetworkCookie &cookie);
    void forgetCookie(const QNetworkCookie &cookie);

    std::unique_ptr<OffscreenWebView> m_webView;
    GuiThreadCall::Completion<FetchedWebPage> m_continuation;
    WebUrl m_requestedURL;
    QTimer m_timeoutTimer;
    bool m_settled = false;
    QList<QNetworkCookie> m_cookies; // the profile's cookie store, in its order
};

} // namespace stashwick
