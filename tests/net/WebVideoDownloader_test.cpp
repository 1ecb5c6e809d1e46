/*
 * Runs video and audio downloads against the fixture's server, then tests the parts beneath them
 * on their own. A body passes through a sink, which sniffs its type from the first bytes, enforces
 * the cap and reports progress, into a destination file that disappears unless keep() succeeds.
 * The later tests cover the write-out that follows the file as it grows: its errors must reach
 * keep(), and pages already on the disk must leave the page cache. The last test maps write errors
 * to what the user is told.
 */
#include "net/WebVideoDownloader.h"

#include "net/LinkVideoError.h"
#include "net/MediaSniffer.h"
#include "tests/support/LinkErrors.h"
#include "tests/support/NetworkFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <gmock/gmock.h>
#include <linux/magic.h>
#include <numeric>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace stashwick::test {
namespace {

// The declared type and filename say MP4 whatever the body holds, so a test that gets another type
// back knows it came from the bytes.
ResolvedLinkVideo video(const WebUrl &mediaURL, HeaderMap headers = {})
{
    return ResolvedLinkVideo{
        .mediaURL = mediaURL,
        .httpHeaders = std::move(headers),
        .suggestedFilename = QStringLiteral("video.mp4"),
        .contentType = QString::fromLatin1(MediaSniffer::kMpeg4Movie),
    };
}

class WebVideoDownloaderTest : public NetworkTest {
protected:
    QString media(const QString &query) const { return QStringLiteral("https://cdn.example.net/body?") + query; }

    // The error of a video download, or nothing when it succeeded.
    std::optional<LinkVideoError> videoFailure(const QString &address, std::int64_t maxBytes = 1'000'000)
    {
        return errorOf([&] { downloader.download(video(url(address)), path, maxBytes, {}, cancel); });
    }

    WebVideoDownloader downloader;
    CancellationToken cancel;
    // Must stay declared before `path`, whose initializer calls it: members are initialised in the
    // order of their declaration.
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("media.mp4"));
};

struct SniffCase {
    const char *kind;
    bool audio;
    std::optional<QString> contentType; // nothing: the refusal below
    LinkVideoError refusal = LinkVideoError::notAVideo();
};
void PrintTo(const SniffCase &c, std::ostream *out)
{
    *out << c.kind << (c.audio ? " as audio" : " as video");
}

class DownloaderSniffTest : public WebVideoDownloaderTest, public ::testing::WithParamInterface<SniffCase> {};

TEST_P(DownloaderSniffTest, ReturnsTheSniffedTypeOrRemovesTheFile)
{
    const SniffCase &c = GetParam();
    const WebUrl address = url(media(QStringLiteral("n=4000&kind=") + QString::fromLatin1(c.kind)));
    // Stays empty when the download throws, so the one comparison with `contentType` catches both
    // a success that should have been a refusal and a refusal that should have been a success.
    std::optional<QString> result;
    try {
        result = c.audio ? downloader.downloadAudio(address, {}, path, 1'000'000, {}, cancel)
                         : downloader.download(video(address), path, 1'000'000, {}, cancel);
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, c.refusal);
    }
    EXPECT_EQ(result, c.contentType);
    EXPECT_EQ(QFileInfo::exists(path), c.contentType.has_value());
    if (c.contentType) {
        EXPECT_EQ(QFileInfo(path).size(), 4000);
    }
}

// The same bytes are judged by what was asked for: mp4 gives the movie type as video and the audio
// type as audio, while id3 is refused as video and accepted as audio. Recognised containers that
// are not supported, webm and ogg, get a different error from html, which is no media at all.
INSTANTIATE_TEST_SUITE_P(Kinds, DownloaderSniffTest,
                         ::testing::Values(SniffCase{"mp4", false, QString::fromLatin1(MediaSniffer::kMpeg4Movie)},
                                           SniffCase{"qt", false, QString::fromLatin1(MediaSniffer::kQuickTimeMovie)},
                                           SniffCase{"html", false, std::nullopt},
                                           SniffCase{"id3", false, std::nullopt},
                                           SniffCase{"mp4", true, QString::fromLatin1(MediaSniffer::kMpeg4Audio)},
                                           SniffCase{"id3", true, QString::fromLatin1(MediaSniffer::kMp3Audio)},
                                           SniffCase{"adts", true, QString::fromLatin1(MediaSniffer::kAacAudio)},
                                           SniffCase{"html", true, std::nullopt},
                                           SniffCase{"webm", false, std::nullopt, LinkVideoError::unsupportedFormat()},
                                           SniffCase{"webm", true, std::nullopt, LinkVideoError::unsupportedFormat()},
                                           SniffCase{"ogg", true, std::nullopt, LinkVideoError::unsupportedFormat()}));

