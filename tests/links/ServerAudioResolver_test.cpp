/*
 * Checks how the audio resolver turns a link into one request to the service and the service's
 * answer into a resolved audio or an error. Most cases start from one valid answer, change a
 * single member and state the outcome, so a failure points at the rule for that member. The
 * fixture's loopback service supplies the answers; where a test needs a failure or a reply that
 * real transport would not deliver, it passes the resolver a transport function of its own. Error
 * answers, size limits, cancellation and a missing base address have their own tests.
 */
#include "links/ServerAudioResolver.h"

#include "tests/links/ResolverServiceFixture.h"

#include <QJsonArray>
#include <functional>

namespace stashwick::test {
namespace {

const QString kRoute = QStringLiteral("/v1/instagram/audio/resolve");
// The leading zeros matter: the id is compared as text, so "123" does not stand for this audio.
const QString kCanonical = QStringLiteral("https://www.instagram.com/reels/audio/00123/");

// The baseline must pass every check, since each case changes it in one place and blames the
// result on that change.
QJsonObject validAnswer()
{
    return QJsonObject{{QStringLiteral("source"), QJsonObject{{QStringLiteral("platform"), QStringLiteral("instagram")},
                                                              {QStringLiteral("kind"), QStringLiteral("audio")},
                                                              {QStringLiteral("id"), QStringLiteral("00123")},
                                                              {QStringLiteral("url"), kCanonical}}},
                       {QStringLiteral("audio"),
                        QJsonObject{{QStringLiteral("url"), QStringLiteral("https://scontent.cdninstagram.com/a.m4a")},
                                    {QStringLiteral("contentType"), QStringLiteral("audio/mp4")},
                                    {QStringLiteral("filename"), QStringLiteral("a.m4a")}}},
                       {QStringLiteral("title"), QStringLiteral("Song")},
                       {QStringLiteral("artist"), QStringLiteral("Band")},
                       {QStringLiteral("creator"), QStringLiteral("")},
                       {QStringLiteral("cover"), QStringLiteral("https://scontent.cdninstagram.com/c.jpg")},
                       {QStringLiteral("duration"), 30.5}};
}

using Edit = std::function<void(QJsonObject &)>;

// QJsonObject hands out nested objects by value, so the edited copy has to be inserted again or
// the answer would stay as it was. A part that is missing starts as an empty object.
void setIn(QJsonObject &answer, const QString &part, const QString &key, const QJsonValue &value)
{
    QJsonObject inner = answer.value(part).toObject();
    inner.insert(key, value);
    answer.insert(part, inner);
}

struct AnswerCase {
    const char *name;
    // Runs on a fresh copy of the valid answer, so cases cannot affect one another.
    Edit edit;
    std::optional<LinkVideoError> error; // nothing: succeeds
    // Runs only when the resolver returned an audio; left empty, the case judges the error alone.
    std::function<void(const ResolvedLinkAudio &)> check = {};
};
void PrintTo(const AnswerCase &c, std::ostream *out)
{
    *out << c.name;
}

// The one error for every answer that was received but breaks a rule, so a case cannot tell by the
// error which rule rejected it.
LinkVideoError invalid()
{
    return LinkVideoError::parseFailed(QStringLiteral("invalid audio response"));
}

class ServerAudioAnswerTest : public ResolverServiceTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServerAudioAnswerTest, ChecksTheAnswerAgainstTheLink)
{
    QJsonObject answer = validAnswer();
    GetParam().edit(answer);
    service.answer(kRoute, {200, json(answer)});
    // Stays empty when resolve throws, which keeps the check below from reading a result that does
    // not exist.
    std::optional<ResolvedLinkAudio> audio;
    const auto error = errorOf([&] {
        // The link is deliberately not in canonical form: http, the mobile host and a query. The
        // valid answer names the canonical address, so the two can match only after the link has
        // been normalised.
        audio = ServerAudioResolver(FakeResolverService::base())
                    .resolve(*WebUrl::parse(QStringLiteral("http://m.instagram.com/reels/audio/00123/?x=1")), cancel);
    });
    EXPECT_EQ(error, GetParam().error);
    if (audio && GetParam().check)
        GetParam().check(*audio);
}

const Edit kUnchanged = [](QJsonObject &) {};

// Members differ in how strictly they are held. A bad media address, content type or source fails
// the whole answer, while a bad cover or duration is merely dropped. A duration is kept when it is
// above 0 and at most 86400: 30.5 and 86400 stay, while 0, -3 and 86400.5 become nullopt. A
// required member that is null counts as invalid, and so does a title that is a number.
INSTANTIATE_TEST_SUITE_P(
    Answers, ServerAudioAnswerTest,
    ::testing::Values(
        AnswerCase{
            "valid", kUnchanged, std::nullopt,
            [](const ResolvedLinkAudio &audio) {
                EXPECT_EQ(audio.mediaURL, *WebUrl::parse(QStringLiteral("https://scontent.cdninstagram.com/a.m4a")));
                EXPECT_EQ(audio.sourceID, QStringLiteral("00123"));
                // The result carries the canonical address, not the mobile one that was asked for.
                EXPECT_EQ(audio.canonicalURL, *WebUrl::parse(kCanonical));
                // The title joins song and artist through the same helper the resolver's result is
                // expected to follow, so the test does not fix its exact wording.
                EXPECT_EQ(audio.title, ResolvedLinkAudio::displayTitle(QStringLiteral("Song"), QStringLiteral("Band")));
                EXPECT_EQ(audio.creator, QStringLiteral(""));
                EXPECT_EQ(audio.posterURL, WebUrl::parse(QStringLiteral("https://scontent.cdninstagram.com/c.jpg")));
                EXPECT_EQ(audio.duration, 30.5);
                // The media address needs no extra request headers from the caller.
                EXPECT_TRUE(audio.httpHeaders.isEmpty());
            }},
        AnswerCase{"source_on_the_mobile_host_over_http",
                   [](QJsonObject &a) {
                       // The source address is compared by the audio it names, not letter by
                       // letter: http, the mobile host and the missing final slash still lead to
                       // 00123.
                       setIn(a, QStringLiteral("source"), QStringLiteral("url"),
                             QStringLiteral("http://m.instagram.com/reels/audio/00123"));
                   },
                   std::nullopt},
        AnswerCase{"duration_of_a_day_stays", [](QJsonObject &a) { a.insert(QStringLiteral("duration"), 86400); },
                   std::nullopt, [](const ResolvedLinkAudio &audio) { EXPECT_EQ(audio.duration, 86400); }},
        AnswerCase{"duration_zero", [](QJsonObject &a) { a.insert(QStringLiteral("duration"), 0); }, std::nullopt,
                   [](const ResolvedLinkAudio &audio) { EXPECT_EQ(audio.duration, std::nullopt); }},
        AnswerCase{"duration_negative", [](QJsonObject &a) { a.insert(QStringLiteral("duration"), -3); }, std::nullopt,
                   [](const ResolvedLinkAudio &audio) { EXPECT_EQ(audio.duration, std::nullopt); }},
        AnswerCase{"duration_over_a_day", [](QJsonObject &a) { a.insert(QStringLiteral("duration"), 86400.5); },
                   std::nullopt, [](const ResolvedLinkAudio &audio) { EXPECT_EQ(audio.duration, std::nullopt); }},
        AnswerCase{
            "untrusted_cover_is_dropped",
            [](QJsonObject &a) { a.insert(QStringLiteral("cover"), QStringLiteral("https://cdn.example.net/c.jpg")); },
            std::nullopt, [](const ResolvedLinkAudio &audio) { EXPECT_EQ(audio.posterURL, std::nullopt); }},
        AnswerCase{"media_on_the_service_stream_path",
                   [](QJsonObject &a) {
                       // Media may also come from the service's own host, but only on its stream
                       // path; the query is free.
                       setIn(a, QStringLiteral("audio"), QStringLiteral("url"),
                             QStringLiteral("https://resolver.example.com/v1/stream?id=9"));
                   },
                   std::nullopt},
        AnswerCase{"media_on_the_service_other_path",
                   [](QJsonObject &a) {
                       // The path begins with the same letters as /v1/stream, so a plain prefix
                       // comparison would wrongly let it pass.
                       setIn(a, QStringLiteral("audio"), QStringLiteral("url"),
                             QStringLiteral("https://resolver.example.com/v1/streams"));
                   },
                   invalid()},
        AnswerCase{"media_below_the_stream_path",
                   [](QJsonObject &a) {
                       // A further segment under the stream path is refused too, so the path has
                       // to match in full.
                       setIn(a, QStringLiteral("audio"), QStringLiteral("url"),
                             QStringLiteral("https://resolver.example.com/v1/stream/extra?id=9"));
                   },
                   invalid()},
        AnswerCase{"media_on_an_untrusted_host",
                   [](QJsonObject &a) {
                       // The same host as in the cover case, but media is essential: here the
                       // answer fails instead of losing one member.
                       setIn(a, QStringLiteral("audio"), QStringLiteral("url"),
                             QStringLiteral("https://cdn.example.net/a.m4a"));
                   },
                   invalid()},
        AnswerCase{"media_scheme_in_capitals",
                   [](QJsonObject &a) {
                       // Only the case of the scheme differs from the valid address. A parsed URL
                       // has its scheme in lower case, so the check has to look at the text as it
                       // was sent.
                       setIn(a, QStringLiteral("audio"), QStringLiteral("url"),
                             QStringLiteral("HTTPS://scontent.cdninstagram.com/a.m4a"));
                   },
                   invalid()},
        AnswerCase{"media_on_port_8443",
                   [](QJsonObject &a) {
                       // The host is one that passes without a port, so it is the port alone that
                       // is refused.
                       setIn(a, QStringLiteral("audio"), QStringLiteral("url"),
                             QStringLiteral("https://scontent.cdninstagram.com:8443/a.m4a"));
                   },
                   invalid()},
        AnswerCase{"content_type_in_capitals",
                   [](QJsonObject &a) {
                       // The type is compared with its case, unlike usual MIME handling, so
                       // "audio/MP4" does not equal "audio/mp4".
                       setIn(a, QStringLiteral("audio"), QStringLiteral("contentType"), QStringLiteral("audio/MP4"));
                   },
                   invalid()},
        AnswerCase{"content_type_x_m4a",
                   [](QJsonObject &a) {
                       // An alternative name for the same kind of file is not accepted either.
                       setIn(a, QStringLiteral("audio"), QStringLiteral("contentType"), QStringLiteral("audio/x-m4a"));
                   },
                   invalid()},
        AnswerCase{"source_names_another_audio",
                   [](QJsonObject &a) {
                       // The id member still says 00123, so this fails only because the address is
                       // checked as well as the id.
                       setIn(a, QStringLiteral("source"), QStringLiteral("url"),
                             QStringLiteral("https://www.instagram.com/reels/audio/999/"));
                   },
                   invalid()},
        AnswerCase{
            "source_id_differs",
            [](QJsonObject &a) { setIn(a, QStringLiteral("source"), QStringLiteral("id"), QStringLiteral("123")); },
            invalid()},
        AnswerCase{"wrong_platform",
                   [](QJsonObject &a) {
                       // Id and address still fit the link, which shows that the platform is
                       // checked separately.
                       setIn(a, QStringLiteral("source"), QStringLiteral("platform"), QStringLiteral("tiktok"));
                   },
                   invalid()},
        AnswerCase{"missing_audio", [](QJsonObject &a) { a.remove(QStringLiteral("audio")); }, invalid()},
        AnswerCase{
            "null_required_member",
            [](QJsonObject &a) { setIn(a, QStringLiteral("audio"), QStringLiteral("filename"), QJsonValue::Null); },
            invalid()},
        AnswerCase{"title_of_the_wrong_type", [](QJsonObject &a) { a.insert(QStringLiteral("title"), 5); }, invalid()}),
    [](const auto &info) { return std::string(info.param.name); });

class ServerAudioStatusTest : public ResolverServiceTest, public ::testing::WithParamInterface<ServiceErrorCase> {};

TEST_P(ServerAudioStatusTest, ErrorAnswersAreMappedByStatusAndCode)
{
    // The body is sent as it stands, so a case can hold an empty or unreadable one.
    service.answer(kRoute, {GetParam().status, GetParam().body});
    EXPECT_EQ(
        errorOf([&] { ServerAudioResolver(FakeResolverService::base()).resolve(*WebUrl::parse(kCanonical), cancel); }),
        GetParam().error);
}

// Status and code decide together. A 404 means an unavailable video only with the not-found code;
// with an empty body or HTML it stays a plain 404. The invalid-link code turns a 400 into an
// unsupported link, while another code leaves httpStatus(400). The not-found code under status 500
// is ignored, so the result is httpStatus(500).
INSTANTIATE_TEST_SUITE_P(
    Statuses, ServerAudioStatusTest,
    ::testing::Values(
        ServiceErrorCase{404, R"({"error":{"code":"instagram.audio_not_found"}})", LinkVideoError::videoUnavailable()},
        ServiceErrorCase{404, "", LinkVideoError::httpStatus(404)},
        ServiceErrorCase{404, "<html>not json</html>", LinkVideoError::httpStatus(404)},
        ServiceErrorCase{400, R"({"error":{"code":"instagram.invalid_link"}})", LinkVideoError::unsupportedLink()},
        ServiceErrorCase{400, R"({"error":{"code":"instagram.other"}})", LinkVideoError::httpStatus(400)},
        ServiceErrorCase{500, R"({"error":{"code":"instagram.audio_not_found"}})", LinkVideoError::httpStatus(500)}));

TEST_F(ResolverServiceTest, AudioRequestNamesTheCanonicalLinkAndNonAudioLinksSendNothing)
{
    service.answer(kRoute, {200, json(validAnswer())});
    const ServerAudioResolver resolver(FakeResolverService::base());
    // The link differs from the canonical one in scheme, host and final slash, so the recorded
    // link below proves that the rewritten address is sent.
    resolver.resolve(*WebUrl::parse(QStringLiteral("http://m.instagram.com/reels/audio/00123")), cancel);
    // Must stop the test when it fails, because the next line reads the first call.
    ASSERT_EQ(service.calls().size(), 1);
    EXPECT_EQ(service.calls()[0].link, kCanonical);

    for (const char *address : {"https://www.instagram.com/reel/Cabc/", "https://www.instagram.com/stories/user/1/"})
        EXPECT_EQ(errorOf([&] { resolver.resolve(*WebUrl::parse(QString::fromLatin1(address)), cancel); }),
                  LinkVideoError::unsupportedLink());
    // Still the one call from before: both links were turned down before anything was sent.
    EXPECT_EQ(service.calls().size(), 1);
}

TEST_F(ResolverServiceTest, AudioAnswerSizeLimits)
{
    // Padding inside the answer brings it to an exact size.
    const auto answerOfSize = [](qsizetype size) {
        QJsonObject answer = validAnswer();
        answer.insert(QStringLiteral("padding"), QString());
        // Measured with the empty member already in place, so its key, quotes and comma are
        // counted. Each "p" then adds exactly one byte: from a base of 600 bytes, 65,536 needs
        // 64,936 of them. The wanted size must not be below the base.
        const qsizetype base = json(answer).size();
        answer.insert(QStringLiteral("padding"), QString(size - base, u'p'));
        return json(answer);
    };
    const WebUrl link = *WebUrl::parse(kCanonical);
    // The largest size that passes, 64 KiB exactly. It also shows that an unknown member does not
    // make the answer invalid.
    service.answer(kRoute, {200, answerOfSize(65'536)});
    EXPECT_EQ(errorOf([&] { ServerAudioResolver(FakeResolverService::base()).resolve(link, cancel); }), std::nullopt);

    // One byte more is refused, with a message that differs from the one for invalid content.
    service.answer(kRoute, {200, answerOfSize(65'537)});
    EXPECT_EQ(errorOf([&] { ServerAudioResolver(FakeResolverService::base()).resolve(link, cancel); }),
              LinkVideoError::parseFailed(QStringLiteral("oversized audio response")));

    // A custom transport does not apply the default one's limit, so the resolver has to check the
    // size again itself. That second check reports the general invalid answer, not the oversized
    // one.
    const QByteArray oversized = answerOfSize(65'537);
    const ServerAudioResolver custom(FakeResolverService::base(),
                                     [&](const HttpRequest &request, const CancellationToken &) {
                                         return HttpReply{oversized, request.url, 200, {}};
                                     });
    EXPECT_EQ(errorOf([&] { custom.resolve(link, cancel); }), invalid());
}

TEST_F(ResolverServiceTest, AudioTransportFailuresAreMapped)
{
    const WebUrl link = *WebUrl::parse(kCanonical);
    const auto throwing = [](auto error) {
        // The error is captured by value because the lambda outlives this call. The return type is
        // spelled out since a body that only throws would otherwise deduce void.
        return [error](const HttpRequest &, const CancellationToken &) -> HttpReply { throw error; };
    };
    // The error thrown here is one the resolver uses for links it does not handle. Coming from the
    // transport it must not keep that meaning, so it is reported as a network failure.
    EXPECT_EQ(errorOf([&] {
                  ServerAudioResolver(FakeResolverService::base(), throwing(LinkVideoError::unsupportedLink()))
                      .resolve(link, cancel);
              }),
              LinkVideoError::network());
    // Cancellation is the exception to that mapping and reaches the caller unchanged.
    EXPECT_THROW(ServerAudioResolver(FakeResolverService::base(), throwing(CancelledError())).resolve(link, cancel),
                 CancelledError);
    // A cancellation that arrives while the transport returns is honoured after it.
    const ServerAudioResolver cancelling(FakeResolverService::base(),
                                         [&](const HttpRequest &request, const CancellationToken &token) {
                                             token.cancel();
                                             // The reply is valid, so the exception can come only
                                             // from looking at the token again after the transport
                                             // has returned.
                                             return HttpReply{json(validAnswer()), request.url, 200, {}};
                                         });
    EXPECT_THROW(cancelling.resolve(link, cancel), CancelledError);
}

TEST_F(ResolverServiceTest, AudioWithoutABaseAddressIsUnreachable)
{
    const ServerAudioResolver resolver(std::nullopt);
    EXPECT_EQ(errorOf([&] { resolver.resolve(*WebUrl::parse(kCanonical), cancel); }), LinkVideoError::network());
    // The link is judged before the base address: a reel is unsupported even when no service is
    // set, where an audio link gives a network error.
    EXPECT_EQ(
        errorOf([&] { resolver.resolve(*WebUrl::parse(QStringLiteral("https://www.instagram.com/reel/C/")), cancel); }),
        LinkVideoError::unsupportedLink());
    // Neither call reached the network.
    EXPECT_TRUE(server.seenRequests().isEmpty());
}

} // namespace
} // namespace stashwick::test
