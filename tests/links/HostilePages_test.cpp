// Every page resolver over every hostile page shape, at a size a test affords: each ends
// with an answer of its own, never with the regular-expression time limit, and the genuine
// page that follows the hostile part is still read. How long they take is the resolvers
// benchmark's to measure, on the same pages at 5 MB.
#include "links/InstagramReelResolver.h"
#include "links/OpenGraphVideoResolver.h"
#include "links/ShortFormHostResolver.h"
#include "links/ThreadsResolver.h"
#include "net/LinkVideoError.h"
#include "tests/support/FakePageFetcher.h"
#include "tests/support/HostilePages.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/QtPrinters.h"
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

struct Service {
    const char *name;
    const HostVideoResolving &resolver;
    const char *link;
    QStringList pageAddresses; // where the link's pages are served
    const char *genuinePage;
    const char *media; // what the genuine page resolves to
    // The short-form resolver takes the first data block of its kind and the open-graph
    // resolver the first tag of each name, so their genuine page leads; the others read on
    // past the hostile part to find it.
    bool genuineFirst = false;
};

const ShortFormHostResolver kShortForm;
const InstagramReelResolver kInstagram;
const ThreadsResolver kThreads;
const OpenGraphVideoResolver kOpenGraph;

const Service kServices[] = {
    {"short-form",
     kShortForm,
     "https://www.tiktok.com/@harbour.walks/video/7301234567890123456",
     {QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7301234567890123456")},
     "tiktok-video.html",
     "https://v16-webapp-prime.tiktok.example/video/tos/clip.mp4?a=1988&br=1840",
     true},
    {"Instagram",
     kInstagram,
     "https://www.instagram.com/reel/DAbc12xyz/",
     {QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/embed/captioned/"),
      QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/")},
     "instagram-reel-page-sjs.html",
     "https://scontent-fra5-1.cdninstagram.com/o1/v/t16/f2/m86/"
     "AQMfog.mp4?efg=eyJ2ZW5j&_nc_ht=scontent&_nc_oc=Q6c%3D&oh=00_AfA"},
    {"Threads",
     kThreads,
     "https://www.threads.net/@walks/post/C9xYz",
     {QStringLiteral("https://www.threads.net/@walks/post/C9xYz")},
     "threads-post.html",
     "https://scontent.cdninstagram.com/o1/v/t2/f2/m69/clip.mp4?efg=eyJ9&_nc_ht=scontent&oh=00_AY"},
    {"open-graph",
     kOpenGraph,
     "https://www.example.org/watch/1",
     {QStringLiteral("https://www.example.org/watch/1")},
     "og-video.html",
     "https://media.example.org/clips/sunrise.mp4?token=abc&expires=99",
     true},
};

void PrintTo(const Service *service, std::ostream *out)
{
    *out << service->name;
}

class HostilePage : public testing::TestWithParam<std::tuple<HostilePages::Shape, const Service *>> {
protected:
    const Service &service() const { return *std::get<1>(GetParam()); }

    // Resolves the link with `html` as each of its pages.
    ResolvedLinkVideo resolve(const QString &html) const
    {
        FakePageFetcher fetcher;
        for (const QString &address : service().pageAddresses)
            fetcher.serve(address, html);
        return service().resolver.resolve(testUrl(service().link), fetcher, {});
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

std::string caseName(const testing::TestParamInfo<HostilePage::ParamType> &info)
{
    return identifier(std::string(HostilePages::name(std::get<0>(info.param))) + "_" + std::get<1>(info.param)->name);
}

INSTANTIATE_TEST_SUITE_P(ShapesAndResolvers, HostilePage,
                         testing::Combine(testing::ValuesIn(HostilePages::kShapes),
                                          testing::Values(&kServices[0], &kServices[1], &kServices[2], &kServices[3])),
                         caseName);

class InstagramDetailsOnHostilePage : public testing::TestWithParam<HostilePages::Shape> {};

TEST_P(InstagramDetailsOnHostilePage, StillComeFromTheGenuinePage)
{
    const QString page = HostilePages::page(GetParam(), kPageSize) + fixturePage("instagram-reel-page-sjs.html");
    FakePageFetcher fetcher;
    fetcher.serve(QStringLiteral("https://www.instagram.com/reel/DAbc12xyz/embed/captioned/"), page);
    const std::uint64_t limitHits = Regex::timeLimitHits();
    const auto details = kInstagram.details(testUrl("https://www.instagram.com/reel/DAbc12xyz/"), fetcher, {});
    ASSERT_TRUE(details);
    EXPECT_EQ(details->creator, QStringLiteral("harbour.walks"));
    EXPECT_EQ(Regex::timeLimitHits(), limitHits);
}

INSTANTIATE_TEST_SUITE_P(Shapes, InstagramDetailsOnHostilePage, testing::ValuesIn(HostilePages::kShapes),
                         [](const testing::TestParamInfo<HostilePages::Shape> &info) {
                             return identifier(HostilePages::name(info.param));
                         });

} // namespace
