#include "core/JsonCoding.h"
#include "core/SourceLink.h"
#include "tests/support/CopiedLinkTexts.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

struct UrlCase {
    const char *address;
    const char *url; // the canonical address; null when the address is refused
    const char *identity = nullptr;
    const char *hint = nullptr; // null: no creator hint
};

void PrintTo(const UrlCase &c, std::ostream *out)
{
    *out << c.address;
}

class SourceLinkFromUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(SourceLinkFromUrl, CanonicalisesTheAddress)
{
    const UrlCase &c = GetParam();
    if (!c.url) {
        try {
            SourceLink::fromUrl(testUrl(c.address));
            FAIL() << "accepted";
        } catch (const SourceLinkError &error) {
            EXPECT_EQ(error, SourceLinkError::unsupportedLink());
        }
        return;
    }
    const SourceLink link = SourceLink::fromUrl(testUrl(c.address));
    EXPECT_EQ(link.url().toString(), QString::fromUtf8(c.url));
    EXPECT_EQ(link.identity(), QString::fromUtf8(c.identity));
    EXPECT_EQ(link.creatorHint(), c.hint ? std::optional(QString::fromUtf8(c.hint)) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    ShortFormService, SourceLinkFromUrl,
    testing::Values(
        UrlCase{"https://www.tiktok.com/@creator/video/7234567890123456789/extra?is_from_webapp=1&utm_source=x#frag",
                "https://www.tiktok.com/@creator/video/7234567890123456789", "video:7234567890123456789", "@creator"},
        UrlCase{"http://tiktok.com/video/7234567890123456789", "https://www.tiktok.com/video/7234567890123456789",
                "video:7234567890123456789", nullptr},
        UrlCase{"https://WWW.TIKTOK.COM/@creator/video/7234567890123456789",
                "https://www.tiktok.com/@creator/video/7234567890123456789", "video:7234567890123456789", "@creator"},
        UrlCase{"https://m.tiktok.com/@c/photo/7300000000000000001?lang=en",
                "https://www.tiktok.com/@c/photo/7300000000000000001", "video:7300000000000000001", "@c"},
        UrlCase{"https://www.tiktok.com//@c//video//123", "https://www.tiktok.com/@c/video/123", "video:123", "@c"},
        UrlCase{"https://www.tiktok.com/@c/video/abc/video/123", "https://www.tiktok.com/@c/video/abc/video/123",
                "url:https://www.tiktok.com/@c/video/abc/video/123", nullptr},
        UrlCase{"https://www.tiktok.com/embed/v2/video/55", "https://www.tiktok.com/embed/v2/video/55", "video:55",
                nullptr},
        UrlCase{"https://www.tiktok.com/@c/video/abc?utm_source=x&lang=en#f",
                "https://www.tiktok.com/@c/video/abc?lang=en", "url:https://www.tiktok.com/@c/video/abc?lang=en",
                nullptr},
        UrlCase{"https://www.tiktok.com/@c/video?si=1", "https://www.tiktok.com/@c/video",
                "url:https://www.tiktok.com/@c/video", nullptr},
        UrlCase{"https://www.tiktok.com/@caf%C3%A9/video/9", "https://www.tiktok.com/@caf%C3%A9/video/9", "video:9",
                "@caf\u00e9"},
        UrlCase{"https://vm.tiktok.com/ZMabc123/?utm_source=x&k=1#f", "https://vm.tiktok.com/ZMabc123/",
                "url:https://vm.tiktok.com/ZMabc123/", nullptr},
        UrlCase{"http://VT.tiktok.com/ZSx", "https://vt.tiktok.com/ZSx", "url:https://vt.tiktok.com/ZSx", nullptr},
        UrlCase{"https://www.tiktok.com/t/ZTabc/?k=1", "https://www.tiktok.com/t/ZTabc/",
                "url:https://www.tiktok.com/t/ZTabc/", nullptr},
        UrlCase{"https://vm.tiktok.com/?utm_source=a&k=1", "https://vm.tiktok.com/?k=1",
                "url:https://vm.tiktok.com/?k=1", nullptr},
        UrlCase{"https://www.tiktok.com/@c?lang=en&igshid=1", "https://www.tiktok.com/@c?lang=en",
                "url:https://www.tiktok.com/@c?lang=en", nullptr},
        UrlCase{"https://www.tiktok.com/music/some-sound-123?lang=en", "https://www.tiktok.com/music/some-sound-123",
                "music:123", nullptr}));

INSTANTIATE_TEST_SUITE_P(
    OtherLinks, SourceLinkFromUrl,
    testing::Values(
        UrlCase{"http://m.instagram.com/stories/Some.User/345/?igsh=x",
                "https://www.instagram.com/stories/some.user/345/", "story:345", "@some.user"},
        UrlCase{"https://www.instagram.com/reels/audio/00123/", "https://www.instagram.com/reels/audio/00123/",
                "audio:00123", nullptr},
        UrlCase{"https://www.instagram.com/reel/Cabc/?igsh=x&utm_medium=copy", "https://www.instagram.com/reel/Cabc/",
                "url:https://www.instagram.com/reel/Cabc/", nullptr},
        UrlCase{"https://example.com/page?UTM_Source=a&Utm_medium=b&fbclid=c#x", "https://example.com/page",
                "url:https://example.com/page", nullptr},
        UrlCase{"https://example.com/page?si=1&sid=2&gclid=3", "https://example.com/page?sid=2",
                "url:https://example.com/page?sid=2", nullptr},
        UrlCase{"https://example.com/a?x=1&utm%5Fsource=2&y", "https://example.com/a?x=1&y",
                "url:https://example.com/a?x=1&y", nullptr},
        UrlCase{"https://example.com/?", "https://example.com/", "url:https://example.com/", nullptr},
        UrlCase{"https://example.com/?utm_source=a&&", "https://example.com/", "url:https://example.com/", nullptr},
        UrlCase{"https://example.com/?a&&si=1", "https://example.com/?a&", "url:https://example.com/?a&", nullptr},
        UrlCase{"HTTP://Example.COM:443/A?b=1", "https://example.com:443/A?b=1", "url:https://example.com:443/A?b=1",
                nullptr},
        UrlCase{"https://x.com/user/status/123?s=20&utm_source=a#m", "https://x.com/user/status/123",
                "url:https://x.com/user/status/123", nullptr},
        UrlCase{"https://x.com/user?lang=en&utm_campaign=z", "https://x.com/user?lang=en",
                "url:https://x.com/user?lang=en", nullptr},
        UrlCase{"https://localhost/x", nullptr}, UrlCase{"https://192.168.1.1/", nullptr},
        UrlCase{"ftp://example.com/", nullptr}, UrlCase{"https://user@example.com/", nullptr},
        UrlCase{"https://example.com:8080/", nullptr}, UrlCase{"https://printer.local/status", nullptr}));

TEST(SourceLink, SamePostWrittenDifferentlyHasOneIdentity)
{
    const QString identity = QStringLiteral("video:7234567890123456789");
    for (const char *text :
         {"https://www.tiktok.com/@someone/video/7234567890123456789?lang=en",
          "https://www.tiktok.com/video/7234567890123456789", "http://TIKTOK.com/@x/video/7234567890123456789#c",
          "https://www.tiktok.com/@someone/photo/7234567890123456789"})
        EXPECT_EQ(SourceLink::fromUrl(testUrl(text)).identity(), identity) << text;
}

TEST(SourceLink, LinksDifferingOnlyInTheHintAreNotEqual)
{
    const SourceLink with = SourceLink::fromUrl(testUrl("https://www.tiktok.com/@a/video/1"));
    const SourceLink without = SourceLink::fromUrl(testUrl("https://www.tiktok.com/video/1"));
    EXPECT_EQ(with.identity(), without.identity());
    EXPECT_NE(with, without);
    EXPECT_EQ(QSet<SourceLink>({with, without, SourceLink::fromUrl(testUrl("https://tiktok.com/@a/video/1"))}).size(),
              2);
}

struct TextCase {
    const char *name;
    const char *text;
    const char *identity; // null: the error below
    SourceLinkError::Case error;
};

void PrintTo(const TextCase &c, std::ostream *out)
{
    *out << c.name;
}

class SourceLinkFromText : public testing::TestWithParam<TextCase> {};

TEST_P(SourceLinkFromText, PicksTheBestLink)
{
    const TextCase &c = GetParam();
    if (c.identity) {
        EXPECT_EQ(SourceLink::fromText(QString::fromUtf8(c.text)).identity(), QString::fromUtf8(c.identity));
        return;
    }
    try {
        const SourceLink link = SourceLink::fromText(QString::fromUtf8(c.text));
        FAIL() << "found " << link.identity().toStdString();
    } catch (const SourceLinkError &error) {
        EXPECT_EQ(error.kind(), c.error);
    }
}

constexpr auto kMissing = SourceLinkError::Case::MissingLink;
constexpr auto kUnsupported = SourceLinkError::Case::UnsupportedLink;

INSTANTIATE_TEST_SUITE_P(
    Table, SourceLinkFromText,
    testing::Values(TextCase{"video link wins",
                             "Look: https://example.com/a and then https://www.tiktok.com/@c/video/123 !", "video:123"},
                    TextCase{"first ordinary link", "https://a.example.com/x\nhttps://b.example.com/y",
                             "url:https://a.example.com/x"},
                    TextCase{"no link", "no link here, just words.", nullptr, kMissing},
                    TextCase{"empty", "", nullptr, kMissing}, TextCase{"white space", " \n\t ", nullptr, kMissing},
                    TextCase{"e-mail only", "mail me at someone@example.com", nullptr, kMissing},
                    TextCase{"local host only", "see http://printer.local/status", nullptr, kUnsupported},
                    TextCase{"unusable then usable", "ftp://example.com/f https://localhost/ https://example.org/ok",
                             "url:https://example.org/ok"},
                    TextCase{"brackets and full stop", "(see https://example.com/wiki/Foo_(bar)).",
                             "url:https://example.com/wiki/Foo_(bar)"},
                    TextCase{"angle brackets", "<https://example.com/a?b=1>", "url:https://example.com/a?b=1"},
                    TextCase{"curly quotes", "\u201chttps://example.com/q\u201d", "url:https://example.com/q"},
                    TextCase{"bare www link", "www.tiktok.com/@c/video/123,", "video:123"},
                    TextCase{"bare domain with path", "watch tiktok.com/@c/video/5 now", "video:5"},
                    TextCase{"bare short link", "vm.tiktok.com/ZMabc/", "url:https://vm.tiktok.com/ZMabc/"},
                    TextCase{"bare domain", "Check example.com!", "url:https://example.com"},
                    TextCase{"file names are no links", "see notes.txt and e.g. this", nullptr, kMissing},
                    TextCase{"link glued to text", "Watch:https://www.tiktok.com/@c/video/8", "video:8"},
                    TextCase{"story in a sentence", "her story https://instagram.com/stories/Ann/42 is up",
                             "story:42"}));

class SourceLinkFromCopiedText : public testing::TestWithParam<test::CopiedLinkText> {};

// White space ends a link wherever it stands: what follows it never refuses the link, nor
// joins it.
TEST_P(SourceLinkFromCopiedText, TakesTheLinkAsTheTextShowsIt)
{
    try {
        EXPECT_EQ(SourceLink::fromText(GetParam().text).url().toString(), GetParam().link);
    } catch (const SourceLinkError &error) {
        ADD_FAILURE() << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Chats, SourceLinkFromCopiedText, testing::ValuesIn(test::copiedLinkTexts()));

TEST(SourceLink, LocalLinks)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{6f1c2e6a-1b2c-4d5e-8f90-a1b2c3d4e5f6}"));
    const SourceLink link = SourceLink::local(id);
    EXPECT_EQ(link.url().toString(), "stashwick://local/6F1C2E6A-1B2C-4D5E-8F90-A1B2C3D4E5F6");
    EXPECT_EQ(link.identity(), "local:6F1C2E6A-1B2C-4D5E-8F90-A1B2C3D4E5F6");
    EXPECT_FALSE(link.creatorHint());
    EXPECT_FALSE(link.postId());
}

TEST(SourceLink, PostAndStoryIds)
{
    EXPECT_EQ(SourceLink::fromUrl(testUrl("https://www.tiktok.com/@c/video/0042")).postId(), QString("0042"));
    EXPECT_FALSE(SourceLink::fromUrl(testUrl("https://www.tiktok.com/@c/video/0042")).storyId());
    EXPECT_EQ(SourceLink::fromUrl(testUrl("https://www.instagram.com/stories/a/77/")).storyId(), QString("77"));
    EXPECT_FALSE(SourceLink::fromUrl(testUrl("https://www.instagram.com/stories/a/77/")).postId());
    EXPECT_FALSE(SourceLink::fromUrl(testUrl("https://example.com/video:1")).postId());
}

SourceLink fromJsonText(const char *json)
{
    return SourceLink::fromJson(JsonReader::document(QByteArray(json)));
}

TEST(SourceLink, IdentifyingAShortLinkByItsPost)
{
    const SourceLink shortLink = SourceLink::fromUrl(testUrl("https://vm.tiktok.com/ZMabc/"));
    const SourceLink identified = shortLink.identifying(QStringLiteral("987"));
    EXPECT_EQ(identified.identity(), "video:987");
    EXPECT_EQ(identified.url(), shortLink.url());
    EXPECT_EQ(identified.creatorHint(), shortLink.creatorHint());

    EXPECT_EQ(shortLink.identifying(QString()), shortLink);
    EXPECT_EQ(shortLink.identifying(QStringLiteral("98a")), shortLink);
    const SourceLink elsewhere = SourceLink::fromUrl(testUrl("https://example.com/v"));
    EXPECT_EQ(elsewhere.identifying(QStringLiteral("1")), elsewhere);
    const SourceLink lookalike = SourceLink::fromUrl(testUrl("https://nottiktok.com/v"));
    EXPECT_EQ(lookalike.identifying(QStringLiteral("1")), lookalike);
    // Stored links keep their host as written; only lowercase ones are the service's.
    const SourceLink stored = fromJsonText(R"({"url":"https://VM.TIKTOK.COM/x","identity":"url:x"})");
    EXPECT_EQ(stored.identifying(QStringLiteral("1")), stored);
}

TEST(SourceLink, JsonRoundTripWritesTheHintOnlyWhenPresent)
{
    const SourceLink withHint = SourceLink::fromUrl(testUrl("https://www.tiktok.com/@a/video/1"));
    const QJsonObject json = withHint.toJson();
    EXPECT_EQ(json.value("url").toString(), "https://www.tiktok.com/@a/video/1");
    EXPECT_EQ(json.value("identity").toString(), "video:1");
    EXPECT_EQ(json.value("creatorHint").toString(), "@a");
    EXPECT_EQ(SourceLink::fromJson(JsonReader(json)), withHint);

    const SourceLink plain = SourceLink::fromUrl(testUrl("https://example.com/"));
    EXPECT_FALSE(plain.toJson().contains("creatorHint"));
    EXPECT_EQ(SourceLink::fromJson(JsonReader(plain.toJson())), plain);
    EXPECT_FALSE(fromJsonText(R"({"url":"https://example.com/","identity":"url:x","creatorHint":null})").creatorHint());
}

TEST(SourceLink, JsonReadingRefusesIncompleteRecords)
{
    for (const char *json : {R"({"identity":"url:x"})", R"({"url":"https://example.com/"})",
                             R"({"url":"not an address","identity":"url:x"})", R"({"url":7,"identity":"url:x"})"})
        EXPECT_THROW(fromJsonText(json), JsonDecodeError) << json;
}

} // namespace
