// The rules of the carousel, the media view, the details panel, the subtitles panel and the
// language sheet, as tables.
#include "tests/viewer/ViewerFixture.h"
#include "viewer/CarouselRules.h"
#include "viewer/DetailsRules.h"
#include "viewer/LanguageSheet.h"
#include "viewer/MediaView.h"
#include "viewer/SubtitlesPanel.h"

#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

using namespace CarouselRules;

// Only the end of the path counts, and its case matters: a folder with .mp4 in its name does not
// make a slide a video.
TEST(CarouselRules, VideoSlidesAreExactlyLowerCaseMp4)
{
    EXPECT_TRUE(isVideoSlide("/m/A.photos/2.mp4"));
    EXPECT_FALSE(isVideoSlide("/m/A.photos/2.MP4"));
    EXPECT_FALSE(isVideoSlide("/m/A.photos/1.jpg"));
    EXPECT_FALSE(isVideoSlide("/m/A.mp4.photos/1.jpeg"));
}

// A step past either end gives no slide and does not wrap round: from 2 of 3, one forward would be
// 3, which is outside. With no slides there is no step at all.
TEST(CarouselRules, StepsStayInsideTheSlides)
{
    struct Case {
        int index, delta, count;
        std::optional<int> expected;
    };
    for (const Case &c : {Case{0, -1, 1, std::nullopt}, Case{0, +1, 1, std::nullopt}, Case{0, +1, 3, 1},
                          Case{2, +1, 3, std::nullopt}, Case{2, -1, 3, 1}, Case{0, +1, 0, std::nullopt}}) {
        EXPECT_EQ(steppedSlide(c.index, c.delta, c.count), c.expected) << c.index << c.delta << c.count;
    }
}

// The order is part of the rule, not only the choice: 5 of 20 gives 5, 6, 4. At the ends the
// missing neighbour is left out, and an index equal to the count, as in 3 of 3, gives nothing.
TEST(CarouselRules, TheSlidesInReachAreTheOneOnShowThenTheNextThenThePrevious)
{
    struct Case {
        int index, count;
        std::vector<int> expected;
    };
    for (const Case &c : {Case{0, 1, {0}}, Case{0, 20, {0, 1}}, Case{5, 20, {5, 6, 4}}, Case{19, 20, {19, 18}},
                          Case{0, 0, {}}, Case{3, 3, {}}}) {
        EXPECT_EQ(slidesInReach(c.index, c.count), c.expected) << c.index << " of " << c.count;
    }
}

TEST(CarouselRules, SpaceAndSoundtrackFollowTheSlideOnShow)
{
    // The last argument says whether the slide on show is a video; if it is not, or there are no
    // slides, space goes to the soundtrack.
    EXPECT_EQ(spaceTarget(1, 3, true), SpaceTarget::SlideVideo);
    EXPECT_EQ(spaceTarget(1, 3, false), SpaceTarget::Soundtrack);
    EXPECT_EQ(spaceTarget(0, 0, false), SpaceTarget::Soundtrack) << "no slides";

    EXPECT_FALSE(soundtrackStartsAtOnce(0, 2, true)) << "first slide a video";
    EXPECT_TRUE(soundtrackStartsAtOnce(0, 2, false));
    EXPECT_TRUE(soundtrackStartsAtOnce(0, 0, false)) << "no slides";

    struct Case {
        bool newIsVideo, playing;
        SoundtrackChange expected;
    };
    // Arriving at a video pauses the soundtrack whether or not it is playing. Arriving at a photo
    // starts it only if it is silent, so one that is already playing is not touched.
    for (const Case &c : {Case{true, true, SoundtrackChange::Pause}, Case{true, false, SoundtrackChange::Pause},
                          Case{false, false, SoundtrackChange::Play}, Case{false, true, SoundtrackChange::None}}) {
        EXPECT_EQ(soundtrackOnSlideChange(1, 3, c.newIsVideo, c.playing), c.expected) << c.newIsVideo << c.playing;
    }
    // The index counts from 0 and the text from 1. With no slides the text still begins at 1.
    EXPECT_EQ(counterText(0, 5), "1 / 5");
    EXPECT_EQ(counterText(0, 0), "1 / 0");
}

