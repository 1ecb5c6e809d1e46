/*
 * Runs SoundPageLoader against locally served pages that stand for a music link's page, and checks
 * the rules it follows in SoundPageRules. servePages() registers the pages and the detail endpoint
 * their scripts call; soundLink() turns a slug into the link to capture, so a case's slug must
 * match a registered page. One table of cases expects resolved audio, another a particular
 * LinkVideoError, and separate tests cover a broken reply and cancellation. The last tests call
 * the navigation, message and status rules directly, without loading a page.
 */
#include "pipeline/webview/ShortFormSoundCapture.h"

#include "tests/support/QtPrinters.h"
#include "tests/webview/LoopbackPages.h"
#include "tests/webview/WebViewTesting.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace stashwick {
namespace {

using test::kGuardLimit;
using test::pages;

const std::string kDetailPath = "/api/music/detail/";

// Pages that never yield a good reply end by the time limit; any length gives the same error.
constexpr double kShortLimit = 1.5;

// The id appears both as the music id and inside the play URL, so a test can tell which reply was
// used. `padding` lengthens the reply without changing the detail; it goes in unescaped and must
// hold no quotes or backslashes.
std::string detailFor(const std::string &id, const std::string &padding = {})
{
    return R"({"statusCode":0,"pad":")" + padding + R"(","musicInfo":{"music":{"id":")" + id +
           R"(","playUrl":"https://sf16.tiktokcdn.com/sound-)" + id +
           R"(.mp3","title":"Song","authorName":"Artist","duration":30},"author":{"uniqueId":"maker"}}})";
}

std::string fetching(const std::string &query)
{
    // The address is relative, so the request goes to whichever host served the page, m.tiktok.com
    // after the redirect of moved-104.
    return "fetch('" + kDetailPath + "?" + query + "');";
}

std::string page(const std::string &script, const std::string &body = {})
{
    return "<html><body>" + body + "<script>" + script + "</script></body></html>";
}

// The JSON text the page script posts for a reply: its padding makes it `bytes` long.
std::string paddingForMessage(const std::string &id, size_t bytes)
{
    const std::string url =
        "https://www.tiktok.com" + kDetailPath + "?musicId=" + id + "&messageBytes=" + std::to_string(bytes);
    const std::string body = detailFor(id);
    // Each quote in the body gains a backslash once the body is a JSON string itself, hence one
    // extra byte per quote. The body has no other character that needs escaping.
    const size_t escapedBody = body.size() + std::count(body.begin(), body.end(), '"');
    const size_t frame = std::string(R"({"url":"","body":""})").size();
    // For id 208 and 2000000 bytes: the frame takes 20, the URL 73, and the body 194 plus 34
    // escaped quotes, which leaves 1999679 letters. Each letter adds exactly one byte to the
    // message. `bytes` must be at least the sum of the other parts, or the unsigned subtraction
    // wraps.
    return std::string(bytes - frame - url.size() - escapedBody, 'a');
}

