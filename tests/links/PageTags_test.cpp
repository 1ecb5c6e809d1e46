#include "links/PageTags.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace stashwick;

namespace {

// One pass reads every name, yet each name's tags are those its own walk would find: a tag
// of another name that runs on over it hides nothing.
struct NameCase {
    const char *name;
    const char *html;
    std::optional<QString> ogVideo;
    std::optional<QString> videoSource;
};
void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.name;
}

class PageTagsOfSeveralNames : public testing::TestWithParam<NameCase> {};

TEST_P(PageTagsOfSeveralNames, ReadEachNameAsIfAlone)
{
    const QString html = QString::fromUtf8(GetParam().html);
    const PageTags tags(html, {u"meta", u"video"});
    EXPECT_EQ(tags.metaContent(u"og:video"), GetParam().ogVideo);
    EXPECT_EQ(tags.attribute(u"video", u"src"), GetParam().videoSource);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageTagsOfSeveralNames,
    testing::Values(
        NameCase{"videoInsideAMetaValue", R"(<meta property="og:video" content="<video src=a.mp4>">)",
                 QString("<video src=a.mp4>"), QString("a.mp4")},
        NameCase{"unclosedMetaRunsOverAVideo", R"(<meta property="og:video" x <video src="v.mp4"><p>)", std::nullopt,
                 QString("v.mp4")},
        NameCase{"unclosedVideoRunsOverAMeta",
                 R"(<video preload=none <meta property="og:video" content="m.mp4"> <video src="late.mp4">)",
                 QString("m.mp4"), QString("late.mp4")},
        NameCase{
            "namesInAnyCaseAndLongerNamesRefused",
            R"(<VIDEOS src="no.mp4"><Meta NAME="OG:Video" content="m.mp4"><metadata content="no"><video/src=v.mp4>)",
            QString("m.mp4"), QString("v.mp4")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PageTagsShared, OnePageTextIsReadOnceWhileTheReadingsLive)
{
    const QString page = QStringLiteral(R"(<meta property="og:video" content="https://a.example/v.mp4">)");
    // The same text fetched again arrives as a string of its own.
    const QString fetchedAgain(page.constData(), page.size());
    const QString other = QStringLiteral(R"(<video src="https://a.example/w.mp4">)");
    std::shared_ptr<const PageTags> first;
    {
        const PageTags::SharedReadings readings;
        first = PageTags::ofResolverPage(page);
        EXPECT_EQ(PageTags::ofResolverPage(fetchedAgain), first);
        const auto otherTags = PageTags::ofResolverPage(other);
        EXPECT_NE(otherTags, first);
        EXPECT_EQ(otherTags->attribute(u"video", u"src"), QStringLiteral("https://a.example/w.mp4"));
    }
    EXPECT_EQ(first->metaContent(u"og:video"), QStringLiteral("https://a.example/v.mp4"));
    // Without readings to share, each read is a reading of its own.
    EXPECT_NE(PageTags::ofResolverPage(page), PageTags::ofResolverPage(page));
}

} // namespace
