/*
 * Runs BoundedFetch against a test server and checks size caps, status handling, time limits,
 * redirects, header and cookie privacy, file downloads and cancellation. The path and query of an
 * address tell the server how to answer: how many bytes to send, whether to announce the length,
 * where to redirect. A test then compares the reply, the written file or the error with what is
 * expected. For header tests the server answers with the header fields it received, so the reply's
 * body shows what was really sent. Tables of cases feed the parameterized tests, and fixtures
 * share one cancellation token and one temporary directory per test.
 */
#include "net/BoundedFetch.h"

#include "net/LinkVideoError.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/NetworkFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gmock/gmock.h>
#include <thread>

namespace stashwick::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class BoundedFetchTest : public NetworkTest {
protected:
    // Shortens the common call: the defaults judge the status and allow ten seconds. Tests that
    // need their own header fields or a cookie jar call BoundedFetch::read directly. Every call
    // through here uses the fixture's token, so cancelling that token affects each later read in
    // the same test.
    HttpReply read(const QString &address, std::int64_t maxBytes, bool validateStatus = true, double timeout = 10)
    {
        return BoundedFetch::read(HttpRequest(url(address)), maxBytes, timeout, cancel, validateStatus);
    }

    // GoogleTest builds a new fixture object for each test, so a token cancelled in one test does
    // not carry over to the next.
    CancellationToken cancel;
    TempDir temp;
};