// A closed library leaves videos and sounds without a page, but photos get the carousel either
// way.
TEST(MediaViewChoice, ByKindAndWhetherTheLibraryIsOpen)
{
    EXPECT_EQ(mediaPageFor(MediaKind::Video, true), MediaPage::Video);
    EXPECT_EQ(mediaPageFor(MediaKind::Audio, true), MediaPage::Sound);
    EXPECT_EQ(mediaPageFor(MediaKind::Photos, true), MediaPage::Carousel);
    EXPECT_EQ(mediaPageFor(MediaKind::Video, false), MediaPage::Nothing);
    EXPECT_EQ(mediaPageFor(MediaKind::Audio, false), MediaPage::Nothing);
    EXPECT_EQ(mediaPageFor(MediaKind::Photos, false), MediaPage::Carousel);
}

TEST(DetailsRows, ShowOnlyWhatTheItemHas)
{
    // A video with neither an author nor a caption, and no counts set, so each optional row has to
    // be absent.
    SavedItem bare = ViewerTest::video(QString());
    bare.caption = QString();
    const DetailsRules::Rows rows = DetailsRules::rows(bare, std::nullopt);
    EXPECT_FALSE(rows.heading);
    EXPECT_FALSE(rows.caption) << "an empty caption is no caption";
    EXPECT_TRUE(rows.counts.isEmpty());
    EXPECT_TRUE(rows.copyLink);
    EXPECT_FALSE(rows.removeFromCollection);
    EXPECT_TRUE(rows.subtitles);

    SavedItem full = ViewerTest::video("maker", QStringLiteral("Hello"));
    full.views = 1234;
    // Passing a collection's ID is what brings up the row for removing the item from it.
    const DetailsRules::Rows viewsOnly = DetailsRules::rows(full, QUuid::createUuid());
    EXPECT_EQ(viewsOnly.heading, "@maker");
    EXPECT_EQ(viewsOnly.caption, "Hello");
    ASSERT_EQ(viewsOnly.counts.size(), 1);
    // The short text is rounded, 1234 to 1.2K, while the spoken one keeps the full number with its
    // separator.
    EXPECT_EQ(viewsOnly.counts[0], (DetailsRules::Count{Symbol::PlayFill, "1.2K", "1,234 views"}));
    EXPECT_TRUE(viewsOnly.removeFromCollection);

    full.likes = 950;
    full.comments = 3400000;
    QStringList order;
    for (const DetailsRules::Count &count : DetailsRules::rows(full, std::nullopt).counts)
        order << symbolName(count.symbol) + ' ' + count.shortText;
    // Likes, comments, views: the order is fixed and does not follow the order in which the fields
    // were set. Below a thousand the number is not shortened, so 950 stays as it is.
    EXPECT_EQ(order, QStringList({"heart 950", "bubble.right 3.4M", "play.fill 1.2K"}));
    // A count of exactly 1 takes the singular in the spoken text.
    full.likes = 1;
    full.comments = 1;
    full.views = 1;
    QStringList spoken;
    for (const DetailsRules::Count &count : DetailsRules::rows(full, std::nullopt).counts)
        spoken << count.spokenText;
    EXPECT_EQ(spoken, QStringList({"1 like", "1 comment", "1 view"}));

    EXPECT_FALSE(DetailsRules::rows(ViewerTest::sound("s"), std::nullopt).copyLink) << "a local file has no link";
    // Subtitles are offered for the video above but not for a photo post.
    EXPECT_FALSE(DetailsRules::rows(ViewerTest::photos("p", {"1.jpg"}, false), std::nullopt).subtitles);
}

