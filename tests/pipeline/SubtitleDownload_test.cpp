/*
 * Checks which of a video's header fields go along when its subtitle track is downloaded. Each
 * case offers a track at another address, downloads the transcript and inspects the one request
 * the loopback server saw. The Referer is expected at each host in the table, the Cookie only at
 * the video's own.
 */
#include "pipeline/SubtitleDownload.h"

#include "tests/pipeline/DownloadFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

namespace stashwick::test {
namespace {

struct SubtitleCase {
    const char *name;
    const char *address;
    bool cookieArrives;
};
void PrintTo(const SubtitleCase &c, std::ostream *out)
{
    *out << c.name;
}

class SubtitleCookies : public DownloadTest, public ::testing::WithParamInterface<SubtitleCase> {};

// The video's header fields were chosen for the video's address; the subtitle track may live
// on another host.
TEST_P(SubtitleCookies, GoOnlyToTheHostTheVideosFieldsWereChosenFor)
{
    script(QStringLiteral("/subs.vtt"), {{200, "WEBVTT\n\n00:00.000 --> 00:01.000\nHello there\n"}});
    ResolvedLinkVideo offered = video(mediaUrl(QStringLiteral("/v.mp4")));
    offered.httpHeaders.insert(QStringLiteral("Cookie"), QStringLiteral("sid=1"));
    offered.httpHeaders.insert(QStringLiteral("Referer"), QStringLiteral("https://www.example.org/"));
    offered.subtitle = LinkSubtitle{testUrl(GetParam().address), QStringLiteral("en")};

    ASSERT_TRUE(SavePipeline::downloadTranscript(prepared(offered), token));
    const QList<LoopbackHttpsServer::SeenRequest> seen = server.seenRequests();
    // Fatal on a mismatch, because the checks below read the first request, which must exist.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].path, QStringLiteral("/subs.vtt"));
    EXPECT_EQ(seen[0].headers.contains(QStringLiteral("cookie")), GetParam().cookieArrives);
    EXPECT_EQ(seen[0].headers.value(QStringLiteral("referer")), QStringLiteral("https://www.example.org/"));
}

// The second case shares example.net with the video's host and still gets no cookie: the whole
// host name has to match, not just the site.
INSTANTIATE_TEST_SUITE_P(
    Hosts, SubtitleCookies,
    ::testing::Values(SubtitleCase{"the video's own host", "https://media.example.net/subs.vtt", true},
                      SubtitleCase{"another host of the same site", "https://subs.example.net/subs.vtt", false},
                      SubtitleCase{"another site", "https://subtitles.example.org/subs.vtt", false}));

} // namespace
} // namespace stashwick::test