struct CapCase {
    const char *name;
    const char *path;
    std::int64_t cap;
    std::optional<std::int64_t> bodySize; // nothing: tooLarge with the cap
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as the type it prints. Without it a failure would show the case as raw bytes.
void PrintTo(const CapCase &c, std::ostream *out)
{
    *out << c.name;
}

class BoundedCapTest : public BoundedFetchTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(BoundedCapTest, BodyFitsTheCapOrFails)
{
    const CapCase &c = GetParam();
    const QString address = QStringLiteral("https://www.example.com") + QString::fromLatin1(c.path);
    if (c.bodySize) {
        EXPECT_EQ(read(address, c.cap).body.size(), *c.bodySize);
    } else {
        // A negative cap counts as zero, also in the error. With cap -5 and a one-byte body the
        // expected error is tooLarge(0), not tooLarge(-5).
        EXPECT_EQ(errorOf([&] { read(address, c.cap); }), LinkVideoError::tooLarge(std::max<std::int64_t>(0, c.cap)));
    }
}

// The cap is inclusive: 1000 bytes under a cap of 1000 pass, 1001 fail. Each border is tried with
// and without an announced length, since without one the excess only shows while the body arrives.
// The names become part of the test names here, so they may hold only ASCII letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Caps, BoundedCapTest,
    ::testing::Values(CapCase{"announced_exact_cap", "/body?n=1000", 1000, 1000},
                      CapCase{"announced_one_byte_over", "/body?n=1001", 1000, std::nullopt},
                      CapCase{"unannounced_exact_cap", "/body?n=1000&announce=0", 1000, 1000},
                      CapCase{"unannounced_one_byte_over", "/body?n=1001&announce=0", 1000, std::nullopt},
                      CapCase{"unannounced_over_in_many_chunks", "/body?n=300000&announce=0&chunks=1000,1000,1000,1000",
                              100000, std::nullopt},
                      CapCase{"negative_cap_is_zero", "/body?n=0", -5, 0},
                      CapCase{"negative_cap_refuses_a_byte", "/body?n=1&announce=0", -5, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The kind of error tells the two outcomes apart: a fetch that waited for the body would end with
// network(), as a time limit does, and not with tooLarge(1000).
TEST_F(BoundedFetchTest, AnnouncedLengthOverTheCapFailsBeforeTheBody)
{
    // The server never sends a byte of this body: waiting for it would end in the time limit.
    EXPECT_EQ(
        errorOf([&] { read(QStringLiteral("https://www.example.com/announce?length=10000000"), 1000, true, 30); }),
        LinkVideoError::tooLarge(1000));
}

struct StatusCase {
    int code;
    bool validate;
    bool succeeds;
};
void PrintTo(const StatusCase &c, std::ostream *out)
{
    *out << c.code << (c.validate ? " validated" : " unvalidated");
}

class BoundedStatusTest : public BoundedFetchTest, public ::testing::WithParamInterface<StatusCase> {};

// With validation a status outside the success range is thrown as httpStatus with its code.
// Without it the same answer is an ordinary reply, and the caller reads the code and the body
// itself.
TEST_P(BoundedStatusTest, StatusIsJudgedOnlyWhenAsked)
{
    const StatusCase &c = GetParam();
    const QString address = QStringLiteral("https://www.example.com/status?code=%1").arg(c.code);
    if (c.succeeds) {
        const HttpReply reply = read(address, 1000, c.validate);
        EXPECT_EQ(reply.statusCode, c.code);
        EXPECT_EQ(reply.body, "status body");
    } else {
        EXPECT_EQ(errorOf([&] { read(address, 1000, c.validate); }), LinkVideoError::httpStatus(c.code));
    }
}

// 299 is accepted, so success is not limited to 200. 304 fails under validation although it is no
// error status. 404 appears twice, so that only the flag decides between failure and a normal
// reply.
INSTANTIATE_TEST_SUITE_P(Statuses, BoundedStatusTest,
                         ::testing::Values(StatusCase{200, true, true}, StatusCase{201, true, true},
                                           StatusCase{299, true, true}, StatusCase{304, true, false},
                                           StatusCase{404, true, false}, StatusCase{500, true, false},
                                           StatusCase{404, false, true}, StatusCase{503, false, true}));

TEST_F(BoundedFetchTest, TimeLimitEndsASlowAnswerAndAStalledBody)
{
    // The first call waits for an answer that takes ten seconds under a limit of one. The second
    // has a cap of 100000 for n=100, so the size cannot be what ends it.
    EXPECT_EQ(errorOf([&] { read(QStringLiteral("https://www.example.com/slow?ms=10000"), 1000, true, 1); }),
              LinkVideoError::network());
    EXPECT_EQ(errorOf([&] { read(QStringLiteral("https://www.example.com/stall?n=100"), 100000, true, 1); }),
              LinkVideoError::network());
}

TEST_F(BoundedFetchTest, TimeLimitCoversEveryHopTogether)
{
    // Each hop is quick alone; the two slow answers together pass the limit.
    const QString second = QStringLiteral("https://cdn.example.net/slow?ms=800");
    const QString first =
        QStringLiteral("https://www.example.com/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(second));
    HttpRequest request(url(first));
    EXPECT_EQ(errorOf([&] { BoundedFetch::read(request, 1000, 0.5, cancel); }), LinkVideoError::network());
}

TEST_F(BoundedFetchTest, RedirectsAreFollowedToTheFinalAddress)
{
    const QString last = QStringLiteral("https://cdn.example.net/body?n=10");
    // Each target is percent-encoded before it goes into the next address, otherwise its own ? and
    // & would be read as part of the outer query. The last address is therefore encoded once
    // inside the middle one and again inside the first, and each hop takes off one layer.
    const QString middle = QStringLiteral("https://m.example.org/redirect?code=301&to=") +
                           QString::fromLatin1(QUrl::toPercentEncoding(last));
    const QString first = QStringLiteral("https://www.example.com/redirect?code=307&to=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(middle));
    const HttpReply reply = read(first, 1000);
    // The reply carries the address that finally answered, not the one asked for.
    EXPECT_EQ(reply.url, url(last));
    EXPECT_EQ(reply.body.size(), 10);
}

TEST_F(BoundedFetchTest, CookieAndAuthorizationNeverCrossHosts)
{
    // Sends the same three header fields through one redirect and returns the fields the target
    // received. Only the target's host differs between the two calls.
    const auto headersAfterRedirect = [&](const QString &target) {
        HttpRequest request(url(QStringLiteral("https://www.example.com/redirect?to=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(target))));
        request.setHeader(QStringLiteral("Cookie"), QStringLiteral("session=secret"));
        request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer secret"));
        request.setHeader(QStringLiteral("X-Kept"), QStringLiteral("yes"));
        return QString::fromUtf8(BoundedFetch::read(request, 10000, 10, cancel).body);
    };
    const QString otherHost = headersAfterRedirect(QStringLiteral("https://cdn.example.net/headers"));
    EXPECT_THAT(otherHost.toStdString(), Not(HasSubstr("secret")));
    // A harmless field must survive the change of host. It also proves that the echo holds the
    // request's own fields, so the missing secret above means something.
    EXPECT_THAT(otherHost.toStdString(), HasSubstr("x-kept: yes"));
    // The counterpart on the same host: both private fields must arrive, so dropping them on every
    // redirect would fail here.
    const QString sameHost = headersAfterRedirect(QStringLiteral("https://www.example.com/headers"));
    EXPECT_THAT(sameHost.toStdString(), HasSubstr("cookie: session=secret"));
    EXPECT_THAT(sameHost.toStdString(), HasSubstr("authorization: Bearer secret"));
}

TEST_F(BoundedFetchTest, ACookieGoesBackAsTheBytesItCameAs)
{
    // The cookie's value is "café" in UTF-8, then a byte that is no UTF-8 at all.
    HttpCookieJar jar;
    const HttpReply reply = BoundedFetch::read(
        HttpRequest(url(QStringLiteral("https://www.example.com/cookie?name=c&value=caf%C3%A9%FF&to=%2Fheaders"))),
        10000, 10, cancel, true, &jar);
    // The comparison stays on raw bytes. Going through a QString, as other tests do, would replace
    // the lone FF byte, which is not valid UTF-8, and hide whether it came back unchanged.
    EXPECT_THAT(reply.body.toStdString(), HasSubstr("cookie: c=caf\xC3\xA9\xFF\n"));
}

// Plain http beside the fixture's https server, on the same host name.
class PlainHttpBeside : public BoundedFetchTest {
protected:
    // Replaces the base fixture's routing, so the base SetUp has to run first. The new list sends
    // port 80 of the host name to the plain server and keeps the route of the https server, so one
    // test can move between the two schemes.
    void SetUp() override
    {
        BoundedFetchTest::SetUp();
        routing.reset();
        routing.emplace(
            QList<HttpTestRouting::Route>{{QStringLiteral("www.example.com"), 80, m_plain.port()}, server.route()});
    }

    // As a member it is built before SetUp runs, which asks it for its port.
    PlainHeadersEcho m_plain;
};

// The two flags are separate because the rules differ: a request that starts on plain http loses
// its cookie but keeps its authorization.
struct PlainHopCase {
    const char *name;
    const char *address;
    bool cookieArrives;
    bool authorizationArrives;
};
void PrintTo(const PlainHopCase &c, std::ostream *out)
{
    *out << c.name;
}

class CookiesOverPlainHttp : public PlainHttpBeside, public ::testing::WithParamInterface<PlainHopCase> {};

TEST_P(CookiesOverPlainHttp, NeverLeaveUnencrypted)
{
    HttpRequest request(url(QString::fromLatin1(GetParam().address)));
    request.setHeader(QStringLiteral("Cookie"), QStringLiteral("session=secret"));
    request.setHeader(QStringLiteral("Authorization"), QStringLiteral("Bearer token"));
    const std::string seen = BoundedFetch::read(request, 10000, 10, cancel).body.toStdString();
    // Shows that a header echo came back at all. Without it an empty body would satisfy the cases
    // that expect nothing to arrive.
    EXPECT_THAT(seen, HasSubstr("host: www.example.com"));
    EXPECT_EQ(seen.find("session=secret") != std::string::npos, GetParam().cookieArrives) << seen;
    EXPECT_EQ(seen.find("Bearer token") != std::string::npos, GetParam().authorizationArrives) << seen;
}

// Going from https to http counts as leaving the origin even when the host name stays the same, so
// authorization is dropped too. These names contain spaces and cannot serve as test names, so
// GoogleTest numbers the cases and PrintTo supplies the text.
INSTANTIATE_TEST_SUITE_P(
    Hops, CookiesOverPlainHttp,
    ::testing::Values(
        PlainHopCase{"https keeps both", "https://www.example.com/headers", true, true},
        PlainHopCase{"plain http from the start sends no cookie", "http://www.example.com/headers", false, true},
        PlainHopCase{"a downgrade to the same host drops both",
                     "https://www.example.com/redirect?to=http%3A%2F%2Fwww.example.com%2Fheaders", false, false}));

// A page's own cookies, collected along the way: only the fetch's jar sends them, and never
// over plain http, whatever the cookie's Secure flag says.
struct CollectedCookieCase {
    const char *name;
    const char *target;
    const char *secure;
    bool cookieArrives;
};
void PrintTo(const CollectedCookieCase &c, std::ostream *out)
{
    *out << c.name;
}

class CollectedCookies : public PlainHttpBeside, public ::testing::WithParamInterface<CollectedCookieCase> {};

TEST_P(CollectedCookies, GoOutOnceFromTheJarAndNeverOverPlainHttp)
{
    const QString address = QStringLiteral("https://www.example.com/cookie?name=session&value=secret&secure=") +
                            QLatin1String(GetParam().secure) + QStringLiteral("&to=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(QLatin1String(GetParam().target)));
    HttpCookieJar jar;
    const std::string seen =
        BoundedFetch::read(HttpRequest(url(address)), 10000, 10, cancel, true, &jar).body.toStdString();
    EXPECT_THAT(seen, HasSubstr("host: www.example.com"));
    const std::size_t first = seen.find("cookie:");
    EXPECT_EQ(first != std::string::npos, GetParam().cookieArrives) << seen;
    if (first != std::string::npos) {
        // The line break right after the value shows that the field holds this one cookie and
        // nothing joined to it.
        EXPECT_THAT(seen.substr(first), testing::StartsWith("cookie: session=secret\n"));
        EXPECT_EQ(seen.find("cookie:", first + 1), std::string::npos) << "a second Cookie field: " << seen;
    }
    // The jar must hold the cookie in every case, also where it did not arrive. That proves it was
    // collected and then held back, not lost on the way.
    EXPECT_EQ(jar.cookieHeader(url(QStringLiteral("https://www.example.com/"))), QStringLiteral("session=secret"));
}

INSTANTIATE_TEST_SUITE_P(
    Hops, CollectedCookies,
    ::testing::Values(
        CollectedCookieCase{"https to https", "https://www.example.com/headers", "yes", true},
        CollectedCookieCase{"an insecure cookie over https", "https://www.example.com/headers", "no", true},
        CollectedCookieCase{"an insecure cookie after a downgrade", "http://www.example.com/headers", "no", false},
        CollectedCookieCase{"a secure cookie after a downgrade", "http://www.example.com/headers", "yes", false}));

TEST_F(BoundedFetchTest, EndlessRedirectsFail)
{
    // Without a target the redirect points at itself.
    EXPECT_EQ(errorOf([&] { read(QStringLiteral("https://www.example.com/redirect"), 1000); }),
              LinkVideoError::network());
}

TEST_F(BoundedFetchTest, DownloadWritesTheBodyAndReplacesAnOldFile)
{
    // The old file is longer than the new body, 5000 bytes against 300. Writing over it without
    // cutting it would leave 5000 bytes and fail the size check.
    const QString path = temp.write(QStringLiteral("out.bin"), QByteArray(5000, 'o'));
    BoundedFetch::download(HttpRequest(url(QStringLiteral("https://www.example.com/body?n=300&kind=html"))), path, 1000,
                           10, false, cancel);
    const QByteArray written = temp.read(QStringLiteral("out.bin"));
    EXPECT_EQ(written.size(), 300);
    EXPECT_TRUE(written.startsWith("<!doctype html>"));
}

struct PrefixCase {
    const char *name;
    const char *path;
    std::int64_t cap;
    qint64 fileSize;
};
void PrintTo(const PrefixCase &c, std::ostream *out)
{
    *out << c.name;
}

class BoundedPrefixTest : public BoundedFetchTest, public ::testing::WithParamInterface<PrefixCase> {};

// With the prefix flag set, a body over the cap is no error: the file ends at the cap. A shorter
// body is kept whole, so 500 bytes under a cap of 65536 give 500.
TEST_P(BoundedPrefixTest, PrefixModeKeepsTheFirstBytes)
{
    const PrefixCase &c = GetParam();
    const QString path = temp.filePath(QStringLiteral("prefix.bin"));
    BoundedFetch::download(HttpRequest(url(QStringLiteral("https://www.example.com") + QString::fromLatin1(c.path))),
                           path, c.cap, 10, true, cancel);
    EXPECT_EQ(QFileInfo(path).size(), c.fileSize);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, BoundedPrefixTest,
                         ::testing::Values(PrefixCase{"ten_million_bytes_capped", "/body?n=10000000", 65536, 65536},
                                           PrefixCase{"unannounced_capped", "/body?n=200000&announce=0", 65536, 65536},
                                           PrefixCase{"shorter_body_whole", "/body?n=500", 65536, 500},
                                           PrefixCase{"zero_cap", "/body?n=500", 0, 0},
                                           PrefixCase{"negative_cap", "/body?n=500", -1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Covers two points of failure: a refused status, and a body of unannounced length that passes the
// cap of 1000 while it arrives. In neither case may a partial file stay behind.
TEST_F(BoundedFetchTest, FailedDownloadsLeaveNoFile)
{
    const QString path = temp.filePath(QStringLiteral("failed.bin"));
    const auto download = [&](const QString &address) {
        return errorOf([&] { BoundedFetch::download(HttpRequest(url(address)), path, 1000, 10, false, cancel); });
    };
    EXPECT_EQ(download(QStringLiteral("https://www.example.com/status?code=404")), LinkVideoError::httpStatus(404));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(download(QStringLiteral("https://www.example.com/body?n=5000&announce=0")),
              LinkVideoError::tooLarge(1000));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(BoundedFetchTest, DownloadNeverWritesThroughASymbolicLink)
{
    const QString target = temp.write(QStringLiteral("target.txt"), "keep me");
    const QString link = temp.filePath(QStringLiteral("link.bin"));
    // An assertion that stops the test, because without the link the download would simply create
    // an ordinary file and the checks below would mean nothing.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(errorOf([&] {
                  BoundedFetch::download(HttpRequest(url(QStringLiteral("https://www.example.com/body?n=10"))), link,
                                         1000, 10, false, cancel);
              }),
              LinkVideoError::insufficientStorage());
    EXPECT_EQ(temp.read(QStringLiteral("target.txt")), "keep me");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The destination is refused before any request goes out, so a link in the way costs no
    // network traffic.
    EXPECT_TRUE(server.seenRequests().isEmpty());
}

TEST_F(BoundedFetchTest, CancellingInTheMiddleOfABodyIsACancellationAndRemovesTheFile)
{
    const QString path = temp.filePath(QStringLiteral("cancelled.bin"));
    // The download blocks the test's own thread, so the cancellation has to come from another one.
    // It waits for the stalled flag so that it lands in the middle of the transfer and not before
    // the start, which is a separate test.
    std::thread canceller([&] {
        while (!stalled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel.cancel();
    });
    // A limit far beyond the test's length: only the cancellation can end the wait.
    EXPECT_THROW(BoundedFetch::download(HttpRequest(url(QStringLiteral("https://www.example.com/stall?n=5000"))), path,
                                        1'000'000, 600, false, cancel),
                 CancelledError);
    // A std::thread destroyed while still joinable ends the program. EXPECT_THROW does not leave
    // the test when it fails, so this line is reached either way.
    canceller.join();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(BoundedFetchTest, CancelledBeforeTheStartSendsNothing)
{
    cancel.cancel();
    // The token is checked before the request is sent, so the server must not have seen anything.
    EXPECT_THROW(read(QStringLiteral("https://www.example.com/body?n=10"), 1000), CancelledError);
    EXPECT_TRUE(server.seenRequests().isEmpty());
}

TEST_F(BoundedFetchTest, HeaderFieldsAndHostReachTheServer)
{
    HttpRequest request(url(QStringLiteral("https://www.example.com/headers")));
    request.setHeader(QStringLiteral("Accept"), QStringLiteral("application/json"));
    const QString echoed = QString::fromUtf8(BoundedFetch::read(request, 10000, 10, cancel).body);
    // The host field was not set by the test. It carries the name from the address, although the
    // routing leads the connection to the test server.
    EXPECT_THAT(echoed.toStdString(), HasSubstr("host: www.example.com"));
    EXPECT_THAT(echoed.toStdString(), HasSubstr("accept: application/json"));
}

} // namespace
} // namespace stashwick::test