TEST(DetailsRows, SaveTimeHasAnAbbreviatedMonthAndTheTime)
{
    SavedItem item = ViewerTest::video("maker");
    // Built in local time, so the expected 3:41 holds in whatever time zone the test runs.
    item.createdAt = TimePoint::fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(15, 41), Qt::LocalTime));
    const QString text = DetailsRules::savedAtText(item);
    // Checked in pieces, which leaves open what stands between the date, the time and the PM.
    EXPECT_TRUE(text.startsWith("Mar 5, 2026")) << text.toStdString();
    EXPECT_TRUE(text.contains("3:41")) << text.toStdString();
    EXPECT_TRUE(text.contains("PM")) << text.toStdString();
}

// A job counts only if it belongs to the item on show; one for another item neither hides this
// item's transcript nor blocks the offer to create one. Whether subtitles can be created matters
// only when there is neither a job here nor a transcript.
TEST(SubtitlesBranch, JobOfThisItemThenTranscriptThenCreate)
{
    const QUuid item = QUuid::createUuid();
    const SubtitleJob mine{item, SubtitleJob::Phase::Transcribing, 0.5};
    const SubtitleJob other{QUuid::createUuid(), SubtitleJob::Phase::PreparingModel, 0};
    struct Case {
        const char *name;
        std::optional<SubtitleJob> job;
        bool hasTranscript, canCreate;
        SubtitlesBranch expected;
    };
    for (const Case &c :
         {Case{"job here, even with a transcript", mine, true, true, SubtitlesBranch::Job},
          Case{"job elsewhere, transcript", other, true, true, SubtitlesBranch::Transcript},
          Case{"job elsewhere, none", other, false, true, SubtitlesBranch::Create},
          Case{"idle, transcript, cannot create", std::nullopt, true, false, SubtitlesBranch::Transcript},
          Case{"idle, none, cannot create", std::nullopt, false, false, SubtitlesBranch::Nothing},
          Case{"idle, none", std::nullopt, false, true, SubtitlesBranch::Create}}) {
        EXPECT_EQ(subtitlesBranch(c.job, item, c.hasTranscript, c.canCreate), c.expected) << c.name;
    }
    EXPECT_EQ(phaseText(SubtitleJob::Phase::PreparingModel), "Preparing language model…");
    EXPECT_EQ(phaseText(SubtitleJob::Phase::Transcribing), "Creating subtitles…");
}

// The caption's language is a bare code that has to be matched to a supported locale with a
// region, while the user's language already carries one.
TEST(LanguageChoice, CaptionLanguageFirstThenTheUsersOwn)
{
    const QStringList supported{"de-DE", "en-GB", "en-US", "fr-FR"};
    struct Case {
        const char *name;
        std::optional<QString> captionLanguage;
        QString user;
        std::optional<QString> expected;
    };
    for (const Case &c : {Case{"caption wins", QString("de"), "en-GB", QString("de-DE")},
                          Case{"caption language takes its likely region", QString("en"), "en-GB", QString("en-US")},
                          Case{"no guess: the user's region", std::nullopt, "en-GB", QString("en-GB")},
                          Case{"unsupported caption language", QString("ja"), "fr-FR", QString("fr-FR")},
                          Case{"nothing usable", QString("ja"), "ko-KR", std::nullopt}}) {
        EXPECT_EQ(LanguageChoice::preselected(supported, c.captionLanguage, c.user), c.expected) << c.name;
    }
}

// Sorting goes by the displayed name and not by the code: de-DE would be first by code, but comes
// last as German.
TEST(LanguageChoice, LocalesAreSortedByTheirNames)
{
    EXPECT_EQ(LanguageChoice::displayName("de-DE"), "German (Germany)");
    EXPECT_EQ(LanguageChoice::sorted({"fr-FR", "en-US", "de-DE", "en-GB"}),
              QStringList({"en-GB", "en-US", "fr-FR", "de-DE"}))
        << "English (United Kingdom), English (United States), French (France), German (Germany)";
}

} // namespace
} // namespace stashwick::test
