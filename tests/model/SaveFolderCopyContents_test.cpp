#include "model/SaveFolderCopyContents.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace stashwick;

namespace {

// Larger than the read-and-write buffer, and not a multiple of it.
QByteArray sourceBytes(qsizetype size = 300'007)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure repeats, and pseudo-random
    // content makes a chunk written at the wrong offset show in the comparison.
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.generate());
    return bytes;
}

class CopyFixture {
public:
    CopyFixture(const QByteArray &contents)
        : m_input(::open(QFile::encodeName(m_dir.write(QStringLiteral("source.mp4"), contents)).constData(),
                         O_RDONLY | O_CLOEXEC)),
          m_output(::open(QFile::encodeName(m_dir.filePath(QStringLiteral("copy.mp4"))).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644))
    {
    }

    const FileDescriptor &input() const { return m_input; }
    const FileDescriptor &output() const { return m_output; }
    // Reads the copy back by its path, since m_output is open for writing only.
    QByteArray copied() const { return m_dir.read(QStringLiteral("copy.mp4")); }

private:
    // Must stay declared before the descriptors: members are initialised in this order, and both
    // opens use paths from m_dir.
    test::TempDir m_dir;
    FileDescriptor m_input;
    FileDescriptor m_output;
};

TEST(CopyFileContents, TheKernelsOwnCallsCopyWithinOneFileSystem)
{
    const QByteArray bytes = sourceBytes();
    const CopyFixture files(bytes);
    ASSERT_TRUE(copyFileContents(files.input(), files.output()));
    EXPECT_EQ(files.copied(), bytes);
}

// One scripted answer of the in-kernel copy; once the script is used up the real call answers.
struct RangeStep {
    // CopyChunk really copies up to 4096 bytes, EndEarly returns 0 as the kernel does at the end
    // of a file, and Fail returns -1 with error as errno.
    enum Kind { CopyChunk, EndEarly, Fail } kind;
    int error = 0;
};

struct FallbackCase {
    const char *name;
    int cloneError; // 0: the clone succeeds
    // Answers are taken in order, one per call; an empty script leaves the whole range copy to the
    // kernel.
    std::vector<RangeStep> rangeSteps;
    bool copies;
    int failure = 0; // errno after a failed copy
};
void PrintTo(const FallbackCase &c, std::ostream *out)
{
    *out << c.name;
}

// A clone that succeeds shares every byte; a real one is not to be had on every test machine.
int cloneByCopying(int from, int to)
{
    char buffer[4096];
    // Explicit offsets leave the file positions of both descriptors where they were. For 300,007
    // bytes this makes 73 full rounds (299,008 bytes) and one of 999, and the next read gives 0.
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
        // The end of the file gives 0, the clone's success value; a read error gives -1 with errno
        // already set.
        if (got <= 0)
            return int(got);
        if (::pwrite(to, buffer, std::size_t(got), offset) != got)
            return -1;
        offset += got;
    }
}

class CopyFileContentsFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(CopyFileContentsFallback, EndsWithIdenticalBytesOrAnHonestFailure)
{
    const FallbackCase &c = GetParam();
    const QByteArray bytes = sourceBytes();
    const CopyFixture files(bytes);
    // The lambdas below change both counters by reference: step counts scripted answers used,
    // rangeCalls also counts calls made after the script ran out.
    std::size_t step = 0;
    int rangeCalls = 0;
    const FileCopyCalls calls{
        [&](int from, int to) {
            if (c.cloneError == 0)
                return cloneByCopying(from, to);
            errno = c.cloneError;
            return -1;
        },
        [&](int from, int to, std::size_t length) -> ssize_t {
            ++rangeCalls;
            // Null offsets make the kernel use and advance both file positions, so each call goes
            // on where the last one stopped.
            if (step == c.rangeSteps.size())
                return ::copy_file_range(from, nullptr, to, nullptr, length, 0);
            const RangeStep &next = c.rangeSteps[step++];
            switch (next.kind) {
            // Ignores the requested length to force a short copy. After two such steps both
            // positions stand at 8192, and a fallback that began again from another place would
            // spoil the bytes.
            case RangeStep::CopyChunk: return ::copy_file_range(from, nullptr, to, nullptr, 4096, 0);
            case RangeStep::EndEarly: return 0;
            case RangeStep::Fail: break;
            }
            errno = next.error;
            return -1;
        },
    };

    const bool copied = copyFileContents(files.input(), files.output(), calls);
    EXPECT_EQ(copied, c.copies);
    // On failure errno is checked before the copy is read back, as further file calls could
    // overwrite it.
    if (c.copies)
        EXPECT_EQ(files.copied(), bytes);
    else
        EXPECT_EQ(errno, c.failure);
    EXPECT_EQ(step, c.rangeSteps.size()) << "every scripted answer was asked for";
    // The byte comparison alone would not notice a needless second copy after a successful clone.
    if (c.cloneError == 0) {
        EXPECT_EQ(rangeCalls, 0) << "a clone is the whole copy";
    }
}

const RangeStep kChunk{RangeStep::CopyChunk};
RangeStep failing(int error)
{
    return {RangeStep::Fail, error};
}

