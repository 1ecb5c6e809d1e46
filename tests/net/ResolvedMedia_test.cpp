#include "net/LinkVideoError.h"
#include "net/ResolvedMedia.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

LinkVideoQuality quality(std::int64_t q, const char *tag)
{
    return {q, std::nullopt, *WebUrl::parse(QStringLiteral("https://cdn.example.com/") + QString::fromUtf8(tag))};
}

TEST(LinkVideoQualities, BestAndSmallestPreferTheEarliestAmongEquals)
{
    const QList<LinkVideoQuality> offered = {quality(360, "a"), quality(720, "b"), quality(720, "c"),
                                             quality(1080, "d")};
    EXPECT_EQ(best(offered, 720), quality(720, "b"));
    EXPECT_EQ(best(offered, 5000), quality(1080, "d"));
    EXPECT_FALSE(best(offered, 100));
    EXPECT_FALSE(best({}, 720));
    EXPECT_EQ(smallest({quality(720, "a"), quality(360, "b"), quality(360, "c")}), quality(360, "b"));
    EXPECT_FALSE(smallest({}));
}

TEST(LinkPostStats, NoCountAtAllIsNoStats)
{
    EXPECT_FALSE(LinkPostStats::ifAnyCount({.likes = std::nullopt, .comments = std::nullopt, .views = std::nullopt}));
    // Any one count known keeps them all, a count of 0 among them.
    for (const LinkPostStats counts : {LinkPostStats{.likes = 0, .comments = std::nullopt, .views = std::nullopt},
                                       LinkPostStats{.likes = std::nullopt, .comments = 3, .views = std::nullopt},
                                       LinkPostStats{.likes = std::nullopt, .comments = std::nullopt, .views = 9}})
        EXPECT_EQ(LinkPostStats::ifAnyCount(counts), counts);
}

struct TitleCase {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> expected;
};

TEST(ResolvedLinkAudio, DisplayTitleJoinsTitleAndArtist)
{
    const std::vector<TitleCase> cases = {
        {"  Summer Song \n", " DJ Sun ", QString("Summer Song \u00B7 DJ Sun")},
        {"Summer by dj sun", "DJ Sun", QString("Summer by dj sun")},
        {"   ", "DJ Sun", QString("DJ Sun")},
        {std::nullopt, "DJ Sun", QString("DJ Sun")},
        {"Song", " ", QString("Song")},
        {"Song", std::nullopt, QString("Song")},
        {" ", std::nullopt, std::nullopt},
        {std::nullopt, "", std::nullopt},
    };
    for (const TitleCase &c : cases)
        EXPECT_EQ(ResolvedLinkAudio::displayTitle(c.title, c.artist), c.expected)
            << c.title.value_or("<none>").toStdString() << " / " << c.artist.value_or("<none>").toStdString();
}

TEST(LinkVideoError, ComparesCaseAndPayload)
{
    EXPECT_EQ(LinkVideoError::httpStatus(404), LinkVideoError::httpStatus(404));
    EXPECT_NE(LinkVideoError::httpStatus(404), LinkVideoError::httpStatus(500));
    EXPECT_NE(LinkVideoError::tooLarge(1), LinkVideoError::tooLarge(2));
    EXPECT_NE(LinkVideoError::tooLarge(404), LinkVideoError::httpStatus(404));
    EXPECT_EQ(LinkVideoError::network(), LinkVideoError::network());
    EXPECT_EQ(LinkVideoError::parseFailed("no video"), LinkVideoError::parseFailed("no video"));
    EXPECT_NE(LinkVideoError::parseFailed("no video"), LinkVideoError::parseFailed("no json"));
}

TEST(ResolvedLinkVideo, StartsWithoutAudioOrQualities)
{
    const ResolvedLinkVideo video{.mediaURL = *WebUrl::parse("https://cdn.example.com/v.mp4"),
                                  .httpHeaders = {{"Referer", "https://e.com/"}},
                                  .suggestedFilename = "v.mp4",
                                  .contentType = "public.mpeg-4",
                                  .duration = 3.5,
                                  .pixelWidth = 720,
                                  .pixelHeight = 1280,
                                  .sourceID = "123",
                                  .creator = "someone",
                                  .caption = "caption",
                                  .stats = LinkPostStats{.likes = 1, .comments = 2, .views = 3}};
    EXPECT_FALSE(video.audioURL);
    EXPECT_TRUE(video.qualities.isEmpty());
}

} // namespace