void servePages()
{
    // One endpoint serves all the pages, and the query picks the reply: "{}" for `broken` or a
    // wrong window size, a padded detail for `messageBytes`, the plain detail otherwise.
    pages().route(kDetailPath, [](const httplib::Request &request, httplib::Response &response) {
        const std::string id = request.get_param_value("musicId");
        // A page that did not see a phone's window gets a reply without the detail.
        if (request.has_param("broken") ||
            (request.has_param("window") && request.get_param_value("window") != "390x844"))
            response.set_content("{}", "application/json");
        else if (request.has_param("messageBytes"))
            response.set_content(
                detailFor(id, paddingForMessage(id, std::stoul(request.get_param_value("messageBytes")))),
                "application/json");
        else
            response.set_content(detailFor(id), "application/json");
    });
    pages().route("/failing-frame",
                  [](const httplib::Request &, httplib::Response &response) { response.status = 500; });
    // The reply for 999 belongs to another sound, so the capture has to go by the link's id and
    // not take whichever reply comes first. The frame's status 500 must not fail the page either,
    // as the same status on the page itself does in down-206.
    pages().page("/music/fetching-101",
                 page(fetching("musicId=999") + fetching("musicId=101"), "<iframe src='/failing-frame'></iframe>"));
    pages().page("/music/xhr-102",
                 page("const r = new XMLHttpRequest(); r.open('GET', '" + kDetailPath + "?musicId=102'); r.send();"));
    // With responseType 'json' an XMLHttpRequest throws when responseText is read, so this reply
    // has to be obtained another way than that of xhr-102.
    pages().page("/music/json-103", page("const r = new XMLHttpRequest(); r.responseType = 'json'; r.open('GET', '" +
                                         kDetailPath + "?musicId=103'); r.send();"));
    pages().route("/music/moved-104", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("https://m.tiktok.com/music/landing-104");
    });
    pages().page("/music/landing-104", page(fetching("musicId=104")));
    pages().page("/music/quiet-200", page("console.log('nothing to see');"));
    pages().page("/music/broken-201", page(fetching("musicId=201&broken=1")));
    // The frame asks for the right sound, yet the capture is expected to find nothing: a reply
    // requested inside a sub-frame does not count.
    pages().page("/music/framed-202", page("", "<iframe src='/inner-202'></iframe>"));
    pages().page("/inner-202", page(fetching("musicId=202")));
    pages().route("/music/away-203", [](const httplib::Request &, httplib::Response &response) {
        response.set_redirect("https://www.example.com/elsewhere");
    });
    pages().route("/music/gone-205",
                  [](const httplib::Request &, httplib::Response &response) { response.status = 404; });
    pages().route("/music/down-206",
                  [](const httplib::Request &, httplib::Response &response) { response.status = 500; });
    // The page tries to move itself to plain http. That navigation is refused rather than treated
    // as leaving the site, so the capture runs on to its time limit.
    pages().page("/music/plain-207", page("location.href = 'http://www.tiktok.com/music/plain-207';"));
    pages().page("/music/phone-211",
                 page("fetch('" + kDetailPath + "?musicId=211&window=' + innerWidth + 'x' + innerHeight);"));
    // These two pages mark the size limit from both sides: a message of 2000000 bytes is still
    // captured, one of 2000001 is ignored. Both numbers have seven digits, so the URL length is
    // the same and only the padding differs, by one letter.
    pages().page("/music/exact-208", page(fetching("musicId=208&messageBytes=2000000")));
    pages().page("/music/over-209", page(fetching("musicId=209&messageBytes=2000001")));
    // The page itself logs a complete detail in the url and body form of a real message. No
    // request was made, and the capture must not accept it.
    pages().page("/music/forged-210", page("console.log('stashwick-sound-00:' + JSON.stringify({url: '" + kDetailPath +
                                           "?musicId=210', body: '" + detailFor("210") + "'}));"));
}

ShortFormSoundLink soundLink(const std::string &slug)
{
    // Both results are dereferenced unchecked, so the slug has to form a valid sound link.
    return *ShortFormSoundLink::from(*WebUrl::parse(QString::fromStdString("https://www.tiktok.com/music/" + slug)));
}

struct CaptureCase {
    const char *slug;
    std::string id;
};
// GoogleTest finds this by argument-dependent lookup and names the page in a failure instead of
// dumping the struct's bytes.
void PrintTo(const CaptureCase &c, std::ostream *out)
{
    *out << c.slug;
}

class SoundCapture : public testing::TestWithParam<CaptureCase> {
protected:
    void SetUp() override { servePages(); }
};

