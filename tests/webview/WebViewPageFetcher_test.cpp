/*
 * Runs the web-view fetcher against pages that a loopback server answers under public host names,
 * and checks the document, final address and cookies it returns or the error it ends with. A test
 * first registers its routes, then fetches, then compares; the server's hit counts show that a
 * refused address was never asked for. The stalled-page and hand-over tests cover time limits and
 * cancellation, where the worker, the GUI thread and the server's threads wait on each other. The
 * parameterised suites at the end call the address policy and the cookie jar directly, without
 * loading a page.
 */
#include "pipeline/webview/OffscreenWebView.h"
#include "pipeline/webview/WebViewPageFetcher.h"

#include "net/LinkVideoError.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "tests/webview/LoopbackPages.h"
#include "tests/webview/WebViewTesting.h"

#include <QNetworkCookie>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>

namespace stashwick {
namespace {

using test::kGuardLimit;
using test::pages;

// Names the page server by its real loopback address and port instead of a public host name, which
// gives the tests a target that the fetcher must refuse.
std::string loopbackAddress(const std::string &path)
{
    return "https://127.0.0.1:" + std::to_string(pages().port()) + path;
}

// Returns the error that a fetch ends with. If the fetch succeeds, the test is marked as failed
// and a noAudio error is returned, which none of the callers expects, so their comparison fails
// too.
LinkVideoError fetchError(const WebUrl &address, double timeout = kGuardLimit)
{
    try {
        WebViewPageFetcher(timeout).fetch(address, {}, CancellationToken());
    } catch (const LinkVideoError &error) {
        return error;
    }
    ADD_FAILURE() << "the fetch succeeded";
    return LinkVideoError::noAudio();
}

TEST(WebViewPageFetcher, ReturnsTheScriptBuiltDocumentWithTheFinalAddressAndTheHostsCookies)
{
    // Filled in by the server's handler while the fetch runs, and read only after the fetch has
    // returned.
    std::string userAgent, referer, probe;
    pages().route("/post", [&](const httplib::Request &request, httplib::Response &response) {
        userAgent = request.get_header_value("User-Agent");
        referer = request.get_header_value("Referer");
        probe = request.get_header_value("X-Probe");
        // Repeated calls add further Set-Cookie headers instead of replacing the first. With the
        // script's own cookie this gives four kinds: host only, whole domain, secure, and set from
        // the page.
        response.set_header("Set-Cookie", "host=1");
        response.set_header("Set-Cookie", "parent=2; Domain=.example.com");
        response.set_header("Set-Cookie", "secure=3; Secure");
        response.set_content("<html><body><script>document.body.insertAdjacentHTML('beforeend', '<p id=built>"
                             "made by script</p>'); document.cookie = 'script=4';</script>"
                             "<img src='https://other.example.com/sibling'>"
                             "<img src='" +
                                 loopbackAddress("/private-image") + "'></body></html>",
                             "text/html");
    });
    // An image on a sibling host sets a cookie during the same load, so the jar holds one that
    // must not be sent to the page's own host.
    pages().route("/sibling", [](const httplib::Request &, httplib::Response &response) {
        response.set_header("Set-Cookie", "sibling=5");
        response.set_content("", "image/png");
    });

    const FetchedWebPage page = test::offGuiThread([] {
        return WebViewPageFetcher(kGuardLimit)
            .fetch(testUrl("https://www.example.com/post"),
                   {{"User-Agent", "StashwickProbe/1"}, {"Referer", "https://www.example.com/"}, {"X-Probe", "sent"}},
                   CancellationToken());
    });

    // The quotes around the id are absent from the served script, so a match proves that the
    // finished document was returned and not the source.
    EXPECT_TRUE(page.html.contains(u"<p id=\"built\">made by script</p>")) << page.html.toStdString();
    EXPECT_EQ(page.finalURL, testUrl("https://www.example.com/post"));
    const std::optional<QString> cookies = page.cookies.cookieHeader(page.finalURL);
    ASSERT_TRUE(cookies);
    for (const char *cookie : {"host=1", "parent=2", "secure=3", "script=4"})
        EXPECT_TRUE(cookies->contains(QLatin1String(cookie))) << cookies->toStdString();
    EXPECT_FALSE(cookies->contains(u"sibling")) << cookies->toStdString();
    // Each cookie stays with the domain it was set for.
    EXPECT_EQ(page.cookies.cookieHeader(testUrl("https://other.example.com/")), QStringLiteral("parent=2; sibling=5"));
    EXPECT_EQ(userAgent, "StashwickProbe/1");
    EXPECT_EQ(referer, "https://www.example.com/");
    EXPECT_EQ(probe, "sent");
    // A refused image is dropped without ending the load: the page above still came back whole.
    EXPECT_EQ(pages().hits("/private-image"), 0);
}

TEST(WebViewPageFetcher, FollowsARedirectAndKeepsTheDocumentOfAnErrorStatus)
{
    pages().route("/moved", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("https://news.example.org/gone");
    });
    pages().route("/gone", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
        response.set_content("<html><body>not here</body></html>", "text/html");
    });

