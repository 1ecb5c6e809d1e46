/*
 * Checks how a preview picture is obtained for a resolved link: a poster is downloaded and shrunk
 * to a JPEG thumbnail, or a frame is decoded from the start of the video. The fixture starts a
 * loopback HTTPS server whose routes serve good, forged, oversized and damaged bodies, then routes
 * requests for the example host to it. Small builders wrap a video, photo set or sound in a
 * prepared save, so that the poster choice and the fallback can be tested on data alone. Picture
 * sizes tell the sources apart: 600 by 300 comes from the poster, 64 by 32 from the video. Most
 * tests end by checking that the private temporary folder holds no file.
 */
#include "pipeline/LinkPreviews.h"

#include "core/SourceLink.h"
#include "net/LinkVideoError.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <optional>

using namespace stashwick;
using namespace stashwick::test;

namespace {

std::string bytesOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

std::string jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes.toStdString();
}

// The JPEG's frame header rewritten to claim a 9000 by 9000 picture.
std::string oversized()
{
    std::string bytes = jpeg(16, 16);
    // FF C0 opens the baseline frame header. Two length bytes and one precision byte follow, so
    // height sits at offsets 5 and 6 and width at 7 and 8, high byte first. 9000 is 0x2328, which
    // writes 0x23 and then 0x28 into each pair. The file stays tiny, so only its claimed
    // dimensions can get it refused, not its byte count.
    const std::size_t frame = bytes.find("\xFF\xC0");
    bytes[frame + 5] = bytes[frame + 7] = char(9000 >> 8);
    bytes[frame + 6] = bytes[frame + 8] = char(9000 & 0xFF);
    return bytes;
}

class LinkPreviews : public testing::Test {
protected:
    // Routes are registered before the server starts, and the routing is set up last because it
    // takes its route from the running server. Paths without a handler here, such as /missing.jpg
    // and /gone.mp4, get httplib's 404, which the failure cases rely on.
    void SetUp() override
    {
        httplib::Server &routes = server.routes();
        routes.Get("/poster.jpg", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(jpeg(1200, 600), "image/jpeg");
        });
        routes.Get("/huge.jpg", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(oversized(), "image/jpeg");
        });
        routes.Get("/heavy.jpg", [](const httplib::Request &, httplib::Response &response) {
            // One byte over the cap, the smallest body that must be refused for its size. It is no
            // picture either, so the tooLarge error expected for it also shows that the size is
            // judged before any decoding.
            response.set_content(std::string(SavePipeline::kLargestCover + 1, 'x'), "image/jpeg");
        });
        routes.Get("/note.jpg", [](const httplib::Request &, httplib::Response &response) {
            // The content type claims a JPEG but the body is text, so the refusal has to come from
            // decoding the bytes and not from the header.
            response.set_content("no picture here", "image/jpeg");
        });
        routes.Get("/video.mp4", [this](const httplib::Request &, httplib::Response &response) {
            response.set_content(bytesOf(m_faststart), "video/mp4");
        });
        routes.Get("/padded.mp4", [this](const httplib::Request &, httplib::Response &response) {
            // A server that ignores the range and sends far more than the head.
            response.set_content(bytesOf(m_faststart) + std::string(3 * SavePipeline::kPreviewHeadBytes, '\0'),
                                 "video/mp4");
        });
        // The head of this video arrives without trouble but yields no frame, which separates
        // "nothing to show" from a failed request.
        routes.Get("/index-last.mp4", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(bytesOf(MediaFixtures::truncatedVideo()), "video/mp4");
        });
        server.start();
        routing.emplace(QList<HttpTestRouting::Route>{server.route()});
    }

    // The argument must be a path with its leading slash. The parse result is dereferenced
    // unchecked, so it has to form a valid address on the host that the routing covers.
    static WebUrl url(const char *path) { return *WebUrl::parse(QStringLiteral("https://cdn.example.com") + path); }

    static bool noTemporaryFiles()
    {
        // Counts plain files only: a subfolder does not make this false, and neither does a hidden
        // file, since QDir leaves those out unless asked.
        return QDir(SavePipeline::privateTemporaryFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
    }

    // Copies the streams without re-encoding and lets +faststart move the index ahead of the media
    // data. A decoder can then find the first frame from the opening bytes alone, which a preview
    // made from the head of the file depends on.
    const QString m_faststart = MediaFixtures::make(
        "index-first.mp4", {"-i", MediaFixtures::videoWithSound(), "-c", "copy", "-movflags", "+faststart"});
    LoopbackHttpsServer server;
    // Optional because it can only be built once the server runs. Declared after the server, it is
    // destroyed first, so the routing ends before the server it points to goes away.
    std::optional<ScopedHttpRouting> routing;
};

