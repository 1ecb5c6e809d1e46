// One save of each kind of link, from the link to the library, through the live pipeline
// against loopback pages and the resolver service's stand-in; and one failing link for each
// way a save can fail that the user is told about.
#include "core/LibraryStore.h"
#include "tests/e2e/SaveFixture.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/site/SamplePosts.h"

#include <gmock/gmock.h>

#include <QDir>

namespace stashwick::test {
namespace {

using SavePipeline::Format;

// Taken from the sample itself, so that the link saved and the pages served for it cannot drift
// apart.
const QString kVideoLink = SamplePosts::shortFormVideo().link;
// Its path has to match the page route that serveOpenGraphPage sets up.
const QString kOpenGraphLink = QStringLiteral("https://www.example.org/watch/1");

// Adds the content that several tests share. Serving is kept apart from saving, so a test can save
// one link twice or replace a reply before the save starts.
class EndToEndSave : public SaveTest {
public:
    void serveShortFormVideo() { SamplePosts::shortFormVideo().serve(site); }
    // Serves the post and saves its link.
    SavedItem savedPost(const SamplePost &post)
    {
        post.serve(site);
        return saved(post.link);
    }
    // Serves a page and the clip it points at. The file is chosen by the caller, so a failure case
    // can put a silent video or plain text behind the same page.
    void serveOpenGraphPage(const QString &videoFile)
    {
        serve(QStringLiteral("/watch/1"), {200, fixturePage("og-video.html")});
        serveMedia(QStringLiteral("/clips/sunrise.mp4"), videoFile);
    }
};

TEST_F(EndToEndSave, ShortFormVideo)
{
    serveShortFormVideo();
    const SavedItem item = saved(kVideoLink);
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Video);
    // Worked out from the link alone, so the item must carry the identity of the link that was
    // typed.
    EXPECT_EQ(item.source.identity(), SourceLink::fromUrl(*WebUrl::parse(kVideoLink)).identity());
    // Byte equality with the fixture means that a step which rewrote or re-encoded the video would
    // fail here.
    EXPECT_EQ(fileBytes(LibraryStore(libraryRoot(), &TimePoint::now).fileURL(item)),
              fileBytes(MediaFixtures::videoWithSound()));
}

TEST_F(EndToEndSave, PhotoPostWithItsSoundtrack)
{
    const SavedItem item = savedPost(SamplePosts::photoPostWithSoundtrack());
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Photos);
    // For a photo post the item's file is a folder.
    const QString folder = LibraryStore(libraryRoot(), &TimePoint::now).fileURL(item);
    // The padded numbers keep the photos in order when sorted by name, and the soundtrack sorts
    // after them. ElementsAre also fails on an extra file.
    EXPECT_THAT(QDir(folder).entryList(QDir::Files, QDir::Name),
                ::testing::ElementsAre("001.jpg", "002.jpg", "003.jpg", "soundtrack.m4a"));
}

TEST_F(EndToEndSave, SoundPage)
{
    const SavedItem item = savedPost(SamplePosts::soundPage());
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Audio);
}

TEST_F(EndToEndSave, InstagramReel)
{
    const SavedItem item = savedPost(SamplePosts::instagramReel());
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Video);
}

TEST_F(EndToEndSave, StoryThroughTheResolverService)
{
    const QString link = QStringLiteral("https://www.instagram.com/stories/some.user/345/");
    // The identifier 345 ties the parts together: it is in the link, in the source, in the item
    // and in the stream address, and serveStream below must use the same one for the download to
    // find its bytes.
    service.answer(QStringLiteral("/v1/instagram/stories/resolve"), {200, R"({
        "source": {"platform": "instagram", "kind": "story", "username": "some.user", "id": "345",
                   "url": "https://www.instagram.com/stories/some.user/345/"},
        "items": [{"id": "345", "url": "https://resolver.example.com/v1/stream?id=345",
                   "filename": "instagram_345.mp4", "contentType": "video/mp4", "type": "video"}]})"});
    service.serveStream(QStringLiteral("345"), fileBytes(MediaFixtures::videoWithSound()));

    const SavedItem item = saved(link);
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Video);
    // The identity is built from the kind and the identifier, without the user name in the link.
    EXPECT_EQ(item.source.identity(), QStringLiteral("story:345"));
}