    // Unlike the test above, this one calls the fetcher straight from the test's own thread.
    const FetchedWebPage page = WebViewPageFetcher(kGuardLimit).fetch(testUrl("https://www.example.com/moved"), {}, {});

    // A 404 is no error to the fetcher: the body sent with it is returned like any other page.
    EXPECT_TRUE(page.html.contains(u"not here"));
    EXPECT_EQ(page.finalURL, testUrl("https://news.example.org/gone"));
    // Neither response sets a cookie. The test above left one for .example.com, so when both run
    // in one process an empty jar also shows that cookies do not carry over between fetches.
    EXPECT_TRUE(page.cookies.isEmpty());
}

TEST(WebViewPageFetcher, RefusesNavigationsToAddressesThatAreNotPublic)
{
    // Three ways to a private address: a redirect of the page itself, a frame inside a public
    // page, and the address given at the start. Each must fail the whole fetch, not just the one
    // request.
    pages().route("/hop", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect(loopbackAddress("/private"));
    });
    pages().page("/framed", "<html><body><iframe src='" + loopbackAddress("/private") + "'></iframe></body></html>");

    for (const char *start : {"https://www.example.com/hop", "https://www.example.com/framed"}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(fetchError(testUrl(QLatin1String(start))), LinkVideoError::unsupportedLink());
    }
    EXPECT_EQ(fetchError(testUrl(QString::fromStdString(loopbackAddress("/private")))),
              LinkVideoError::unsupportedLink());
    EXPECT_EQ(pages().hits("/private"), 0);
}

TEST(WebViewPageFetcher, BoundsTheDocumentByCharactersInsideThePageAndByUtf8BytesOutside)
{
    // Builds a page of exactly the given number of characters. Head and tail take 25 and 14, so
    // the filler is repeated 39 times fewer than that number. The head element is written out so
    // that the parser has none to add, which would change the length.
    const auto document = [](const std::string &filler, qint64 characters) {
        const std::string head = "<html><head></head><body>", tail = "</body></html>";
        std::string body;
        const qint64 count = characters - qint64(head.size() + tail.size());
        // Appended piece by piece because the filler may be two bytes long, while count is in
        // characters.
        for (qint64 i = 0; i < count; ++i)
            body += filler;
        return head + body + tail;
    };
    pages().page("/exact", document("a", WebViewPageLoader::kPageLimit));
    pages().page("/over", document("a", WebViewPageLoader::kPageLimit + 1));
    // The filler is one character in two UTF-8 bytes. The page is 10 characters under the limit,
    // yet takes 2 * (kPageLimit - 49) + 39 bytes, nearly twice the limit, so only the byte check
    // can refuse it.
    pages().page("/wide", document("\xC3\xA9", WebViewPageLoader::kPageLimit - 10));

    // Five megabytes through a page's parser take long on a busy machine: the limits only guard.
    EXPECT_EQ(WebViewPageFetcher(kGuardLimit).fetch(testUrl("https://www.example.com/exact"), {}, {}).html.size(),
              WebViewPageLoader::kPageLimit);
    for (const char *path : {"https://www.example.com/over", "https://www.example.com/wide"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fetchError(testUrl(QLatin1String(path)), kGuardLimit),
                  LinkVideoError::tooLarge(WebViewPageLoader::kPageLimit));
    }
}

