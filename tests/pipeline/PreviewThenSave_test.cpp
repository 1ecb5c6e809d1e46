// A save that showed a frame preview: the preview's head of the video is not fetched again,
// and whatever the server does between the two, the saved file is the file it serves.
#include "net/LinkVideoError.h"
#include "net/WebVideoDownloader.h"
#include "pipeline/LinkPreviews.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <mutex>

using namespace stashwick;
using namespace stashwick::test;

namespace {

constexpr std::int64_t kHead = SavePipeline::kPreviewHeadBytes;

std::string bytesOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toStdString();
}

// A video with a frame in its first mebibyte, padded with a pattern to a few mebibytes.
std::string paddedVideo(std::size_t length, char seed)
{
    std::string bytes = bytesOf(MediaFixtures::make(
        "index-first.mp4", {"-i", MediaFixtures::videoWithSound(), "-c", "copy", "-movflags", "+faststart"}));
    while (bytes.size() < length)
        bytes.push_back(char(bytes.size() % 251 + seed));
    return bytes;
}

// Serves one file, answering a Range with a 206 (or ignoring it), never looking at If-Range,
// and counts how often each byte of the file's head was sent.
class CountingFileServer {
public:
    CountingFileServer()
    {
        server.routes().Get("/clip.mp4", [this](const httplib::Request &request, httplib::Response &response) {
            const std::lock_guard lock(m_mutex);
            std::size_t first = 0;
            std::size_t last = m_file.size() - 1;
            if (m_honoursRange && request.ranges.size() == 1) {
                first = std::size_t(request.ranges[0].first);
                if (request.ranges[0].second >= 0)
                    last = std::min(last, std::size_t(request.ranges[0].second));
                // The server library cuts the range out and names it in Content-Range.
                response.status = 206;
            } else {
                response.status = 200;
            }
            for (std::size_t i = first; i <= last && i < std::size_t(kHead); ++i)
                ++m_headServed[i];
            if (!m_etag.empty())
                response.set_header("ETag", m_etag);
            response.set_content_provider(
                m_file.size(), "video/mp4",
                [file = m_file](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                    sink.write(file.data() + offset, length);
                    return true;
                });
        });
        server.start();
        routing.emplace(QList<HttpTestRouting::Route>{server.route()});
    }

    void serve(std::string file, std::string etag, bool honoursRange)
    {
        const std::lock_guard lock(m_mutex);
        m_file = std::move(file);
        m_etag = std::move(etag);
        m_honoursRange = honoursRange;
    }

    // The most times any byte of the head was sent.
    int headSends() const
    {
        const std::lock_guard lock(m_mutex);
        return *std::max_element(m_headServed.begin(), m_headServed.end());
    }

private:
    LoopbackHttpsServer server;
    std::optional<ScopedHttpRouting> routing;
    mutable std::mutex m_mutex;
    std::string m_file;
    std::string m_etag;
    bool m_honoursRange = true;
    std::vector<int> m_headServed = std::vector<int>(std::size_t(kHead), 0);
};

TEST(PreviewThenSave, HeadIsFetchedOnceAndTheSavedFileIsWhatTheServerServes)
{
    const std::string first = paddedVideo(3 * kHead + 12345, 'a');
    const std::string sameLength = paddedVideo(first.size(), 'b');
    const std::string longer = paddedVideo(first.size() + 4096, 'c');
    const struct {
        const char *name;
        bool honoursRange;
        std::string etag;
        std::string atSave; // the file the server has when the save asks; empty when unchanged
        std::string etagAtSave;
        int headSends;
    } cases[] = {
        {"unchanged, tagged", true, "\"v1\"", {}, "\"v1\"", 1},
        {"unchanged, untagged", true, {}, {}, {}, 1},
        {"server ignores ranges", false, "\"v1\"", {}, "\"v1\"", 2},
        {"changed, new tag", true, "\"v1\"", sameLength, "\"v2\"", 2},
        {"changed length, untagged", true, {}, longer, {}, 2},
    };
    const ResolvedLinkVideo video{.mediaURL = *WebUrl::parse("https://cdn.example.com/clip.mp4"),
                                  .httpHeaders = {{"Referer", "https://www.example.com/post/1"}},
                                  .suggestedFilename = "clip.mp4",
                                  .contentType = "public.mpeg-4"};
    for (const auto &c : cases) {
        CountingFileServer server;
        server.serve(first, c.etag, c.honoursRange);
        ASSERT_TRUE(SavePipeline::videoPreviewFrame(video.mediaURL, video.httpHeaders, CancellationToken())) << c.name;
        const std::string saved = c.atSave.empty() ? first : c.atSave;
        server.serve(saved, c.etagAtSave, c.honoursRange);

        const TempDir folder;
        const QString target = folder.path() + QStringLiteral("/clip.mp4");
        WebVideoDownloader().download(video, target, 64 * kHead, {}, CancellationToken());
        EXPECT_TRUE(bytesOf(target) == saved) << c.name;
        EXPECT_EQ(server.headSends(), c.headSends) << c.name;
    }
}

TEST(PreviewThenSave, KeptHeadCountsAgainstTheCap)
{
    const std::string file = paddedVideo(2 * kHead, 'a');
    CountingFileServer server;
    server.serve(file, "\"v1\"", true);
    const ResolvedLinkVideo video{.mediaURL = *WebUrl::parse("https://cdn.example.com/clip.mp4"),
                                  .httpHeaders = {},
                                  .suggestedFilename = "clip.mp4",
                                  .contentType = "public.mpeg-4"};
    ASSERT_TRUE(SavePipeline::videoPreviewFrame(video.mediaURL, {}, CancellationToken()));

    const TempDir folder;
    const QString target = folder.path() + QStringLiteral("/clip.mp4");
    EXPECT_THROW(WebVideoDownloader().download(video, target, 2 * kHead - 1, {}, CancellationToken()), LinkVideoError);
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