// The page is fifty times the default cap of 1,000,000 bytes, so notAVideo instead of tooLarge
// shows that the type is judged before the cap is reached.
TEST_F(WebVideoDownloaderTest, AWebPageStopsAfterItsFirstBytes)
{
    // A page far larger than its head: only the first chunk is read before the refusal.
    EXPECT_EQ(videoFailure(media(QStringLiteral("n=50000000&kind=html&announce=0&chunks=4096"))),
              LinkVideoError::notAVideo());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(WebVideoDownloaderTest, CapIsExactAndAnnouncedExcessFailsBeforeTheBody)
{
    // A body of exactly the cap passes; the next download is one byte longer and fails.
    EXPECT_EQ(videoFailure(media(QStringLiteral("n=5000")), 5000), std::nullopt);
    EXPECT_EQ(QFileInfo(path).size(), 5000);
    EXPECT_EQ(videoFailure(media(QStringLiteral("n=5001&announce=0")), 5000), LinkVideoError::tooLarge(5000));
    // The successful download before this one left 5000 bytes at the same path, so the refused one
    // has to clear those away as well.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(videoFailure(QStringLiteral("https://cdn.example.net/announce?length=5001"), 5000),
              LinkVideoError::tooLarge(5000));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(WebVideoDownloaderTest, ElevenBytesAreNoVideo)
{
    // The sink needs twelve bytes to decide on a type. A body that ends one byte short gets no
    // decision, which counts as no video.
    EXPECT_EQ(videoFailure(media(QStringLiteral("n=11"))), LinkVideoError::notAVideo());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(WebVideoDownloaderTest, ProgressFollowsEveryChunkUpToTheTotal)
{
    std::vector<std::int64_t> totals;
    std::optional<std::int64_t> expected;
    downloader.download(
        video(url(media(QStringLiteral("n=300000&chunks=100000,100000,100000&gapMs=20")))), path, 1'000'000,
        [&](std::int64_t received, std::optional<std::int64_t> announced) {
            totals.push_back(received);
            // Each report overwrites the last, so the check below sees the length announced with
            // the final one.
            expected = announced;
        },
        cancel);
    ASSERT_FALSE(totals.empty());
    // The number of reports is left open, and equal neighbours pass too; only a total that falls
    // back fails here.
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_EQ(totals.back(), 300000);
    EXPECT_EQ(expected, 300000);
}

TEST_F(WebVideoDownloaderTest, OldContentIsReplacedByTheNewBody)
{
    // The old file is longer than the new body: writing over it without truncating would leave
    // 99,980 old bytes behind and fail the size check.
    temp.write(QStringLiteral("media.mp4"), QByteArray(100000, 'o'));
    downloader.download(video(url(media(QStringLiteral("n=20")))), path, 1000, {}, cancel);
    const QByteArray written = temp.read(QStringLiteral("media.mp4"));
    EXPECT_EQ(written.size(), 20);
    EXPECT_TRUE(written.startsWith(mp4Head()));
}

TEST_F(WebVideoDownloaderTest, RefusedAddressesTouchNeitherDiskNorNetwork)
{
    temp.write(QStringLiteral("media.mp4"), "old");
    // The first address is refused for its plain http scheme, the second for pointing into a
    // private network.
    for (const char *address : {"http://cdn.example.net/body?n=100", "https://192.168.0.10/body?n=100"})
        EXPECT_EQ(videoFailure(QString::fromLatin1(address)), LinkVideoError::notAVideo()) << address;
    // The old content survives because the refusal comes before the destination is opened; a
    // download refused later removes the file.
    EXPECT_EQ(temp.read(QStringLiteral("media.mp4")), "old");
    EXPECT_TRUE(server.seenRequests().isEmpty());
}

TEST_F(WebVideoDownloaderTest, RedirectsMustStayHttps)
{
    // The target is percent-encoded so that its own "?", "&" and "=" stay inside the value of
    // `to`.
    const auto redirect = [&](const QString &target) {
        return QStringLiteral("https://www.example.com/redirect?to=") +
               QString::fromLatin1(QUrl::toPercentEncoding(target));
    };
    // An http address given directly yields notAVideo, but one reached through a redirect yields
    // unsupportedLink.
    EXPECT_EQ(videoFailure(redirect(QStringLiteral("http://cdn.example.net/body?n=100"))),
              LinkVideoError::unsupportedLink());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(server.sawPath(QStringLiteral("/body")));
    EXPECT_EQ(videoFailure(redirect(media(QStringLiteral("n=100")))), std::nullopt);
    // A scheme compares without regard to letter case.
    EXPECT_EQ(videoFailure(
                  redirect(media(QStringLiteral("n=100")).replace(QStringLiteral("https:"), QStringLiteral("HTTPS:")))),
              std::nullopt);
}

TEST_F(WebVideoDownloaderTest, CookieAndAuthorizationStayWithTheirHost)
{
    const QString target = QStringLiteral("https://cdn.example.net/body?n=100");
    const HeaderMap headers{{QStringLiteral("Cookie"), QStringLiteral("session=secret")},
                            {QStringLiteral("Authorization"), QStringLiteral("Bearer secret")},
                            {QStringLiteral("Referer"), QStringLiteral("https://www.example.com/")}};
    downloader.download(video(url(QStringLiteral("https://www.example.com/redirect?to=") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(target))),
                              headers),
                        path, 1000, {}, cancel);
    const auto seen = server.seenRequests();
    // Stops the test here if the redirect was not followed, since the lines below index both
    // requests.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].headers.value(QStringLiteral("cookie")), QStringLiteral("session=secret"));
    EXPECT_FALSE(seen[1].headers.contains(QStringLiteral("cookie")));
    EXPECT_FALSE(seen[1].headers.contains(QStringLiteral("authorization")));
    // The Referer must survive the change of host, which shows that only the credentials are
    // dropped and not the whole header map.
    EXPECT_EQ(seen[1].headers.value(QStringLiteral("referer")), QStringLiteral("https://www.example.com/"));
}

TEST_F(WebVideoDownloaderTest, StatusOutsideSuccessFails)
{
    EXPECT_EQ(videoFailure(QStringLiteral("https://cdn.example.net/status?code=403")), LinkVideoError::httpStatus(403));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(WebVideoDownloaderTest, StalledTransferEndsAtTheStallLimit)
{
    const WebVideoDownloader impatient({std::chrono::seconds(30), std::chrono::seconds(1)});
    // Accepts any LinkVideoError, so the kind of error a stall produces is not pinned down here.
    EXPECT_THROW(
        impatient.download(video(url(QStringLiteral("https://cdn.example.net/stall?n=100"))), path, 100000, {}, cancel),
        LinkVideoError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(WebVideoDownloaderTest, CancellingMidBodyIsACancellationAndRemovesThePartialFile)
{
    // Cancelling from the progress report makes sure the first bytes reached the file
    // before the cancellation, however slowly the machine runs.
    bool partialFileSeen = false;
    EXPECT_THROW(downloader.download(
                     video(url(QStringLiteral("https://cdn.example.net/stall?n=5000"))), path, 1'000'000,
                     [&](std::int64_t received, std::optional<std::int64_t>) {
                         // The file is looked for before cancelling, while it must still exist.
                         // Once it has been seen, later reports do not cancel again.
                         if (received > 0 && !partialFileSeen) {
                             partialFileSeen = QFileInfo::exists(path);
                             cancel.cancel();
                         }
                     },
                     cancel),
                 CancelledError);
    EXPECT_TRUE(partialFileSeen);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(WebVideoDownloaderTest, SymbolicLinkDestinationIsRefused)
{
    const QString target = temp.write(QStringLiteral("elsewhere.txt"), "keep me");
    ASSERT_TRUE(QFile::link(target, path));
    EXPECT_EQ(videoFailure(media(QStringLiteral("n=100"))),
              LinkVideoError::parseFailed(QStringLiteral("cannot create download sink")));
    // Following the link would have overwritten a file outside the requested path; the target must
    // not even be emptied.
    EXPECT_EQ(temp.read(QStringLiteral("elsewhere.txt")), "keep me");
}

// The sink on its own, fed chunks exactly as given.
TEST(StreamingDownloadSinkTest, SniffsOnceTwelveBytesHaveArrivedAcrossChunks)
{
    TempDir temp;
    std::vector<std::int64_t> totals;
    const QString path = temp.filePath(QStringLiteral("chunks.mp4"));
    {
        DestinationFile file(path);
        StreamingDownloadSink sink(file, 1000, false,
                                   [&](std::int64_t total, std::optional<std::int64_t>) { totals.push_back(total); });
        HttpResponse response;
        response.statusCode = 200;
        sink.accept(response);
        // The length is passed explicitly because the head starts with zero bytes, where a plain C
        // string would end. The literal is split after \x18 because the "f" of "ftyp" is a hex
        // digit and would be read as part of the escape.
        const QByteArray body = QByteArray("\0\0\0\x18"
                                           "ftypisom",
                                           12) +
                                QByteArray(98, 'x');
        sink.consume(body.constData(), 5);
        sink.consume(body.constData() + 5, 5);
        EXPECT_THROW(sink.contentType(), LinkVideoError); // ten bytes: no decision yet
        // The first twelve bytes are spread over all three chunks (5, 5 and 2 of these 100), so
        // the sink has to carry the head from one call to the next.
        sink.consume(body.constData() + 10, 100);
        EXPECT_EQ(sink.contentType(), QString::fromLatin1(MediaSniffer::kMpeg4Movie));
        // Without this the file would be removed at the end of the block, and the size check below
        // would find nothing.
        file.keep();
    }
    // Reports carry the running total, not the size of the chunk: 5, 5 + 5, 10 + 100.
    EXPECT_EQ(totals, (std::vector<std::int64_t>{5, 10, 110}));
    EXPECT_EQ(QFileInfo(path).size(), 110);
}

TEST(StreamingDownloadSinkTest, ChunkThatCrossesTheCapIsNotWritten)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("cap.mp4"));
    DestinationFile file(path);
    // An empty progress function is allowed.
    StreamingDownloadSink sink(file, 20, false, {});
    const QByteArray body = QByteArray("\0\0\0\x18"
                                       "ftypisom",
                                       12) +
                            QByteArray(20, 'x');
    sink.consume(body.constData(), 15);
    // 15 + 6 = 21 exceeds the cap of 20. The chunk is refused whole: the five bytes that would
    // still fit are not written either.
    EXPECT_THROW(sink.consume(body.constData() + 15, 6), LinkVideoError);
    // Has to be checked while `file` is alive, as an unkept file goes with it.
    EXPECT_EQ(QFileInfo(path).size(), 15);
}

// Chunks of odd sizes across several write-out requests; a file not kept still goes.
TEST(DestinationFileTest, KeepsEveryByteAcrossWriteOutRequests)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("large.mp4"));
    QByteArray expected;
    {
        DestinationFile file(path);
        // 17 MiB is 17,825,792 bytes, so the loop writes 18 chunks, 18,000,054 bytes in all. The
        // odd chunk size keeps chunk ends off page boundaries, and a new letter for each chunk
        // makes a lost or misplaced one visible.
        for (int chunk = 0; expected.size() < (qsizetype(17) << 20); ++chunk) {
            const QByteArray bytes(1'000'003, char('a' + chunk % 26));
            file.write(bytes.constData(), std::size_t(bytes.size()));
            expected += bytes;
        }
        file.keep();
    }
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // EXPECT_EQ would try to print both arrays on a mismatch, 18 MB each.
    EXPECT_TRUE(written.readAll() == expected);

    {
        DestinationFile dropped(temp.filePath(QStringLiteral("dropped.mp4")));
        dropped.write(expected.constData(), std::size_t(expected.size()));
    }
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("dropped.mp4"))));
}