// A page whose body never ends, until the test lets it go.
class StalledPage : public testing::Test {
protected:
    // Shared between the test and the server's handler. The handler keeps its own shared_ptr, so a
    // server thread that wakes late still finds the mutex and flag after the fixture is gone.
    struct Release {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };

    void SetUp() override
    {
        pages().route("/stalled", [release = m_release](const httplib::Request &, httplib::Response &response) {
            // Sends the start of a document and then blocks its server thread, so the client sees
            // a response that has begun but does not finish.
            response.set_chunked_content_provider("text/html", [release](size_t, httplib::DataSink &sink) {
                sink.write("<html><body>", 12);
                std::unique_lock lock(release->mutex);
                // The condition is checked before sleeping, so a release that came first is not
                // missed.
                release->changed.wait(lock, [&] { return release->released; });
                sink.done();
                return true;
            });
        });
    }
    void TearDown() override
    {
        {
            // The flag changes under the lock; otherwise a handler between its check and its sleep
            // could miss the wake-up and block its server thread for good.
            std::lock_guard lock(m_release->mutex);
            m_release->released = true;
        }
        m_release->changed.notify_all();
    }

    std::shared_ptr<Release> m_release = std::make_shared<Release>();
};

TEST_F(StalledPage, FailsWithANetworkErrorWhenTheTimeLimitPasses)
{
    // The body stays open until TearDown, so only the fetcher's own limit can end this load.
    EXPECT_EQ(fetchError(testUrl("https://www.example.com/stalled"), 0.5), LinkVideoError::network());
}

TEST_F(StalledPage, EndsWithTheCancellationErrorWhenCancelledFromAnotherThread)
{
    EXPECT_TRUE(test::endsCancelled(
        [](const CancellationToken &cancel) {
            WebViewPageFetcher(kGuardLimit).fetch(testUrl("https://www.example.com/stalled"), {}, cancel);
        },
        "/stalled"));
}

// Notes each call the web view hands to the GUI thread, and lets it through.
class HandOverWatch : public QObject {
public:
    // Installed on the application object, this sees events for objects of the GUI thread before
    // they are delivered. Qt carries queued calls from other threads as MetaCall events. The
    // filter runs on the GUI thread, where seen() is also read, so the flag needs no lock.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            m_seen = true;
        return false;
    }
    bool seen() const { return m_seen; }

private:
    bool m_seen = false;
};

TEST(WebViewPageFetcher, ReturnsToACancelledWorkerEvenWhileTheGuiThreadServesNoEvents)
{
    QCoreApplication::sendPostedEvents(); // nothing earlier is taken for the fetch's hand-over
    HandOverWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    CancellationToken cancel;
    // The worker holds a copy of the token, and cancelling the original below must reach it. Its
    // result is true only for CancelledError; a fetch that returns normally gives false.
    auto cancelled = std::async(std::launch::async, [cancel] {
        try {
            WebViewPageFetcher(kGuardLimit).fetch(testUrl("https://www.example.com/unserved"), {}, cancel);
        } catch (const CancelledError &) {
            return true;
        }
        return false;
    });
    // The worker waits once it has handed the load over; from then on this thread serves nothing.
    while (!watch.seen())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::instance()->removeEventFilter(&watch);
    cancel.cancel();
    // Blocks the GUI thread without serving events. A worker that needed this thread in order to
    // stop would hang the test here.
    EXPECT_TRUE(cancelled.get());
}

TEST(WebViewPageFetcher, AlreadyCancelledOrNonPublicAddressesFailBeforeAnyLoad)
{
    // The token is cancelled before the fetch begins, so the fetch must throw without asking for
    // the page. The second check gets as far as the address, whose scheme is refused.
    CancellationToken cancel;
    cancel.cancel();
    EXPECT_THROW(WebViewPageFetcher(5).fetch(testUrl("https://www.example.com/never"), {}, cancel), CancelledError);
    EXPECT_EQ(fetchError(testUrl("ftp://www.example.com/never")), LinkVideoError::unsupportedLink());
    EXPECT_EQ(pages().hits("/never"), 0);
}