TEST_P(SoundCapture, ResolvesTheLinksSoundFromTheReplyThePageRequested)
{
    // The guard limit is only a backstop here: the capture should return as soon as the matching
    // reply is in.
    const ResolvedLinkAudio audio = SoundPageLoader::capture(soundLink(GetParam().slug), kGuardLimit, {});

    const QString id = QString::fromStdString(GetParam().id);
    EXPECT_EQ(audio.mediaURL.toString(),
              QStringLiteral("https://sf16.tiktokcdn.com/sound-") + id + QStringLiteral(".mp3"));
    EXPECT_EQ(audio.sourceID, id);
    EXPECT_EQ(audio.creator, QStringLiteral("maker"));
    EXPECT_EQ(audio.httpHeaders, ShortFormSoundPage::downloadHeaders());
}

INSTANTIATE_TEST_SUITE_P(Pages, SoundCapture,
                         testing::Values(CaptureCase{"fetching-101", "101"}, CaptureCase{"xhr-102", "102"},
                                         CaptureCase{"json-103", "103"}, CaptureCase{"moved-104", "104"},
                                         CaptureCase{"exact-208", "208"}, CaptureCase{"phone-211", "211"}));

struct FailureCase {
    const char *slug;
    LinkVideoError error;
    double limit;
};
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.slug << " -> " << c.error.what();
}

class SoundCaptureFailure : public testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override { servePages(); }
};

TEST_P(SoundCaptureFailure, EndsWithTheFailureOfThePage)
{
    try {
        SoundPageLoader::capture(soundLink(GetParam().slug), GetParam().limit, {});
        ADD_FAILURE() << "the capture succeeded";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, GetParam().error) << error.what();
    }
}

const LinkVideoError kNoDetail = LinkVideoError::parseFailed(QStringLiteral("no sound detail"));

// Cases that expect kNoDetail end only when time runs out, so they get the short limit. The others
// get the long one because the page's own failure should end them well before it; running into the
// limit would give kNoDetail and fail the comparison.
INSTANTIATE_TEST_SUITE_P(
    Pages, SoundCaptureFailure,
    testing::Values(FailureCase{"quiet-200", kNoDetail, kShortLimit}, FailureCase{"framed-202", kNoDetail, kShortLimit},
                    FailureCase{"away-203", LinkVideoError::parseFailed(QStringLiteral("sound page left its site")),
                                kGuardLimit},
                    FailureCase{"gone-205", LinkVideoError::videoUnavailable(), kGuardLimit},
                    FailureCase{"down-206", LinkVideoError::httpStatus(500), kGuardLimit},
                    FailureCase{"plain-207", kNoDetail, kShortLimit}, FailureCase{"over-209", kNoDetail, kShortLimit},
                    FailureCase{"forged-210", kNoDetail, kShortLimit}));

// A reply that does not parse, and no other: the time limit ends the capture with that reply's
// failure. The limit is let pass once the reply has been read.
TEST(SoundCaptureBrokenReply, EndsWithTheRepliesParseFailureAtTheTimeLimit)
{
    servePages();
    // Declared before the loader, so it is destroyed after it and the callback's reference stays
    // valid for the loader's whole life.
    std::optional<GuiThreadCall::Outcome<ResolvedLinkAudio>> outcome;
    SoundPageLoader loader;
    loader.run(soundLink("broken-201"), kGuardLimit,
               [&outcome](GuiThreadCall::Outcome<ResolvedLinkAudio> settled) { outcome = std::move(settled); });
    // lastError() starts as kNoDetail and changes once the broken reply has been read, which ends
    // the loop. Events are processed here because the loader works on this thread; an early
    // outcome ends the loop too.
    while (!outcome && loader.lastError() == kNoDetail)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    loader.expire();

    ASSERT_TRUE(outcome);
    // Checked before std::get, which would throw std::bad_variant_access if the capture had
    // succeeded.
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*outcome));
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(*outcome));
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, LinkVideoError::parseFailed(QStringLiteral("sound detail missing"))) << error.what();
    }
}

TEST(SoundCaptureCancel, EndsWithTheCancellationErrorFromAWorkerThread)
{
    servePages();
    // quiet-200 never asks for a detail, so nothing but the cancellation can end this capture
    // before the guard limit.
    EXPECT_TRUE(test::endsCancelled(
        [](const CancellationToken &cancel) { SoundPageLoader::capture(soundLink("quiet-200"), kGuardLimit, cancel); },
        "/music/quiet-200"));
}

