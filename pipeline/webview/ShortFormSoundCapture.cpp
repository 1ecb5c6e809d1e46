/*
 * Turns a sound link into audio by listening to the page's own network traffic. capture() hands a
 * new loader to GuiThreadCall, and run() plants the script below and starts the load. The script
 * writes each matching reply to the console behind a random prefix, where receive() picks it out
 * and passes it to the parser. A parsed reply, a load error, a page that leaves its site and the
 * time limit all end in settle(), which lets the first outcome through and drops later ones. A
 * reply that does not parse leaves the capture running.
 */
#include "pipeline/webview/ShortFormSoundCapture.h"

#include "pipeline/webview/OffscreenWebView.h"
#include "web/ServiceHosts.h"

#include <QRandomGenerator>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace stashwick {

namespace {

// Installed before any script of the page runs, in the page's own world so that it sees the
// page's XMLHttpRequest and fetch. It keeps its own references to what it calls, so the page
// cannot intercept the channel by replacing console.log or JSON.stringify later.
const char kCaptureScript[] = R"JS((() => {
  if (window.__stashwickSound) return;
  window.__stashwickSound = true;
  const log = console.log.bind(console);
  const stringify = JSON.stringify;
  const prefix = %1;
  const wanted = (url) => String(url == null ? "" : url).indexOf("/api/music/detail/") !== -1;
  const post = (url, body) => {
    try { log(prefix + stringify({ url: String(url), body: String(body) })); } catch (e) {}
  };
  const XHR = window.XMLHttpRequest;
  if (XHR) {
    const open = XHR.prototype.open;
    const send = XHR.prototype.send;
    XHR.prototype.open = function (method, url) {
      this.__stashwickSound = wanted(url) ? String(url) : null;
      return open.apply(this, arguments);
    };
    XHR.prototype.send = function () {
      const requested = this.__stashwickSound;
      if (requested) {
        this.addEventListener("load", () => {
          try {
            post(this.responseURL || requested,
                 this.responseType === "json" ? stringify(this.response) : this.responseText);
          } catch (e) {}
        });
      }
      return send.apply(this, arguments);
    };
  }
  if (typeof window.fetch === "function") {
    const originalFetch = window.fetch;
    window.fetch = function (input) {
      const reply = originalFetch.apply(this, arguments);
      try {
        const url = typeof input === "string" ? input : input && input.url;
        if (wanted(url)) {
          reply.then((response) => response.clone().text().then((text) => post(response.url || url, text)))
               .catch(() => {});
        }
      } catch (e) {}
      return reply;
    };
  }
})();)JS";

// Each loader draws its own 128 bits: four 32-bit words are 16 bytes, which become 32 hex digits
// before the closing colon.
QString newMessagePrefix()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QStringLiteral("stashwick-sound-") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex()) + u':';
}

// Escapes nothing, so the text must hold no quote, backslash or line break; the prefix has only
// letters, digits, hyphens and a colon.
QString quotedForScript(const QString &text)
{
    return u'"' + text + u'"';
}

bool isOnServiceSite(const QUrl &url)
{
    return ServiceHosts::isDomainOrSubdomain(url.host(QUrl::FullyEncoded).toLower(), ServiceHosts::kShortFormDomain);
}

// The page lays itself out as on a phone.
constexpr QSize kPhoneViewport(390, 844);

// Chromium's own codes for a load that was aborted, or refused by our request gate: the
// answer to a navigation that was declined, not a failure of the site.
constexpr int kAbortedLoad = -3;
constexpr int kBlockedByClient = -20;

} // namespace

namespace SoundPageRules {

// The order of the tests matters. A main frame sent to an http address on another site gives
// Refuse, not LeaveSite, so the capture goes on; only an address that could otherwise load ends
// it. A sub-frame may go to another site.
Navigation navigation(const QUrl &url, bool isMainFrame)
{
    if (url.isEmpty() || url.scheme() != u"https" || !WebViewRequests::mayRequest(url))
        return Navigation::Refuse;
    if (isMainFrame && !isOnServiceSite(url))
        return Navigation::LeaveSite;
    return Navigation::Allow;
}

bool acceptsMessagesFrom(const QUrl &pageUrl)
{
    return pageUrl.scheme() == u"https" && isOnServiceSite(pageUrl);
}

// 302 is no failure, 404 and 410 mean that the sound is gone, and 500 is reported with its number.
std::optional<LinkVideoError> statusFailure(int status)
{
    if (status < 400)
        return std::nullopt;
    if (status == 404 || status == 410)
        return LinkVideoError::videoUnavailable();
    return LinkVideoError::httpStatus(status);
}

} // namespace SoundPageRules

SoundPageLoader::SoundPageLoader()
    : m_lastError(LinkVideoError::parseFailed(QStringLiteral("no sound detail"))), m_messagePrefix(newMessagePrefix())
{
    m_timeoutTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which is 1.25 seconds on a limit of 25.
    m_timeoutTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &SoundPageLoader::expire);
}

SoundPageLoader::~SoundPageLoader()
{
    // Set first, so that a callback run while the view is destroyed finds the loader settled. The
    // view is reset here because, as the first member declared, it would otherwise go last, after
    // the members its hooks use.
    m_settled = true;
    m_webView.reset();
}

ResolvedLinkAudio SoundPageLoader::capture(const ShortFormSoundLink &link, double timeoutSeconds,
                                           const CancellationToken &cancel)
{
    cancel.throwIfCancelled();
    // The link and the limit are captured by value, so the lambda keeps no reference to the
    // caller's arguments.
    return GuiThreadCall::run<ResolvedLinkAudio, SoundPageLoader>(
        [link, timeoutSeconds](GuiThreadCall::Completion<ResolvedLinkAudio> done) {
            auto *loader = new SoundPageLoader;
            loader->run(link, timeoutSeconds, std::move(done));
            return loader;
        },
        cancel);
}

