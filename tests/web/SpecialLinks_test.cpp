#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "web/InstagramAudioLink.h"
#include "web/InstagramStoryLink.h"
#include "web/ShortFormSoundLink.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// One address, and what each kind makes of it; a null canonical address means no link.
struct StoryCase {
    const char *address;
    const char *url;
    const char *username;
    const char *id;
};

void PrintTo(const StoryCase &c, std::ostream *out)
{
    *out << c.address;
}

class StoryLinkTable : public testing::TestWithParam<StoryCase> {};

TEST_P(StoryLinkTable, RecognisesOnlyStoryItems)
{
    const StoryCase &c = GetParam();
    const auto link = InstagramStoryLink::from(testUrl(c.address));
    if (!c.url) {
        EXPECT_FALSE(link) << link->url().toString().toStdString();
        return;
    }
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url(), testUrl(c.url));
    EXPECT_EQ(link->username(), QString::fromUtf8(c.username));
    EXPECT_EQ(link->id(), QString::fromUtf8(c.id));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoryLinkTable,
    testing::Values(
        StoryCase{"http://m.instagram.com/stories/Some.User/345/?igsh=x#frag",
                  "https://www.instagram.com/stories/some.user/345/", "some.user", "345"},
        StoryCase{"HTTPS://Instagram.COM//stories//user_1/0012", "https://www.instagram.com/stories/user_1/0012/",
                  "user_1", "0012"},
        StoryCase{"https://www.instagram.com:443/stories/a/1/", "https://www.instagram.com/stories/a/1/", "a", "1"},
        StoryCase{"https://www.instagram.com/stories/%61b/7/", "https://www.instagram.com/stories/ab/7/", "ab", "7"},
        StoryCase{"https://www.instagram.com/stories/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/123456789012345678901234567890/",
                  "https://www.instagram.com/stories/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/123456789012345678901234567890/",
                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "123456789012345678901234567890"},
        StoryCase{"https://www.instagram.com/stories/highlights/17/", nullptr},
        StoryCase{"https://www.instagram.com/stories/HighLights/17/", nullptr},
        StoryCase{"https://www.instagram.com/STORIES/user/1/", nullptr},
        StoryCase{"https://www.instagram.com/stories/some-user/1/", nullptr},
        StoryCase{"https://www.instagram.com/stories/b%C3%BCr/1/", nullptr},
        StoryCase{"https://www.instagram.com/stories/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/1/", nullptr},
        StoryCase{"https://www.instagram.com/stories/user/1234567890123456789012345678901/", nullptr},
        StoryCase{"https://www.instagram.com/stories/user/12a/", nullptr},
        StoryCase{"https://www.instagram.com/stories/user/123/extra/", nullptr},
        StoryCase{"https://www.instagram.com/stories/user/", nullptr},
        StoryCase{"https://www.instagram.com:8443/stories/user/1/", nullptr},
        StoryCase{"https://me@www.instagram.com/stories/user/1/", nullptr},
        StoryCase{"https://about.instagram.com/stories/user/1/", nullptr},
        StoryCase{"https://instagram.com.example/stories/user/1/", nullptr},
        StoryCase{"ftp://www.instagram.com/stories/user/1/", nullptr}));

struct IdCase {
    const char *address;
    const char *url; // null: no link
    const char *id;
};

void PrintTo(const IdCase &c, std::ostream *out)
{
    *out << c.address;
}

template <typename Link> void expectIdLink(const IdCase &c)
{
    const auto link = Link::from(testUrl(c.address));
    if (!c.url) {
        EXPECT_FALSE(link) << link->url().toString().toStdString();
        return;
    }
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url().toString(), QString::fromUtf8(c.url));
    EXPECT_EQ(link->id(), QString::fromUtf8(c.id));
}

class AudioLinkTable : public testing::TestWithParam<IdCase> {};

TEST_P(AudioLinkTable, RecognisesOnlyAudioPages)
{
    expectIdLink<InstagramAudioLink>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioLinkTable,
    testing::Values(
        IdCase{"https://www.instagram.com/reels/audio/00123/", "https://www.instagram.com/reels/audio/00123/", "00123"},
        IdCase{"http://m.instagram.com/reels/audio/9?x=1#y", "https://www.instagram.com/reels/audio/9/", "9"},
        IdCase{"https://instagram.com:443//reels///audio/5", "https://www.instagram.com/reels/audio/5/", "5"},
        IdCase{"https://www.instagram.com/reel/audio/12/", nullptr},
        IdCase{"https://www.instagram.com/reels/Audio/12/", nullptr},
        IdCase{"https://www.instagram.com/reels/audio/12/x/", nullptr},
        IdCase{"https://www.instagram.com/reels/audio/1234567890123456789012345678901/", nullptr},
        IdCase{"https://www.instagram.com/reels/audio/1a/", nullptr},
        IdCase{"https://www.instagram.com:80/reels/audio/1/", nullptr},
        IdCase{"https://u:p@www.instagram.com/reels/audio/1/", nullptr},
        IdCase{"https://help.instagram.com/reels/audio/1/", nullptr}));