// A write-out behind the writer that failed is the only word of bytes the disk lost: keeping
// the file must fail with the system's reason, and the file must go.
TEST(DestinationFileTest, AFailedWriteOutFailsTheKeepAndTheFileGoes)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("lost.mp4"));
    // Declared outside the block so that it outlives `file`, whose write-out refers to it.
    std::promise<void> writtenOut;
    {
        DestinationFile file(path, [&](int, FileRange, FileRange) {
            // A promise throws when it is set twice, so the test relies on a single write-out,
            // which is why exactly one window is written below.
            writtenOut.set_value();
            return ENOSPC;
        });
        const QByteArray window(qsizetype(DestinationFile::kWriteBehindWindow), 'x');
        file.write(window.constData(), std::size_t(window.size()));
        // Makes sure the write-out has run before keep() is called. The deadline turns a write-out
        // that never starts into a failure instead of a hang.
        ASSERT_EQ(writtenOut.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
        try {
            file.keep();
            ADD_FAILURE() << "the file was kept";
        } catch (const std::system_error &error) {
            EXPECT_EQ(error.code().value(), ENOSPC);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The write-out a download file uses hands on the system's reason when the disk refuses it,
// which is what makes the keep above fail.
TEST(DestinationFileTest, TheDisksWriteOutReportsWhatTheSystemRefuses)
{
    TempDir temp;
    const QString path = temp.filePath(QStringLiteral("written.mp4"));
    {
        DestinationFile file(path);
        file.write("bytes", 5);
        file.keep();
    }
    const FileDescriptor onDisk(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC));
    // An empty previous range means there is no earlier write-out to wait for.
    EXPECT_EQ(DestinationFile::writeOutToDisk(onDisk.get(), FileRange{0, 5}, FileRange{}), 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const FileDescriptor reading(pipeEnds[0]);
    const FileDescriptor writing(pipeEnds[1]);
    // A pipe has no offsets, so the system refuses a range of it. The result is the errno number
    // itself, not -1.
    EXPECT_EQ(DestinationFile::writeOutToDisk(writing.get(), FileRange{0, 5}, FileRange{}), ESPIPE);
}

// The pages of the open file that are in the page cache, by number.
std::vector<std::size_t> cachedPages(int fd, std::size_t size)
{
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    // Mapping alone reads no page in, so looking does not change what is measured.
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return {};
    // Rounded up so that a partly filled last page gets a flag too: 4096 pages and a half give
    // 4097 flags.
    std::vector<unsigned char> flags((size + page - 1) / page);
    const int status = ::mincore(mapped, size, flags.data());
    ::munmap(mapped, size);
    std::vector<std::size_t> cached;
    // If mincore() failed, the list stays empty. Only the lowest bit of a flag tells whether the
    // page is resident; the others are reserved and must be masked out.
    for (std::size_t index = 0; status == 0 && index < flags.size(); ++index)
        if (flags[index] & 1)
            cached.push_back(index);
    return cached;
}

// `end` is exclusive and must not be below `first`, or the unsigned difference wraps round.
std::vector<std::size_t> pagesFrom(std::size_t first, std::size_t end)
{
    std::vector<std::size_t> pages(end - first);
    std::iota(pages.begin(), pages.end(), first);
    return pages;
}

// A download's bytes leave the page cache once they are on the disk, so that a large download
// writes into the memory it keeps freeing rather than into a gigabyte that has lain unused,
// which a virtual machine may first have to get back from its host. The page the writer is
// still filling stays, or its next bytes would read it back from the disk; the next
// write-out takes it.
TEST(DestinationFileTest, BytesOnTheDiskLeaveThePageCache)
{
    TempDir temp;
    struct statfs fileSystem {};
    ASSERT_EQ(::statfs(QFile::encodeName(temp.path()).constData(), &fileSystem), 0);
    if (fileSystem.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "a file system held in memory has no page cache to leave";
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const FileDescriptor fd(::open(QFile::encodeName(temp.filePath(QStringLiteral("cached.mp4"))).constData(),
                                   O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(fd.isOpen());
    // Chunks as a download writes them: 4,096 pages and half of one more.
    const std::size_t size = page * 4096 + page / 2;
    const QByteArray chunk(16 * 1024, 'x');
    for (std::size_t written = 0; written < size; written += std::size_t(chunk.size()))
        ASSERT_TRUE(fd.writeAll(chunk.constData(), std::min(std::size_t(chunk.size()), size - written)));
    // The starting point: every page is cached, so those missing later were dropped by the
    // write-out.
    ASSERT_EQ(cachedPages(fd.get(), size), pagesFrom(0, 4097));

    // Ends in the middle of page 2048. Pages 0 to 2047 are covered in full and leave; page 2048 is
    // only half covered and stays.
    const FileRange first{0, page * 2048 + page / 2};
    ASSERT_EQ(DestinationFile::writeOutToDisk(fd.get(), first, FileRange{}), 0);
    EXPECT_EQ(cachedPages(fd.get(), size), pagesFrom(2048, 4097));
    // Starts in the middle of page 2048. With `first` passed as the previous range, that page is
    // now complete and leaves too, and only the half-filled page 4096 remains.
    const FileRange rest{first.length, size - first.length};
    ASSERT_EQ(DestinationFile::writeOutToDisk(fd.get(), rest, first), 0);
    EXPECT_EQ(cachedPages(fd.get(), size), pagesFrom(4096, 4097));
}

// A download that cannot be written tells the user to free space only when space is the cause.
TEST(DownloadWriteFailureTest, OnlyAFullDiskOrQuotaIsToldAsStorage)
{
    const struct {
        int number;
        LinkVideoError::Case told;
    } cases[] = {
        {ENOSPC, LinkVideoError::Case::InsufficientStorage},
        {EDQUOT, LinkVideoError::Case::InsufficientStorage},
        {EIO, LinkVideoError::Case::Network},
        {EBADF, LinkVideoError::Case::Network},
    };
    // In the generic category the values are errno numbers, so each error looks like one from a
    // failed system call.
    for (const auto &c : cases)
        EXPECT_EQ(LinkVideoError::writeFailed(std::system_error(c.number, std::generic_category())).kind(), c.told)
            << std::strerror(c.number);
}

} // namespace
} // namespace stashwick::test
