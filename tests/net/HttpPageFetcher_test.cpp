/*
 * Runs HttpPageFetcher against the test network and checks the page it returns: final address,
 * decoded text and the cookies gathered on the way. Redirects are laid out in the address itself,
 * each carrying the next one as an encoded query value. Cookies live for one fetch and come back
 * with its page, and failures arrive as a LinkVideoError.
 */
#include "net/HttpPageFetcher.h"

#include "net/LinkVideoError.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/NetworkFixture.h"
#include "tests/support/QtPrinters.h"

#include <QUrl>
#include <gmock/gmock.h>

namespace stashwick::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// `redirecting` has to end in "to=". Encoding the target hides its "&" and "=", which would
// otherwise split the outer query. Nested targets are encoded again, "%" becoming "%25", so each
// hop undoes one layer.
QString via(const QString &redirecting, const QString &target)
{
    return redirecting + QString::fromLatin1(QUrl::toPercentEncoding(target));
}

class HttpPageFetcherTest : public NetworkTest {
protected:
    HttpPageFetcher fetcher{5};
    // Every fetch takes a token, but no test here cancels it.
    CancellationToken cancel;
};

TEST_F(HttpPageFetcherTest, ThreeRedirectsEndAtTheLastAddressWithTheirCookies)
{
    // Built from the end backwards, because each address contains the one after it.
    const QString last = QStringLiteral("https://www.example.com/cookie?name=final&value=3");
    const QString third = via(QStringLiteral("https://www.example.com/cookie?name=later&value=2&path=/&to="), last);
    const QString second = via(QStringLiteral("https://cdn.example.net/cookie?name=elsewhere&value=x&to="), third);
    const QString first = via(QStringLiteral("https://www.example.com/cookie?name=first&value=1&path=/&to="), second);

    const FetchedWebPage page = fetcher.fetch(url(first), {}, cancel);
    EXPECT_EQ(page.finalURL, url(last));
    EXPECT_EQ(page.html, QStringLiteral("<html>cookie set</html>"));
    const std::optional<QString> cookies = page.cookies.cookieHeader(page.finalURL);
    // A missing header ends the test here, before it is dereferenced below.
    ASSERT_TRUE(cookies);
    // The cookies of the final host, not the one set by the other host on the way.
    for (const char *cookie : {"first=1", "later=2", "final=3"})
        EXPECT_THAT(cookies->toStdString(), HasSubstr(cookie));
    EXPECT_THAT(cookies->toStdString(), Not(HasSubstr("elsewhere")));
    // The other host's cookie stays with its own host.
    EXPECT_EQ(page.cookies.cookieHeader(url(QStringLiteral("https://cdn.example.net/"))),
              QStringLiteral("elsewhere=x"));
}

TEST_F(HttpPageFetcherTest, CookiesAreSentBackAlongTheWayButNeverToTheNextFetch)
{
    const QString echo = QStringLiteral("https://www.example.com/headers");
    // The redirect sets the cookie and the page it leads to echoes the request's fields, so the
    // text shows what was sent within the same fetch.
    const FetchedWebPage first = fetcher.fetch(
        url(via(QStringLiteral("https://www.example.com/cookie?name=seen&value=yes&to="), echo)), {}, cancel);
    EXPECT_THAT(first.html.toStdString(), HasSubstr("cookie: seen=yes"));

    // The same fetcher asks the same host, so any cookie it had kept would show up here.
    const FetchedWebPage second = fetcher.fetch(url(echo), {}, cancel);
    EXPECT_THAT(second.html.toStdString(), Not(HasSubstr("seen=yes")));
    EXPECT_FALSE(second.cookies.cookieHeader(url(echo)));
}

TEST_F(HttpPageFetcherTest, InvalidUtf8BecomesReplacementCharacters)
{
    const FetchedWebPage page = fetcher.fetch(url(QStringLiteral("https://www.example.com/invalid-utf8")), {}, cancel);
    // The valid é survives, and the broken bytes become two U+FFFD without failing the fetch or
    // losing the text after them.
    EXPECT_EQ(page.html, QStringLiteral(u"<p>caf\u00e9 \ufffd\ufffd end</p>"));
}

TEST_F(HttpPageFetcherTest, SendsTheGivenHeaderFields)
{
    const HeaderMap headers{{QStringLiteral("User-Agent"), QStringLiteral("Browser/1.0")},
                            {QStringLiteral("Accept-Language"), QStringLiteral("en-US")}};
    const FetchedWebPage page = fetcher.fetch(url(QStringLiteral("https://www.example.com/headers")), headers, cancel);
    // The echo lists field names in lower case, whatever case they were given in; values keep
    // theirs.
    EXPECT_THAT(page.html.toStdString(), HasSubstr("user-agent: Browser/1.0"));
    EXPECT_THAT(page.html.toStdString(), HasSubstr("accept-language: en-US"));
}

TEST_F(HttpPageFetcherTest, FailuresOfTheBoundedFetchPassThrough)
{
    const auto failure = [&](const QString &address) {
        // The page is dropped, as only the thrown error counts.
        return errorOf([&] { fetcher.fetch(url(address), {}, cancel); });
    };
    EXPECT_EQ(failure(QStringLiteral("https://www.example.com/status?code=404")), LinkVideoError::httpStatus(404));
    // One byte more than the 5,000,000 the error reports as the limit.
    EXPECT_EQ(failure(QStringLiteral("https://www.example.com/body?n=5000001&announce=0")),
              LinkVideoError::tooLarge(5'000'000));
    EXPECT_EQ(failure(QStringLiteral("https://localhost/page")), LinkVideoError::unsupportedLink());
}

} // namespace
} // namespace stashwick::test
