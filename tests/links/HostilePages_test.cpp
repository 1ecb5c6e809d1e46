// Every page resolver over every hostile page shape, at a size a test affords: each ends
// with an answer of its own, never with the regular-expression time limit, and the genuine
// page that follows the hostile part is still read. How long they take is the resolvers
// benchmark's to measure, on the same pages at 5 MB.
#include "links/InstagramReelResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ResolverSamples.h"
#include "tests/support/TestUrls.h"
#include "web/Regex.h"

#include <cctype>
#include <gtest/gtest.h>
#include <tuple>

namespace stashwick::HostilePages {
void PrintTo(Shape shape, std::ostream *out)
{
    *out << name(shape);
}
} // namespace stashwick::HostilePages

using namespace stashwick;

namespace {

constexpr qsizetype kPageSize = 200'000;

class HostilePage : public testing::TestWithParam<std::tuple<HostilePages::Shape, const ResolverSample *>> {
protected:
    const ResolverSample &service() const { return *std::get<1>(GetParam()); }

    // Resolves the link with `html` as each of its pages.
    ResolvedLinkVideo resolve(const QString &html) const
    {
        FakePageFetcher fetcher;
        for (const QString &address : service().pageAddresses)
            fetcher.serve(address, html);
        return registeredResolver(service())->resolve(testUrl(service().link), fetcher, {});
    }
};

TEST_P(HostilePage, NamesNoVideoAndLeavesTheGenuinePageReadable)
{
    const QString hostile = HostilePages::page(std::get<0>(GetParam()), kPageSize);
    const QString genuine = fixturePage(service().genuinePage);
    const std::uint64_t limitHits = Regex::timeLimitHits();

    EXPECT_TRUE(errorOf([&] { resolve(hostile); })) << "the hostile page alone named a video";
    const ResolvedLinkVideo video = resolve(service().genuineFirst ? genuine + hostile : hostile + genuine);
    EXPECT_EQ(video.mediaURL, testUrl(service().media));
    EXPECT_EQ(Regex::timeLimitHits(), limitHits);
}

// `name` with every character a test name may not hold written as "_".
std::string identifier(std::string name)
{
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::vector<const ResolverSample *> samplePointers()
{
    std::vector<const ResolverSample *> pointers;
    for (const ResolverSample &sample : resolverSamples())
        pointers.push_back(&sample);
    return pointers;
}

std::string caseName(const testing::TestParamInfo<HostilePage::ParamType> &info)
{
    return identifier(std::string(HostilePages::name(std::get<0>(info.param))) + "_" + std::get<1>(info.param)->name);
}

INSTANTIATE_TEST_SUITE_P(ShapesAndResolvers, HostilePage,
                         testing::Combine(testing::ValuesIn(HostilePages::kShapes),
                                          testing::ValuesIn(samplePointers())),
                         caseName);

class InstagramDetailsOnHostilePage : public testing::TestWithParam<HostilePages::Shape> {};

TEST_P(InstagramDetailsOnHostilePage, StillComeFromTheGenuinePage)
{
    const QString page = HostilePages::page(GetParam(), kPageSize) + fixturePage("instagram-reel-page-sjs.html");
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/embed/captioned/"), page);
    const std::uint64_t limitHits = Regex::timeLimitHits();
    const auto details =
        InstagramReelResolver().details(testUrl("https://www.instagram.com/reel/DAbc12xyz/"), fetcher, {});
    ASSERT_TRUE(details);
    EXPECT_EQ(details->creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(Regex::timeLimitHits(), limitHits);
}

INSTANTIATE_TEST_SUITE_P(Shapes, InstagramDetailsOnHostilePage, testing::ValuesIn(HostilePages::kShapes),
                         [](const testing::TestParamInfo<HostilePages::Shape> &info) {
                             return identifier(HostilePages::name(info.param));
                         });

} // namespace