struct RequestCase {
    const char *address;
    bool allowed;
};
void PrintTo(const RequestCase &c, std::ostream *out)
{
    *out << c.address;
}

class WebViewRequestPolicy : public testing::TestWithParam<RequestCase> {};

// The policy looks at more than the host: an explicit port 443 passes over https while 8443 does
// not, and a user name in the address, a wss scheme or a host without a dot is refused too.
TEST_P(WebViewRequestPolicy, LetsOnlyPublicWebAddressesThrough)
{
    EXPECT_EQ(WebViewRequests::mayRequest(QUrl(QLatin1String(GetParam().address))), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, WebViewRequestPolicy,
    testing::Values(RequestCase{"https://www.tiktok.com/music/x-1", true},
                    RequestCase{"http://cdn.example.org/a.js", true}, RequestCase{"https://www.example.com:443/", true},
                    RequestCase{"https://127.0.0.1/", false}, RequestCase{"https://[::1]/", false},
                    RequestCase{"http://localhost/", false}, RequestCase{"https://router.home.arpa/", false},
                    RequestCase{"https://printer.local/", false}, RequestCase{"https://www.example.com:8443/", false},
                    RequestCase{"https://user:pw@www.example.com/", false}, RequestCase{"file:///etc/passwd", false},
                    RequestCase{"data:text/html,hi", false}, RequestCase{"wss://www.example.com/socket", false},
                    RequestCase{"ftp://www.example.com/", false}, RequestCase{"https://intranet/", false}));

struct CookieCase {
    const char *name;
    QList<QNetworkCookie> cookies;
    const char *address;
    // Empty when no cookie may be sent, which differs from an empty header.
    std::optional<QString> header;
};
void PrintTo(const CookieCase &c, std::ostream *out)
{
    *out << c.name;
}

// A domain with a leading dot covers the hosts under it; without the dot the cookie belongs to
// that one host. The value is always "v", so the expected headers differ only in names and order.
QNetworkCookie cookie(const char *name, const char *domain, bool secure = false)
{
    QNetworkCookie made(name, "v");
    made.setDomain(QLatin1String(domain));
    made.setSecure(secure);
    return made;
}

class CookieJar : public testing::TestWithParam<CookieCase> {};

TEST_P(CookieJar, KeepsEachCookieForTheDomainItWasSetFor)
{
    EXPECT_EQ(WebViewPageLoader::cookieJar(GetParam().cookies).cookieHeader(testUrl(QLatin1String(GetParam().address))),
              GetParam().header);
}

INSTANTIATE_TEST_SUITE_P(
    Cookies, CookieJar,
    testing::Values(
        CookieCase{"host and dotted parent, sibling left out",
                   {cookie("b", ".example.com"), cookie("s", "other.example.com"), cookie("a", "www.example.com")},
                   "https://WWW.example.com/p",
                   QStringLiteral("b=v; a=v")},
        CookieCase{"a dotted parent reaches every host under it",
                   {cookie("b", ".example.com"), cookie("a", "www.example.com")},
                   "https://media.cdn.example.com/v.mp4",
                   QStringLiteral("b=v")},
        CookieCase{"a host cookie stays with its host, not the hosts under it",
                   {cookie("a", "example.com")},
                   "https://www.example.com/",
                   std::nullopt},
        CookieCase{"no match gives none", {cookie("s", "other.example.com")}, "https://www.example.com/", std::nullopt},
        CookieCase{
            "a look-alike suffix is no parent", {cookie("x", ".ample.com")}, "https://www.example.com/", std::nullopt},
        CookieCase{"none at all over plain http",
                   {cookie("plain", "www.example.com"), cookie("locked", "www.example.com", true)},
                   "http://www.example.com/",
                   std::nullopt},
        CookieCase{"secure cookies over https",
                   {cookie("locked", "www.example.com", true)},
                   "https://www.example.com/",
                   QStringLiteral("locked=v")}));

} // namespace
} // namespace stashwick