struct NavigationCase {
    const char *address;
    bool mainFrame;
    SoundPageRules::Navigation decision;
};
void PrintTo(const NavigationCase &c, std::ostream *out)
{
    *out << c.address << (c.mainFrame ? " (main frame)" : " (sub-frame)");
}

class SoundPageNavigation : public testing::TestWithParam<NavigationCase> {};

TEST_P(SoundPageNavigation, KeepsTheMainFrameOnTheSiteAndEveryFrameOnHttpsPublicAddresses)
{
    EXPECT_EQ(SoundPageRules::navigation(QUrl(QLatin1String(GetParam().address)), GetParam().mainFrame),
              GetParam().decision);
}

using enum SoundPageRules::Navigation;
// nottiktok.com would pass a bare suffix check and tiktok.com.example.com a bare prefix check, so
// the host must be the site itself or a real subdomain. Only the main frame is held to the site; a
// sub-frame may load example.com. Plain http, local hosts, an empty address and about:blank are
// refused, and that comes before the site check: localhost in the main frame gives Refuse, not
// LeaveSite.
INSTANTIATE_TEST_SUITE_P(Rules, SoundPageNavigation,
                         testing::Values(NavigationCase{"https://www.tiktok.com/music/a-1", true, Allow},
                                         NavigationCase{"https://m.tiktok.com/music/a-1", true, Allow},
                                         NavigationCase{"https://tiktok.com/", true, Allow},
                                         NavigationCase{"https://www.example.com/", true, LeaveSite},
                                         NavigationCase{"https://nottiktok.com/", true, LeaveSite},
                                         NavigationCase{"https://tiktok.com.example.com/", true, LeaveSite},
                                         NavigationCase{"https://www.example.com/frame", false, Allow},
                                         NavigationCase{"http://www.tiktok.com/music/a-1", true, Refuse},
                                         NavigationCase{"https://127.0.0.1/", false, Refuse},
                                         NavigationCase{"https://localhost/", true, Refuse},
                                         NavigationCase{"", true, Refuse},
                                         NavigationCase{"about:blank", false, Refuse}));

TEST(SoundPageMessages, AreTakenOnlyFromHttpsPagesOnTheSite)
{
    EXPECT_TRUE(SoundPageRules::acceptsMessagesFrom(QUrl("https://www.tiktok.com/music/a-1")));
    EXPECT_TRUE(SoundPageRules::acceptsMessagesFrom(QUrl("https://tiktok.com/")));
    // The right host is not enough: the same page over plain http is turned down.
    EXPECT_FALSE(SoundPageRules::acceptsMessagesFrom(QUrl("http://www.tiktok.com/music/a-1")));
    EXPECT_FALSE(SoundPageRules::acceptsMessagesFrom(QUrl("https://www.example.com/")));
    EXPECT_FALSE(SoundPageRules::acceptsMessagesFrom(QUrl("https://eviltiktok.com/")));
}

TEST(SoundPageStatus, FailsOnlyErrorStatuses)
{
    EXPECT_EQ(SoundPageRules::statusFailure(200), std::nullopt);
    // A redirect is no failure, since the page it leads to may still deliver the sound, as in
    // moved-104.
    EXPECT_EQ(SoundPageRules::statusFailure(302), std::nullopt);
    EXPECT_EQ(SoundPageRules::statusFailure(404), LinkVideoError::videoUnavailable());
    // 404 and 410 both mean the sound is gone and share one error; other error statuses keep their
    // number.
    EXPECT_EQ(SoundPageRules::statusFailure(410), LinkVideoError::videoUnavailable());
    EXPECT_EQ(SoundPageRules::statusFailure(403), LinkVideoError::httpStatus(403));
    EXPECT_EQ(SoundPageRules::statusFailure(500), LinkVideoError::httpStatus(500));
}

} // namespace
} // namespace stashwick
