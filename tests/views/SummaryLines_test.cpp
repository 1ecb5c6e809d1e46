#include "tests/core/LibraryTestSupport.h"
#include "views/SummaryLines.h"

#include <gtest/gtest.h>
#include <limits>

namespace stashwick {
namespace {

using test::makeItem;

ResolvedLinkVideo video(std::optional<double> duration, std::optional<std::int64_t> width,
                        std::optional<std::int64_t> height, QList<LinkVideoQuality> qualities = {})
{
    return ResolvedLinkVideo{.mediaURL = WebUrl::parse("https://example.com/v.mp4").value(),
                             .suggestedFilename = QStringLiteral("v.mp4"),
                             .contentType = QStringLiteral("public.mpeg-4"),
                             .duration = duration,
                             .pixelWidth = width,
                             .pixelHeight = height,
                             .qualities = std::move(qualities)};
}

SavePipeline::Prepared prepared(SavePipeline::Media media)
{
    return {test::webSource(QStringLiteral("tiktok:1")), std::move(media)};
}

LinkVideoQuality quality(std::int64_t height, std::optional<std::int64_t> bytes)
{
    return {height, bytes, WebUrl::parse("https://example.com/" + QString::number(height)).value()};
}

TEST(SummaryLines, DurationText)
{
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {7, "0:07"},          {75.9, "1:15"},
        {3700, "61:40"},      {-3, "0:00"},
        {604801, "0:00"},     {std::numeric_limits<double>::infinity(), "0:00"},
        {604800, "10080:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(durationText(test.seconds), QLatin1String(test.text)) << test.seconds;
}

// One of anything takes the singular, in every count the windows show.
TEST(SummaryLines, OneTakesTheSingular)
{
    const struct {
        QString text;
        const char *expected;
    } cases[] = {
        {countedNoun(1, "item", "items"), "1 item"},
        {countedNoun(0, "item", "items"), "0 items"},
        {countedNoun(2, "item", "items"), "2 items"},
        {countPhrase(1, 0), "1 photo"},
        {countPhrase(1, 1), "1 video"},
        {countPhrase(2, 1), "2 photos & videos"},
        {byteCountText(1), "1 byte"},
        {byteCountText(0), "0 bytes"},
        {byteCountText(999), "999 bytes"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(test.text, QLatin1String(test.expected));
}

TEST(SummaryLines, CountPhraseHandleAndDimensions)
{
    EXPECT_EQ(countPhrase(5, 0), "5 photos");
    EXPECT_EQ(countPhrase(3, 3), "3 videos");
    EXPECT_EQ(countPhrase(4, 1), "4 photos & videos");
    EXPECT_EQ(countPhrase(0, 0), "0 photos");
    EXPECT_EQ(creatorHandle(QStringLiteral("maker")), "@maker");
    EXPECT_EQ(creatorHandle(QStringLiteral("@maker")), "@@maker");
    EXPECT_EQ(creatorHandle(QString()), std::nullopt);
    EXPECT_EQ(creatorHandle(std::nullopt), std::nullopt);
    EXPECT_EQ(dimensionsAndDuration(1080, 1920, 15), QStringLiteral("1080 \u00D7 1920  \u00B7  0:15"));
    EXPECT_EQ(dimensionsAndDuration(0, 1920, 15), "0:15");
}

TEST(SummaryLines, PreparedSave)
{
    const auto offered = QList{quality(1080, 2'500'000), quality(720, 1'200'000), quality(480, std::nullopt)};
    ResolvedLinkPhotos photos(
        {WebUrl::parse("https://example.com/1").value(), WebUrl::parse("https://example.com/2").value()}, {},
        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {1});
    ResolvedLinkAudio sound{
        WebUrl::parse("https://example.com/a.m4a").value(), {}, "1", WebUrl::parse("https://example.com/a").value()};
    ResolvedLinkAudio timedSound = sound;
    timedSound.duration = 42;
    const struct {
        const char *name;
        SavePipeline::Media media;
        std::optional<std::int64_t> quality;
        std::optional<QString> line;
    } cases[] = {
        {"720 picks 720", video(15, 720, 1280, offered), 720,
         QStringLiteral("720p  \u00B7  \u2248 1.2 MB  \u00B7  0:15")},
        {"below every entry takes the first", video(std::nullopt, 1, 1, {quality(1080, std::nullopt)}), 240,
         QStringLiteral("1080p")},
        {"entry without a size", video(15, 1, 1, offered), 480, QStringLiteral("480p  \u00B7  0:15")},
        {"no quality given", video(15, 720, 1280, offered), std::nullopt,
         QStringLiteral("720 \u00D7 1280  \u00B7  0:15")},
        {"dimensions only", video(std::nullopt, 720, 1280), 720, QStringLiteral("720 \u00D7 1280")},
        {"duration without dimensions", video(9, std::nullopt, std::nullopt), std::nullopt, QStringLiteral("0:09")},
        {"nothing known", video(std::nullopt, std::nullopt, std::nullopt), std::nullopt, std::nullopt},
        {"photo set", photos, std::nullopt, QStringLiteral("2 photos & videos")},
        {"sound", sound, std::nullopt, QStringLiteral("Audio")},
        {"timed sound", timedSound, std::nullopt, QStringLiteral("Audio  \u00B7  0:42")},
    };
    for (const auto &test : cases)
        EXPECT_EQ(summaryLine(prepared(test.media), test.quality), test.line) << test.name;
}

TEST(SummaryLines, SavedItem)
{
    SavedItem clip = makeItem(QStringLiteral("a:1"));
    EXPECT_EQ(summaryLine(clip), QStringLiteral("1080 \u00D7 1920  \u00B7  0:12"));
    SavedItem set = makeItem(QStringLiteral("a:2"), MediaKind::Photos);
    set.width = 0;
    set.height = 0;
    EXPECT_EQ(summaryLine(set), QStringLiteral("2 photos & videos  \u00B7  0 \u00D7 0"));
    SavedItem sound = makeItem(QStringLiteral("a:3"), MediaKind::Audio);
    EXPECT_EQ(summaryLine(sound), QStringLiteral("Audio  \u00B7  0:12"));
}

TEST(SummaryLines, ShownTitle)
{
    const struct {
        const char *name;
        std::optional<QString> caption;
        std::optional<QString> creator;
        QString title;
    } cases[] = {
        {"two lines and an empty one", QStringLiteral("first\n\nsecond"), QStringLiteral("maker"),
         QStringLiteral("first second")},
        {"every kind of break", QStringLiteral("a\r\nb\u2028c\u0085d\u2029e\vf\fg\rh"), std::nullopt,
         QStringLiteral("a b c d e f g h")},
        {"empty caption falls back", QString(), QStringLiteral("maker"), QStringLiteral("maker")},
        {"only breaks gives empty", QStringLiteral("\n\n"), QStringLiteral("maker"), QString()},
        {"nothing at all", std::nullopt, std::nullopt, QStringLiteral("Saved item")},
    };
    for (const auto &test : cases) {
        SavedItem item = makeItem(QStringLiteral("a:1"));
        item.caption = test.caption;
        item.creator = test.creator;
        EXPECT_EQ(shownTitle(item), test.title) << test.name;
    }
}

} // namespace
} // namespace stashwick
