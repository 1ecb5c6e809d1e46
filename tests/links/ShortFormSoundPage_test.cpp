#include "links/ShortFormSoundPage.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

ShortFormSoundPage soundPage(const char *id = "7012345678901234567")
{
    return ShortFormSoundPage(*ShortFormSoundLink::from(
        testUrl(QStringLiteral("https://www.tiktok.com/music/harbour-bells-") + QString::fromUtf8(id))));
}

QString message(const QJsonValue &address, const QJsonValue &body)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"url", address}, {"body", body}}).toJson());
}

struct CaptureCase {
    const char *name;
    QString message;
    bool taken;
};
void PrintTo(const CaptureCase &c, std::ostream *out)
{
    *out << c.name;
}

class SoundCapture : public testing::TestWithParam<CaptureCase> {};

TEST_P(SoundCapture, TakesOnlyThisSoundsDetailReply)
{
    const auto reply = soundPage().reply(GetParam().message);
    if (GetParam().taken)
        EXPECT_EQ(reply, QByteArray("{\"ok\":1}"));
    else
        EXPECT_FALSE(reply) << reply->toStdString();
}

const char *kBody = "{\"ok\":1}";

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundCapture,
    testing::Values(
        CaptureCase{"relative", message("/api/music/detail/?aid=1988&musicId=7012345678901234567", kBody), true},
        CaptureCase{"absolute",
                    message("https://www.tiktok.com/api/music/detail/?musicId=7012345678901234567#x", kBody), true},
        CaptureCase{"spacesNeedTheOrigin", message("/api/music/detail/?q=a b&musicId=7012345678901234567", kBody),
                    true},
        CaptureCase{"encodedValue", message("/api/music/detail/?musicId=%37012345678901234567", kBody), true},
        CaptureCase{"otherLetterCase", message("/api/music/detail/?musicid=7012345678901234567", kBody), false},
        CaptureCase{"firstItemDecides", message("/api/music/detail/?musicId=1&musicId=7012345678901234567", kBody),
                    false},
        CaptureCase{"noValue", message("/api/music/detail/?musicId", kBody), false},
        CaptureCase{"bodyNotText", message("/api/music/detail/?musicId=7012345678901234567", QJsonObject{{"ok", 1}}),
                    false},
        CaptureCase{"urlMissing", QStringLiteral(R"({"body":"{}"})"), false},
        CaptureCase{"notJson", QStringLiteral("musicId=7012345678901234567"), false},
        CaptureCase{"notAnObject", QStringLiteral(R"(["/api/music/detail/?musicId=7012345678901234567"])"), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SoundCaptureFixture, CapturedMessageCarriesTheDetail)
{
    const auto reply = soundPage().reply(fixtureText(QStringLiteral("pages/tiktok-sound-capture.json")));
    ASSERT_TRUE(reply);
    EXPECT_EQ(soundPage().audio(*reply).sourceID, QStringLiteral("7012345678901234567"));
}

TEST(SoundDetail, ResolvesTheFixtureReply)
{
    const ShortFormSoundPage page = soundPage();
    const ResolvedLinkAudio audio = page.audio(fixtureText(QStringLiteral("pages/tiktok-music-detail.json")).toUtf8());
    EXPECT_EQ(audio.mediaURL, testUrl("HTTPS://sf16-ies-music.tiktokcdn.example/obj/bells.mp3"));
    EXPECT_EQ(audio.httpHeaders, ShortFormSoundPage::downloadHeaders());
    EXPECT_EQ(audio.sourceID, QStringLiteral("7012345678901234567"));
    EXPECT_EQ(audio.canonicalURL, page.link().url());
    EXPECT_EQ(audio.title, QString::fromUtf8("Harbour bells \u00B7 Pier Trio"));
    EXPECT_EQ(audio.creator, QStringLiteral("pier.trio"));
    EXPECT_EQ(audio.posterURL, testUrl("https://p16.tiktokcdn.example/cover-medium.jpeg"));
    EXPECT_EQ(audio.duration, 31.0);
}

TEST(SoundDetail, DownloadHeadersAreTheUserAgentAndTheSiteRoot)
{
    const HeaderMap &headers = ShortFormSoundPage::downloadHeaders();
    EXPECT_EQ(headers.size(), 2);
    EXPECT_EQ(headers.value(QStringLiteral("Referer")), QStringLiteral("https://www.tiktok.com/"));
    EXPECT_TRUE(headers.value(QStringLiteral("User-Agent")).contains(QStringLiteral("iPhone OS 17_5")));
}

QJsonObject music(QJsonObject extra = {})
{
    QJsonObject music{{"id", "123"}, {"playUrl", "https://m.example/a.mp3"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        music.insert(it.key(), it.value());
    return music;
}

QByteArray detail(const QJsonObject &top, const QJsonObject &musicObject = music())
{
    QJsonObject document = top;
    document.insert("musicInfo", QJsonObject{{"music", musicObject}});
    return QJsonDocument(document).toJson();
}

struct DetailCase {
    const char *name;
    QByteArray detail;
    std::optional<LinkVideoError> error;
};
void PrintTo(const DetailCase &c, std::ostream *out)
{
    *out << c.name;
}

class SoundDetailCases : public testing::TestWithParam<DetailCase> {};

TEST_P(SoundDetailCases, ResolveOrFailWithTheDocumentedError)
{
    try {
        soundPage("123").audio(GetParam().detail);
        EXPECT_FALSE(GetParam().error) << "resolved";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(std::optional(error), GetParam().error);
    }
}

LinkVideoError reason(const char *text)
{
    return LinkVideoError::parseFailed(QString::fromUtf8(text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundDetailCases,
    testing::Values(
        DetailCase{"statusCode", detail({{"statusCode", 0}}), std::nullopt},
        DetailCase{"statusUnderscore", detail({{"status_code", 0}}), std::nullopt},
        DetailCase{"textStatusFallsBack", detail({{"statusCode", "1"}, {"status_code", 0}}), std::nullopt},
        DetailCase{"numericId", detail({{"statusCode", 0}}, music({{"id", 123}})), std::nullopt},
        DetailCase{"privateFalse", detail({{"statusCode", 0}}, music({{"private", false}})), std::nullopt},
        DetailCase{"notJson", QByteArray("<html>"), reason("undecodable sound detail")},
        DetailCase{"array", QByteArray("[1]"), reason("undecodable sound detail")},
        DetailCase{"noStatus", detail({}), reason("sound detail missing")},
        DetailCase{"failedStatus", detail({{"statusCode", 1}}), LinkVideoError::videoUnavailable()},
        DetailCase{"noMusic", QByteArray(R"({"statusCode":0,"musicInfo":{}})"), reason("sound detail missing")},
        DetailCase{"otherSound", detail({{"statusCode", 0}}, music({{"id", "124"}})),
                   reason("sound detail for another sound")},
        DetailCase{"idMissing", detail({{"statusCode", 0}}, QJsonObject{{"playUrl", "https://m.example/a.mp3"}}),
                   reason("sound detail for another sound")},
        DetailCase{"private", detail({{"statusCode", 0}}, music({{"private", true}})),
                   LinkVideoError::videoUnavailable()},
        DetailCase{"httpPlayUrl", detail({{"statusCode", 0}}, music({{"playUrl", "http://m.example/a.mp3"}})),
                   LinkVideoError::unsupportedLink()},
        DetailCase{"emptyPlayUrl", detail({{"statusCode", 0}}, music({{"playUrl", ""}})),
                   LinkVideoError::unsupportedLink()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SoundDetail, OptionalFieldsFollowTheirBounds)
{
    const ShortFormSoundPage page = soundPage("123");
    const auto audioWith = [&](QJsonObject extra, QJsonObject author = {}) {
        QJsonObject document{{"statusCode", 0},
                             {"musicInfo", QJsonObject{{"music", music(extra)}, {"author", author}}}};
        return page.audio(QJsonDocument(document).toJson());
    };
    for (double seconds : {0.0, -3.0, 90000.0})
        EXPECT_FALSE(audioWith({{"duration", seconds}}).duration) << seconds;
    EXPECT_EQ(audioWith({{"duration", 86400}}).duration, 86400.0);
    EXPECT_FALSE(audioWith({}, {{"uniqueId", ""}}).creator);
    EXPECT_EQ(audioWith({{"title", "Bells by pier trio"}, {"authorName", "Pier Trio"}}).title,
              QStringLiteral("Bells by pier trio"));
    EXPECT_EQ(audioWith({{"authorName", "Pier Trio"}}).title, QStringLiteral("Pier Trio"));
    EXPECT_EQ(audioWith({{"coverLarge", "https://c.example/l.jpeg"}}).posterURL, testUrl("https://c.example/l.jpeg"));
    EXPECT_FALSE(audioWith({{"coverLarge", 5}}).posterURL);
}

} // namespace
