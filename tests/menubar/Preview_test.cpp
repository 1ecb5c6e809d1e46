// The prepared-save preview's lines and its cover's size.
#include "menubar/Preview.h"
#include "tests/support/model/ModelFixture.h"
#include "views/SummaryLines.h"

#include <QLabel>

namespace stashwick::test {
namespace {

// The path names @maker, which serves as the creator hint when the media itself gives no creator.
const char *kWithHint = "https://www.tiktok.com/@maker/video/7300000000000000001";

// The fixture's sample prepared saves, without a model.
struct Samples : ModelTest {
    using ModelTest::link;
    using ModelTest::photos;
    using ModelTest::sound;
    using ModelTest::video;
};

// The creator is written into the media after the sample is built, and std::get throws if that
// media isn't a ResolvedLinkVideo. A null creator and an empty one stay distinct, which the cases
// below depend on.
SavePipeline::Prepared videoBy(std::optional<QString> creator, std::optional<QString> caption, const char *address)
{
    SavePipeline::Prepared prepared = Samples::video(Samples::link(address), {}, std::move(caption));
    std::get<ResolvedLinkVideo>(prepared.media).creator = std::move(creator);
    return prepared;
}

// This address has no @name in its path, so a creator can only come from the media.
SourceLink withoutHint()
{
    return SourceLink::fromText("https://www.youtube.com/shorts/abcdefghijk");
}

TEST(PreviewLines, CreatorCaptionAndSummaryEachOnlyWhenThereIsText)
{
    SavePipeline::Prepared bare = Samples::video(withoutHint(), {}, std::nullopt);
    std::get<ResolvedLinkVideo>(bare.media).creator.reset();
    SavePipeline::Prepared sound = Samples::sound(withoutHint());
    std::get<ResolvedLinkAudio>(sound.media).creator = QStringLiteral("singer");
    SavePipeline::Prepared photos = Samples::photos(withoutHint());
    std::get<ResolvedLinkPhotos>(photos.media).creator = QStringLiteral("snapper");

    const struct {
        const char *name;
        SavePipeline::Prepared prepared;
        // Null means the line is absent. A null page creator falls back to the link's hint, but an
        // empty one doesn't: that case uses the @maker link and still expects no creator. An empty
        // caption is dropped too, while three spaces are kept as they stand.
        std::optional<QString> creator;
        std::optional<QString> caption;
    } cases[] = {
        {"page creator", videoBy(QStringLiteral("maker"), QStringLiteral("Hello"), kWithHint), "@maker", "Hello"},
        // The hint carries its own "@": one, not two.
        {"hint only", videoBy(std::nullopt, std::nullopt, kWithHint), "@maker", std::nullopt},
        {"nothing", bare, std::nullopt, std::nullopt},
        {"empty creator and caption", videoBy(QString(), QString(), kWithHint), std::nullopt, std::nullopt},
        {"caption of spaces", videoBy(QStringLiteral("maker"), QStringLiteral("   "), kWithHint), "@maker", "   "},
        {"sound title", sound, "@singer", "A sound"},
        {"photo caption", photos, "@snapper", "Photo caption"},
    };
    for (const auto &test : cases) {
        const PreviewLines lines = Preview::lines(test.prepared);
        EXPECT_EQ(lines.creator, test.creator) << test.name;
        EXPECT_EQ(lines.caption, test.caption) << test.name;
        // Comparing with summaryLine itself ties the preview to the shared wording, so a change of
        // that wording needs no edit here.
        EXPECT_EQ(lines.summary, summaryLine(test.prepared, std::nullopt)) << test.name;
    }
}

TEST(PreviewLines, ACaptionIsCutAfterItsThirdLine)
{
    const QFont font;
    EXPECT_EQ(Preview::limitedCaption("one\ntwo\nthree", font, 300), "one\ntwo\nthree");
    const QString cut = Preview::limitedCaption("one\ntwo\nthree\nfour\nfive", font, 300);
    EXPECT_EQ(cut, "one\ntwo\nthree\u2026");
    // Soft wraps come back as newlines, so two of them mean three lines. Where each line breaks
    // depends on the font, hence only the count and the ending are checked.
    const QString wrapped = Preview::limitedCaption(QString("word ").repeated(200), font, 200);
    EXPECT_EQ(wrapped.count(u'\n'), 2);
    EXPECT_TRUE(wrapped.endsWith(QChar(0x2026)));
}

TEST(PreviewView, CoverKeepsItsSizeAndTheLinesFollowThePreparedSave)
{
    // The loader yields no bytes, so the cover's 81 by 108 has to hold without an image.
    Preview preview(
        [](const SavePipeline::Prepared &, const CancellationToken &) { return std::optional<QByteArray>(); });
    preview.setPrepared(videoBy(std::nullopt, std::nullopt, kWithHint));
    preview.resize(412, 200);
    preview.show();
    EXPECT_EQ(preview.cover().size(), QSize(81, 108));
    // The labels are looked up by object name, so these strings must match the names the view
    // sets.
    EXPECT_EQ(preview.findChild<QLabel *>(QStringLiteral("previewCreator"))->text(), "@maker");
    EXPECT_TRUE(preview.findChild<QLabel *>(QStringLiteral("previewCaption"))->isHidden());
    EXPECT_FALSE(preview.findChild<QLabel *>(QStringLiteral("previewSummary"))->isHidden());
}

} // namespace
} // namespace stashwick::test
