// A web page off screen, in a profile of its own that keeps nothing on disk: every
// request it makes is held to the public-address policy, every connection goes through our
// proxy's connect-time check, and it gets no permission, window, download, file or credential.
#pragma once

#include "web/WebUrl.h"

#include <QList>
#include <QSize>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineView;

namespace stashwick {

namespace WebViewRequests {
// Whether a page may send this request at all: only public web addresses, in any frame.
bool mayRequest(const QUrl &url);
// The address as our own type, from Qt's fully encoded form.
std::optional<WebUrl> webUrl(const QUrl &url);
} // namespace WebViewRequests

class OffscreenWebView {
public:
    struct Hooks {
        // Asked for every navigation of every frame, redirects included; false refuses it.
        std::function<bool(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)> navigation;
        // Every console message of the page (any frame, any level).
        std::function<void(const QString &message)> consoleMessage;
    };

    // With a viewport the page lays itself out in a window of that size that is never shown
    // on screen; that takes a widget application. Without one it has no window at all.
    explicit OffscreenWebView(Hooks hooks, std::optional<QSize> viewport = std::nullopt);
    ~OffscreenWebView();
    OffscreenWebView(const OffscreenWebView &) = delete;
    OffscreenWebView &operator=(const OffscreenWebView &) = delete;

    QWebEngineProfile &profile() { return *m_profile; }
    QWebEnginePage &page() { return *m_page; }

    // Loads `url` in the main frame with these header fields. They are set on the request
    // itself, because the engine drops some (the referer) that a load passes it.
    void load(const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers);

private:
    class RequestGate;
    // Destroyed in reverse order: the window before its page, the page before its profile,
    // the profile before the interceptor it calls.
    std::unique_ptr<RequestGate> m_gate;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<QWebEngineView> m_window;
};

} // namespace stashwick