TEST_F(EndToEndSave, AudioPageThroughTheResolverService)
{
    // The identifier has leading zeros, so it must be handled as text. The sound and the cover
    // have full addresses on another host, and the two replies below are registered by path alone,
    // so their paths must match the ones given here.
    service.answer(QStringLiteral("/v1/instagram/audio/resolve"), {200, R"({
        "source": {"platform": "instagram", "kind": "audio", "id": "00123",
                   "url": "https://www.instagram.com/reels/audio/00123/"},
        "audio": {"url": "https://scontent.cdninstagram.com/a.m4a", "contentType": "audio/mp4", "filename": "a.m4a"},
        "title": "Song", "artist": "Band", "creator": "",
        "cover": "https://scontent.cdninstagram.com/c.jpg", "duration": 1})"});
    serveMedia(QStringLiteral("/a.m4a"), MediaFixtures::soundOnlyMpeg4(), QStringLiteral("audio/mp4"));
    // The cover is needed because expectInLibrary requires a poster file for audio items too.
    serve(QStringLiteral("/c.jpg"), {200, jpeg(50, 50), QStringLiteral("image/jpeg")});

    const SavedItem item = saved(QStringLiteral("https://www.instagram.com/reels/audio/00123/"));
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Audio);
}

TEST_F(EndToEndSave, ThreadsPost)
{
    const SavedItem item = savedPost(SamplePosts::threadsPost());
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Video);
}

// The page's host has no sample post of its own, so this covers the route by the page's Open Graph
// data.
TEST_F(EndToEndSave, GenericPageWithOpenGraphVideo)
{
    serveOpenGraphPage(MediaFixtures::videoWithSound());
    const SavedItem item = saved(kOpenGraphLink);
    expectInLibrary(item);
    EXPECT_EQ(item.kind, MediaKind::Video);
}

TEST_F(EndToEndSave, TheSameLinkTwiceIsAlreadySaved)
{
    serveShortFormVideo();
    const SavedItem first = saved(kVideoLink);
    // The second save goes through the same steps as the first but must end with the item already
    // stored.
    const SavedItem second = saved(kVideoLink);
    EXPECT_EQ(second.id, first.id);
    expectInLibrary(second);
    // Counts the requests over both saves, so the first accounts for the only one.
    EXPECT_EQ(requestsFor(QStringLiteral("/video/tos/clip.mp4")), 1) << "the video is not fetched again";
    const LibraryStore library(libraryRoot(), &TimePoint::now);
    EXPECT_EQ(library.snapshot().items.size(), 1);
    // Folders are listed as well as files, so a second item would be noticed even if it were
    // stored as a folder.
    EXPECT_EQ(QDir(library.mediaDirectory()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), 2)
        << "one media file and one poster";
    // The repeat does not add a history entry.
    EXPECT_EQ(storedHistory().size(), 1);
    EXPECT_EQ(QDir(saveFolder()).entryList(QDir::Files).size(), 1) << "one copy";
}

TEST_F(EndToEndSave, TextWithoutAUsableLinkIsRefusedAtEntry)
{
    // Calls save() directly, because failure() waits for a history entry and refused text leaves
    // none. The outcome holds the message shown at link entry.
    EXPECT_EQ(std::get<QString>(save(QStringLiteral("just some words"))),
              QStringLiteral("That doesn't look like a link."));
    // A well-formed link can be refused as well: an address of the local machine gets another
    // sentence than text with no link in it.
    EXPECT_EQ(std::get<QString>(save(QStringLiteral("https://127.0.0.1/video.mp4"))),
              QStringLiteral("Stashwick can't save this link. Copy the link from the video's Share menu."));
    EXPECT_TRUE(storedHistory().isEmpty());
    // The refusal has to come before any request is sent.
    EXPECT_TRUE(server.seenRequests().isEmpty());
}

// One failing link for each failure the user is told about in its own words.
struct FailureCase {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char *name;
    // Gets the fixture as an argument because the table is built before any fixture exists; the
    // test body calls it.
    std::function<void(EndToEndSave &)> setUp;
    QString link;
    Format format;
    // Compared word for word, both with what the model shows and with what the history file
    // records.
    QString sentence;
};
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

// The base is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class EndToEndFailure : public EndToEndSave, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EndToEndFailure, IsRecordedAndLeavesNothingBehind)
{
    // Must run before the save, since it sets up the replies and the free space that the save will
    // meet.
    GetParam().setUp(*this);
    // A save that succeeds throws inside failure(), so the checks on the disk run only after a
    // real failure.
    EXPECT_EQ(failure(GetParam().link, GetParam().format), GetParam().sentence);
    expectFailureRecorded(GetParam().link, GetParam().sentence);
}

const QString kCouldNotGet = QStringLiteral("Couldn't get this post right now.");
const QString kServiceUnavailable = QStringLiteral("The service is temporarily unavailable. Try again later.");
// The service's general route pointing at the page's own video.
const QByteArray kServiceAnswerWithTheSameVideo =
    R"({"status":"redirect","url":"https://media.example.org/clips/sunrise.mp4","filename":"sunrise.mp4"})";
// The rows that use this link serve its path themselves, so a change here has to be made there
// too.
const QString kBrokenLink = QStringLiteral("https://www.tiktok.com/@harbour.walks/video/7309999999999999999");