class SoundLinkTable : public testing::TestWithParam<IdCase> {};

TEST_P(SoundLinkTable, RecognisesOnlySoundPages)
{
    expectIdLink<ShortFormSoundLink>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoundLinkTable,
    testing::Values(
        IdCase{"https://www.tiktok.com/music/some-sound-123", "https://www.tiktok.com/music/some-sound-123", "123"},
        IdCase{"http://TikTok.com/music/456/?lang=en#x", "https://www.tiktok.com/music/456", "456"},
        IdCase{"https://www.tiktok.com/music/song--77/", "https://www.tiktok.com/music/song--77", "77"},
        IdCase{"https://www.tiktok.com/music/s-1234567890123456789",
               "https://www.tiktok.com/music/s-1234567890123456789", "1234567890123456789"},
        IdCase{"https://vm.tiktok.com/music/x-5", "https://www.tiktok.com/music/x-5", "5"},
        IdCase{"https://m.tiktok.com:443/music/x-5", "https://www.tiktok.com/music/x-5", "5"},
        IdCase{"https://www.tiktok.com/music/Caf%C3%A9-%E2%99%AA-42",
               "https://www.tiktok.com/music/Caf%C3%A9-%E2%99%AA-42", "42"},
        IdCase{"https://www.tiktok.com/music/song-007", "https://www.tiktok.com/music/song-007", "007"},
        IdCase{"https://www.tiktok.com/music/song-abc", nullptr}, IdCase{"https://www.tiktok.com/music/-", nullptr},
        IdCase{"https://www.tiktok.com/music/a/b", nullptr}, IdCase{"https://www.tiktok.com/music/", nullptr},
        IdCase{"https://www.tiktok.com/Music/song-1", nullptr},
        IdCase{"https://www.tiktok.com/music/song-1234567890123456789012345678901", nullptr},
        IdCase{"https://www.tiktok.com/music/song-12%33", nullptr},
        IdCase{"https://www.tiktok.com:8080/music/song-1", nullptr},
        IdCase{"https://a@www.tiktok.com/music/song-1", nullptr}, IdCase{"https://nottiktok.com/music/song-1", nullptr},
        IdCase{"wss://www.tiktok.com/music/song-1", nullptr}));

TEST(SpecialLinks, EqualityComparesEveryField)
{
    const auto a = InstagramStoryLink::from(testUrl("https://www.instagram.com/stories/User/1/"));
    const auto b = InstagramStoryLink::from(testUrl("http://instagram.com/stories/user/1"));
    const auto c = InstagramStoryLink::from(testUrl("https://www.instagram.com/stories/user/2/"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(ShortFormSoundLink::from(testUrl("https://vm.tiktok.com/music/a-1")),
              ShortFormSoundLink::from(testUrl("https://www.tiktok.com/music/a-1/")));
    EXPECT_NE(ShortFormSoundLink::from(testUrl("https://www.tiktok.com/music/a-1")),
              ShortFormSoundLink::from(testUrl("https://www.tiktok.com/music/b-1")));
}

struct StoryAreaCase {
    const char *address;
    bool inStories;
};

void PrintTo(const StoryAreaCase &c, std::ostream *out)
{
    *out << c.address;
}

class StoryAreaTable : public testing::TestWithParam<StoryAreaCase> {};

TEST_P(StoryAreaTable, LooksOnlyAtHostAndFirstPiece)
{
    EXPECT_EQ(InstagramStoryLink::isStoryUrl(testUrl(GetParam().address)), GetParam().inStories);
}

INSTANTIATE_TEST_SUITE_P(Table, StoryAreaTable,
                         testing::Values(StoryAreaCase{"https://about.instagram.com/stories/x", true},
                                         StoryAreaCase{"ftp://u:p@INSTAGRAM.com:21//stories", true},
                                         StoryAreaCase{"https://www.instagram.com/stories/highlights/17/", true},
                                         StoryAreaCase{"https://www.instagram.com/", false},
                                         StoryAreaCase{"https://www.instagram.com/Stories/x", false},
                                         StoryAreaCase{"https://www.instagram.com/p/stories", false},
                                         StoryAreaCase{"https://notinstagram.com/stories/x", false},
                                         StoryAreaCase{"mailto:stories@instagram.com", false}));

} // namespace
