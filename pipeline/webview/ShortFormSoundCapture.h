// Resolves a short-form sound link by loading its page in an off-screen web view and
// capturing the sound-detail reply that the page's own script requests.
#pragma once

#include "links/ShortFormSoundPage.h"
#include "net/LinkVideoError.h"
#include "pipeline/GuiThreadCall.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

class QWebEngineLoadingInfo;

namespace stashwick {

class OffscreenWebView;

namespace SoundPageRules {
enum class Navigation { Allow, Refuse, LeaveSite };
// Only https public addresses load; the main frame must stay on the service's site, which
// ends the capture when it does not.
Navigation navigation(const QUrl &url, bool isMainFrame);
// Whether a page at this address may post captured replies: https on the service's site.
bool acceptsMessagesFrom(const QUrl &pageUrl);
// The failure of a main-frame answer with this status, if it is one.
std::optional<LinkVideoError> statusFailure(int status);
} // namespace SoundPageRules

// One capture's web view on the GUI thread; settles exactly once.
class SoundPageLoader : public QObject {
public:
    static constexpr qint64 kMessageLimit = 2'000'000;

    SoundPageLoader();
    ~SoundPageLoader() override;

    // Blocks the calling thread (any thread) until the capture settles. Throws
    // LinkVideoError, or CancelledError when cancelled.
    static ResolvedLinkAudio capture(const ShortFormSoundLink &link, double timeoutSeconds,
                                     const CancellationToken &cancel);

    void run(const ShortFormSoundLink &link, double timeoutSeconds, GuiThreadCall::Completion<ResolvedLinkAudio> done);
    void succeed(ResolvedLinkAudio audio);
    void fail(std::exception_ptr error);
    // What the time limit does when it passes: fails with lastError().
    void expire();
    // The last captured reply's parse failure, or "no sound detail" while no reply reached
    // the parser.
    const LinkVideoError &lastError() const { return m_lastError; }

private:
    bool acceptNavigation(const QUrl &url, bool isMainFrame);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void receive(const QString &consoleMessage);
    void tearDown();
    void settle(GuiThreadCall::Outcome<ResolvedLinkAudio> outcome);

    std::unique_ptr<OffscreenWebView> m_webView;
    std::optional<ShortFormSoundPage> m_page;
    GuiThreadCall::Completion<ResolvedLinkAudio> m_continuation;
    QTimer m_timeoutTimer;
    LinkVideoError m_lastError;
    bool m_settled = false;
    // Marks the page script's messages; the page's own scripts never learn it.
    QString m_messagePrefix;
};

namespace SavePipeline {
// The inspect stage's sound capture: one loader, 25 seconds.
ResolvedLinkAudio captureSound(const ShortFormSoundLink &link, const CancellationToken &cancel);
} // namespace SavePipeline

} // namespace stashwick