// Where a row also sets an answer for "/v1/resolve", the page alone does not settle the result:
// the service has to fail as well for the sentence to appear. The row without sound differs in its
// format: the silent video could be saved as a video, but there is nothing to take from it as
// audio.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndToEndFailure,
    ::testing::Values(
        FailureCase{"ServiceUnavailable",
                    [](EndToEndSave &t) {
                        t.serveOpenGraphPage(MediaFixtures::videoWithSound());
                        // Replaces the clip that the line above has just served, so the page can
                        // still be read and only the download fails.
                        t.serve(QStringLiteral("/clips/sunrise.mp4"), {503, "busy"});
                        t.service.answer(QStringLiteral("/v1/resolve"), {503, "{}"});
                    },
                    kOpenGraphLink, Format::Video, kServiceUnavailable},
        FailureCase{"HttpError",
                    [](EndToEndSave &t) {
                        // Here the page itself is refused, so no media address is found before the
                        // service is asked.
                        t.serve(QStringLiteral("/watch/1"), {404, "gone"});
                        t.service.answer(QStringLiteral("/v1/resolve"), {404, "{}"});
                    },
                    kOpenGraphLink, Format::Video, kCouldNotGet},
        FailureCase{"TooLarge",
                    [](EndToEndSave &t) {
                        t.serveOpenGraphPage(MediaFixtures::videoWithSound());
                        // The size is given as a number beside a body of four bytes, so the limit
                        // is tested without sending three billion bytes.
                        t.serve(QStringLiteral("/clips/sunrise.mp4"),
                                {200, "head", QStringLiteral("video/mp4"), std::int64_t(3'000'000'000)});
                    },
                    kOpenGraphLink, Format::Video, QStringLiteral("This is too large to save.")},
        FailureCase{"NothingToSave",
                    [](EndToEndSave &t) {
                        t.serve(QStringLiteral("/watch/1"), {200, fixturePage("og-none.html")});
                        // The service reports this failure in the body of a reply with status 200,
                        // so the status alone does not tell success from failure.
                        t.service.answer(QStringLiteral("/v1/resolve"),
                                         {200, R"({"status":"error","error":{"code":"error.api.link.unsupported"}})"});
                    },
                    kOpenGraphLink, Format::Video, QStringLiteral("There's nothing to save at this link.")},
        FailureCase{"Unavailable",
                    [](EndToEndSave &t) {
                        // The page arrives normally with status 200; its content is what says that
                        // the post is gone.
                        t.serve(QStringLiteral("/@harbour.walks/video/7309999999999999999"),
                                {200, fixturePage("tiktok-unavailable.html")});
                    },
                    kBrokenLink, Format::Video, QStringLiteral("This content is unavailable or has expired.")},
        FailureCase{"ConnectionDropped",
                    [](EndToEndSave &t) {
                        t.serveOpenGraphPage(MediaFixtures::videoWithSound());
                        // At most 2000 bytes are sent although 50,000 are announced, so the
                        // transfer ends early and must not pass for a complete file.
                        t.serve(QStringLiteral("/clips/sunrise.mp4"),
                                {200, fileBytes(MediaFixtures::videoWithSound()).left(2000),
                                 QStringLiteral("video/mp4"), std::int64_t(50'000)});
                    },
                    kOpenGraphLink, Format::Video, QStringLiteral("You're offline, or the connection dropped.")},
        FailureCase{"NoFreeSpace",
                    [](EndToEndSave &t) {
                        t.serveOpenGraphPage(MediaFixtures::videoWithSound());
                        // The constructor's lambda reads this during the save, so setting it here
                        // is early enough. A thousand bytes leave too little room for the clip.
                        t.freeBytes = 1000;
                    },
                    kOpenGraphLink, Format::Video, QStringLiteral("There isn't enough free space on this computer.")},
        FailureCase{"NotAVideo",
                    [](EndToEndSave &t) {
                        // The name and type say video but the content is text. The service then
                        // points at the same file, so the second way fails on the content too.
                        t.serveOpenGraphPage(MediaFixtures::textNamedMp4());
                        t.service.answer(QStringLiteral("/v1/resolve"), {200, kServiceAnswerWithTheSameVideo});
                    },
                    kOpenGraphLink, Format::Video, kCouldNotGet},
        FailureCase{"NoSound", [](EndToEndSave &t) { t.serveOpenGraphPage(MediaFixtures::silentVideo()); },
                    kOpenGraphLink, Format::Audio, QStringLiteral("There's no sound to save.")},
        FailureCase{"PageThatCannotBeRead",
                    [](EndToEndSave &t) {
                        // The reply is fine but the data inside the page cannot be read; with the
                        // service finding nothing either, the user gets the general sentence.
                        t.serve(QStringLiteral("/@harbour.walks/video/7309999999999999999"),
                                {200, fixturePage("tiktok-rehydration-broken.html")});
                        t.service.answer(QStringLiteral("/v1/resolve"),
                                         {200, R"({"status":"error","error":{"code":"error.api.fetch.empty"}})"});
                    },
                    kBrokenLink, Format::Video, kCouldNotGet}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace stashwick::test