// Everything that can report back is in place before load(): the continuation and the parser
// first, then the view with its hooks, the script and the signal. A load started earlier could run
// page scripts without the capture script.
void SoundPageLoader::run(const ShortFormSoundLink &link, double timeoutSeconds,
                          GuiThreadCall::Completion<ResolvedLinkAudio> done)
{
    m_continuation = std::move(done);
    m_page.emplace(link);
    m_webView = std::make_unique<OffscreenWebView>(
        OffscreenWebView::Hooks{[this](const QUrl &url, QWebEnginePage::NavigationType, bool isMainFrame) {
                                    return acceptNavigation(url, isMainFrame);
                                },
                                [this](const QString &message) { receive(message); }},
        kPhoneViewport);

    QWebEngineScript script;
    script.setName(QStringLiteral("stashwick-sound-capture"));
    // arg() puts the quoted prefix in place of %1, so the script text must contain no other
    // percent sign followed by a digit.
    script.setSourceCode(QString::fromLatin1(kCaptureScript).arg(quotedForScript(m_messagePrefix)));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    // receive() checks the address of the main page, which says nothing about a sub-frame.
    script.setRunsOnSubFrames(false);
    m_webView->page().scripts().insert(script);

    const HeaderMap &headers = ShortFormSoundPage::downloadHeaders();
    if (const auto agent = headers.constFind(QStringLiteral("User-Agent")); agent != headers.constEnd())
        m_webView->profile().setHttpUserAgent(*agent);
    connect(&m_webView->page(), &QWebEnginePage::loadingChanged, this, &SoundPageLoader::onLoadingChanged);

    m_timeoutTimer.start(std::chrono::milliseconds(qint64(timeoutSeconds * 1000)));
    m_webView->load(QUrl(link.url().toString()), {});
}

// Refuse stops one navigation and the capture waits on. LeaveSite also fails the capture, since
// receive() would take no message from a page on another site.
bool SoundPageLoader::acceptNavigation(const QUrl &url, bool isMainFrame)
{
    switch (SoundPageRules::navigation(url, isMainFrame)) {
    case SoundPageRules::Navigation::Allow: return true;
    case SoundPageRules::Navigation::Refuse: return false;
    case SoundPageRules::Navigation::LeaveSite:
        fail(std::make_exception_ptr(LinkVideoError::parseFailed(QStringLiteral("sound page left its site"))));
        return false;
    }
    return false;
}

// Only failures matter here. A finished load settles nothing, because the reply may arrive later,
// when the page's script asks for it.
void SoundPageLoader::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
        if (const auto failure = SoundPageRules::statusFailure(info.errorCode()))
            fail(std::make_exception_ptr(*failure));
        return;
    }
    if (info.errorCode() == kAbortedLoad || info.errorCode() == kBlockedByClient)
        return;
    fail(std::make_exception_ptr(LinkVideoError::network()));
}

void SoundPageLoader::receive(const QString &consoleMessage)
{
    if (m_settled || !m_page || !consoleMessage.startsWith(m_messagePrefix))
        return;
    // The address is read when the message arrives, so a message is judged by the page shown at
    // that moment.
    if (!SoundPageRules::acceptsMessagesFrom(m_webView->page().url()))
        return;
    const QString message = consoleMessage.mid(m_messagePrefix.size());
    // The limit counts UTF-8 bytes, not QString units: 1,500,000 letters "é" are 3,000,000 bytes
    // and are dropped. The capture then goes on.
    if (message.toUtf8().size() > kMessageLimit)
        return;
    const std::optional<QByteArray> reply = m_page->reply(message);
    if (!reply)
        return;
    try {
        succeed(m_page->audio(*reply));
    } catch (const LinkVideoError &error) {
        // A later reply may still parse, so this error is only kept for expire(). Any other error
        // ends the capture at once.
        if (error.is(LinkVideoError::Case::ParseFailed))
            m_lastError = error;
        else
            fail(std::current_exception());
    } catch (...) {
        // Nothing may escape into the web engine's callback.
        fail(std::current_exception());
    }
}

void SoundPageLoader::succeed(ResolvedLinkAudio audio)
{
    settle(std::move(audio));
}

void SoundPageLoader::fail(std::exception_ptr error)
{
    settle(std::move(error));
}

void SoundPageLoader::expire()
{
    fail(std::make_exception_ptr(m_lastError));
}

// The continuation is moved out before it is called, so it cannot run twice, and nothing of the
// loader is used after it.
void SoundPageLoader::settle(GuiThreadCall::Outcome<ResolvedLinkAudio> outcome)
{
    if (m_settled)
        return;
    tearDown();
    if (auto continuation = std::exchange(m_continuation, {}))
        continuation(std::move(outcome));
}

void SoundPageLoader::tearDown()
{
    // Set before Stop, so that a load failure reported because of the stop cannot settle again.
    // The view is only stopped, not destroyed, because this can run inside one of its own
    // callbacks, such as acceptNavigation().
    m_settled = true;
    m_timeoutTimer.stop();
    if (m_webView) {
        m_webView->page().triggerAction(QWebEnginePage::Stop);
        m_webView->page().scripts().clear();
    }
}

namespace SavePipeline {

ResolvedLinkAudio captureSound(const ShortFormSoundLink &link, const CancellationToken &cancel)
{
    return SoundPageLoader::capture(link, 25, cancel);
}

} // namespace SavePipeline

} // namespace stashwick