// The 1200 by 600 poster is halved to 600 by 300: the longer side becomes 600 and the proportions
// stay.
TEST_F(LinkPreviews, CoverIsA600PixelThumbnail)
{
    const auto cover = SavePipeline::downloadCover(url("/poster.jpg"), CancellationToken());
    ASSERT_TRUE(cover);
    EXPECT_EQ(QImage::fromData(*cover, "JPEG").size(), QSize(600, 300));
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(LinkPreviews, CoverFailuresAreThrownAndLeaveNoFile)
{
    // The expected value is the whole error, so the cap inside tooLarge and the status inside
    // httpStatus must match too. A forged header and a body that is no picture share one error.
    const struct {
        const char *path;
        LinkVideoError expected;
    } cases[] = {
        {"/huge.jpg", LinkVideoError::parseFailed("invalid or oversized photo")},
        {"/note.jpg", LinkVideoError::parseFailed("invalid or oversized photo")},
        {"/heavy.jpg", LinkVideoError::tooLarge(SavePipeline::kLargestCover)},
        {"/missing.jpg", LinkVideoError::httpStatus(404)},
    };
    for (const auto &c : cases) {
        try {
            SavePipeline::downloadCover(url(c.path), CancellationToken());
            ADD_FAILURE() << c.path << " gave a cover";
        } catch (const LinkVideoError &error) {
            EXPECT_EQ(error, c.expected) << c.path << ": " << error.what();
        }
        // Checked after each case rather than once at the end, so a leftover file is blamed on the
        // path that caused it.
        EXPECT_TRUE(noTemporaryFiles()) << c.path;
    }
}

// The token is cancelled before the call, and the result must be CancelledError rather than a
// LinkVideoError, so a caller can tell a user's cancel from a failed download.
TEST_F(LinkPreviews, CancelledCoverIsCancellation)
{
    CancellationToken token;
    token.cancel();
    EXPECT_THROW(SavePipeline::downloadCover(url("/poster.jpg"), token), CancelledError);
    EXPECT_TRUE(noTemporaryFiles());
}

TEST_F(LinkPreviews, VideoFrameComesFromTheFirstMebibyteWithTheVideosHeaders)
{
    const HeaderMap headers{{"Referer", "https://www.example.com/post/1"}};
    const auto frame = SavePipeline::videoPreviewFrame(url("/video.mp4"), headers, CancellationToken());
    ASSERT_TRUE(frame);
    EXPECT_EQ(QImage::fromData(*frame, "JPEG").size(), QSize(64, 32));
    EXPECT_TRUE(noTemporaryFiles());
    const auto seen = server.seenRequests();
    // Guards the calls to last() below, which need a non-empty list.
    ASSERT_FALSE(seen.isEmpty());
    // Range ends are inclusive: 0 to 1048575 is 1,048,576 bytes, one mebibyte.
    EXPECT_EQ(seen.last().headers.value("range"), "bytes=0-1048575");
    EXPECT_EQ(seen.last().headers.value("referer"), "https://www.example.com/post/1");
}

TEST_F(LinkPreviews, VideoFrameFromAServerThatIgnoresTheRange)
{
    const auto frame = SavePipeline::videoPreviewFrame(url("/padded.mp4"), {}, CancellationToken());
    ASSERT_TRUE(frame);
    EXPECT_EQ(QImage::fromData(*frame, "JPEG").size(), QSize(64, 32));
    EXPECT_TRUE(noTemporaryFiles());
}

// Two outcomes are kept apart: a head that arrives but holds no decodable frame gives nullopt,
// while an HTTP failure throws. previewImage has to cope with both.
TEST_F(LinkPreviews, VideoWithoutAFrameInItsHeadGivesNone)
{
    EXPECT_EQ(SavePipeline::videoPreviewFrame(url("/index-last.mp4"), {}, CancellationToken()), std::nullopt);
    EXPECT_THROW(SavePipeline::videoPreviewFrame(url("/gone.mp4"), {}, CancellationToken()), LinkVideoError);
    EXPECT_TRUE(noTemporaryFiles());
}

// The source link is the same for each case, so results differ only through the media passed in.
SavePipeline::Prepared prepared(SavePipeline::Media media)
{
    return SavePipeline::Prepared{SourceLink::fromUrl(*WebUrl::parse("https://www.example.com/post/1")),
                                  std::move(media), false, std::nullopt};
}

// The media address is fixed to /video.mp4, which the fixture serves, so a missing or failing
// poster still leaves a 64 by 32 frame to fall back on.
ResolvedLinkVideo video(std::optional<const char *> poster)
{
    return ResolvedLinkVideo{
        .mediaURL = *WebUrl::parse("https://cdn.example.com/video.mp4"),
        .suggestedFilename = "video.mp4",
        .contentType = "public.mpeg-4",
        .posterURL = poster ? WebUrl::parse(QStringLiteral("https://cdn.example.com") + *poster) : std::nullopt,
    };
}

// videoIndices holds zero-based positions in paths: {1} with "/a.jpg", "/b.mp4" marks the second
// entry as a video.
ResolvedLinkPhotos photos(QList<const char *> paths, QSet<std::int64_t> videoIndices)
{
    QList<WebUrl> urls;
    for (const char *path : paths)
        urls.append(*WebUrl::parse(QStringLiteral("https://cdn.example.com") + path));
    return ResolvedLinkPhotos(urls, {}, {}, {}, {}, {}, {}, {}, videoIndices);
}

// The fixture has no route for /sound.m4a, so a preview of a sound can only come from its poster.
ResolvedLinkAudio sound(std::optional<const char *> poster)
{
    return ResolvedLinkAudio{*WebUrl::parse("https://cdn.example.com/sound.m4a"),
                             {},
                             "1",
                             *WebUrl::parse("https://www.example.com/music/1"),
                             {},
                             {},
                             poster ? WebUrl::parse(QStringLiteral("https://cdn.example.com") + *poster) : std::nullopt,
                             {}};
}

// For a photo set only the first entry counts. If it is a video there is no poster address, even
// when a photo follows, as with "/a.mp4", "/b.jpg" and {0}. An empty set gives none as well.
TEST_F(LinkPreviews, PosterAddressByMedia)
{
    const auto at = [](const char *path) { return WebUrl::parse(QStringLiteral("https://cdn.example.com") + path); };
    EXPECT_EQ(SavePipeline::posterURL(prepared(video("/poster.jpg"))), at("/poster.jpg"));
    EXPECT_EQ(SavePipeline::posterURL(prepared(video(std::nullopt))), std::nullopt);
    EXPECT_EQ(SavePipeline::posterURL(prepared(sound("/poster.jpg"))), at("/poster.jpg"));
    EXPECT_EQ(SavePipeline::posterURL(prepared(photos({"/a.jpg", "/b.mp4"}, {1}))), at("/a.jpg"));
    EXPECT_EQ(SavePipeline::posterURL(prepared(photos({"/a.mp4", "/b.jpg"}, {0}))), std::nullopt);
    EXPECT_EQ(SavePipeline::posterURL(prepared(photos({}, {}))), std::nullopt);
}

// Follows previewImage through its choices. A video whose poster is absent, missing or refused
// falls back to its own frame, and a set that opens with a video uses that video's frame. A set
// whose opening photo fails gives none: the video at index 1 is not tried in its place.
TEST_F(LinkPreviews, PreviewPrefersThePosterAndFallsBackToAFrame)
{
    const struct {
        const char *name;
        SavePipeline::Media media;
        std::optional<QSize> size; // of the preview, none when there is none
    } cases[] = {
        {"video with poster", video("/poster.jpg"), QSize(600, 300)},
        {"video whose poster fails", video("/missing.jpg"), QSize(64, 32)},
        {"video whose poster is too big", video("/huge.jpg"), QSize(64, 32)},
        {"video without poster", video(std::nullopt), QSize(64, 32)},
        {"photo set opening with a video", photos({"/video.mp4", "/poster.jpg"}, {0}), QSize(64, 32)},
        {"photo set opening with a photo", photos({"/poster.jpg"}, {}), QSize(600, 300)},
        {"photo set whose photo fails", photos({"/missing.jpg", "/video.mp4"}, {1}), std::nullopt},
        {"sound with poster", sound("/poster.jpg"), QSize(600, 300)},
        {"sound without poster", sound(std::nullopt), std::nullopt},
    };
    for (const auto &c : cases) {
        const auto preview = SavePipeline::previewImage(prepared(c.media), CancellationToken());
        // An ASSERT, because the size below is dereferenced whenever a preview exists; a preview
        // that was not expected must stop the test here.
        ASSERT_EQ(preview.has_value(), c.size.has_value()) << c.name;
        if (preview) {
            EXPECT_EQ(QImage::fromData(*preview, "JPEG").size(), *c.size) << c.name;
        }
    }
    EXPECT_TRUE(noTemporaryFiles());
}

// The same cancelled token makes downloadCover throw, but previewImage returns none, so its
// callers need no handler for a cancelled preview.
TEST_F(LinkPreviews, CancelledPreviewIsNone)
{
    CancellationToken token;
    token.cancel();
    EXPECT_EQ(SavePipeline::previewImage(prepared(video("/poster.jpg")), token), std::nullopt);
}

TEST(PrivateTemporaryFolder, IsOnlyForThisUser)
{
    const QFileInfo folder(SavePipeline::privateTemporaryFolder());
    EXPECT_TRUE(folder.isDir());
    // Masks out the owner's bits and requires the rest to be empty. Mode 0700 passes; 0750 would
    // leave ReadGroup and ExeGroup and fail.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

} // namespace