// EXDEV, ENOSYS, EOPNOTSUPP and EINVAL must lead to another way of copying, even after some chunks
// went through, and so must an early 0. EIO and ENOSPC must end the copy with that errno kept. An
// interrupted call must still end in a whole copy.
INSTANTIATE_TEST_SUITE_P(Cases, CopyFileContentsFallback,
                         testing::Values(FallbackCase{"cloneTakesItAll", 0, {}, true},
                                         FallbackCase{"refusedCloneThenKernelCopy", EOPNOTSUPP, {}, true},
                                         FallbackCase{"otherFileSystem", EXDEV, {failing(EXDEV)}, true},
                                         FallbackCase{"oldKernel", ENOTTY, {failing(ENOSYS)}, true},
                                         FallbackCase{"notSupported", EOPNOTSUPP, {failing(EOPNOTSUPP)}, true},
                                         FallbackCase{"specialFile", EINVAL, {failing(EINVAL)}, true},
                                         FallbackCase{"refusedPartWay", EXDEV, {kChunk, kChunk, failing(EXDEV)}, true},
                                         FallbackCase{
                                             "endsEarlyWithoutError", EXDEV, {kChunk, {RangeStep::EndEarly}}, true},
                                         FallbackCase{"interrupted", EXDEV, {kChunk, failing(EINTR)}, true},
                                         FallbackCase{"diskError", EXDEV, {kChunk, failing(EIO)}, false, EIO},
                                         FallbackCase{"diskFull", EXDEV, {failing(ENOSPC)}, false, ENOSPC}),
                         [](const auto &info) { return std::string(info.param.name); });

// The copy as the kernel makes it, or by reads and writes where the kernel does not offer one.
class CopyFileContentsWriteBehind : public testing::TestWithParam<bool> {};

// A copy of a few pieces sends each to the disk as it goes and waits for it once the next is
// written: no more than two pieces ever wait to be written (a read-and-write copy's last write
// aside), so that the flush at the end, or a quit mid-copy, waits for those alone.
TEST_P(CopyFileContentsWriteBehind, NeverLeavesMoreThanTwoPiecesUnwritten)
{
    const bool byTheKernel = GetParam();
    // Four and a half pieces, so the copy ends partway through a piece.
    const QByteArray bytes = sourceBytes(qsizetype(kWriteBehindPiece) * 9 / 2);
    const CopyFixture files(bytes);
    off_t waited = 0;
    off_t mostUnwritten = 0;
    // Takes the file's size as what has been written so far and records the widest gap to what was
    // waited for. The ASSERT leaves only this lambda, not the test.
    const auto lookAtTheCopy = [&] {
        struct stat copy;
        ASSERT_EQ(::fstat(files.output().get(), &copy), 0);
        mostUnwritten = std::max(mostUnwritten, copy.st_size - waited);
    };
    const FileCopyCalls calls{
        [](int, int) {
            errno = EOPNOTSUPP;
            return -1;
        },
        [&](int from, int to, std::size_t length) -> ssize_t {
            lookAtTheCopy();
            if (byTheKernel)
                return ::copy_file_range(from, nullptr, to, nullptr, length, 0);
            // Refusing the range copy as well leaves reads and writes as the remaining way.
            errno = EXDEV;
            return -1;
        },
        [&](int fd, off_t offset, off_t length, unsigned flags) {
            lookAtTheCopy();
            // Only a call that waits moves the mark; one that merely starts the writing does not.
            // After a wait for the first piece the next must begin exactly at its end, or a gap
            // was left unflushed.
            if (flags & SYNC_FILE_RANGE_WAIT_AFTER) {
                EXPECT_EQ(offset, waited) << "a piece was skipped";
                waited = offset + length;
            }
            return ::sync_file_range(fd, offset, length, flags);
        },
    };

    ASSERT_TRUE(copyFileContents(files.input(), files.output(), calls));
    // Bytes written after the last intercepted call are seen only by this look.
    lookAtTheCopy();
    EXPECT_EQ(files.copied(), bytes);
    EXPECT_GE(waited, off_t(2 * kWriteBehindPiece)) << "the pieces were not waited for as the copy went";
    EXPECT_LE(mostUnwritten, off_t(2 * kWriteBehindPiece + (1 << 16)));
}

// A quit cancels the copy: it stops within a piece of the cancel, and says why.
TEST_P(CopyFileContentsWriteBehind, StopsWithinAPieceOnceCancelled)
{
    const bool byTheKernel = GetParam();
    // Four pieces are well beyond the limit checked below, so a copy that ignored the cancel would
    // fail it.
    const CopyFixture files(sourceBytes(qsizetype(kWriteBehindPiece) * 4));
    const CancellationToken quitting;
    const FileCopyCalls calls{
        [](int, int) {
            errno = EOPNOTSUPP;
            return -1;
        },
        [&](int from, int to, std::size_t length) -> ssize_t {
            if (byTheKernel)
                return ::copy_file_range(from, nullptr, to, nullptr, length, 0);
            errno = EXDEV;
            return -1;
        },
        [&](int fd, off_t offset, off_t length, unsigned flags) {
            // The first sync call comes once the copy has data to flush, so the cancel lands while
            // it is under way. Later calls would merely cancel again.
            quitting.cancel();
            return ::sync_file_range(fd, offset, length, flags);
        },
    };

    EXPECT_FALSE(copyFileContents(files.input(), files.output(), calls, quitting));
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_LE(files.copied().size(), qsizetype(2 * kWriteBehindPiece + (1 << 16)));
}

INSTANTIATE_TEST_SUITE_P(Ways, CopyFileContentsWriteBehind, testing::Bool(),
                         [](const auto &info) { return info.param ? "byTheKernel" : "byReadsAndWrites"; });

} // namespace
