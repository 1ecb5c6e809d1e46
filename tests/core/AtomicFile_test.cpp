/*
 * Writes files through writeFileAtomically, given either whole contents or a callback that feeds a
 * FilePieceWriter, and then looks at what the folder holds. Success must leave the new bytes at
 * the path; a failure must throw and leave the old file as it was. Several tests also list the
 * folder with hidden files included, so that a leftover temporary file shows up. The copying tests
 * run once for each kind of source that CopySourceCase can make.
 */
#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace stashwick;

namespace {

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
    // The old contents are longer than the new, so writing over them in place without truncating
    // would leave a tail and fail the comparison.
    const QString path = dir.write("library.json", "old contents that are longer");
    writeFileAtomically(path, "new");
    EXPECT_EQ(dir.read("library.json"), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"library.json"});
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFile)
{
    test::TempDir dir;
    const QString path = dir.write("library.json", "old");
    // A folder in the way of the rename makes the replace step fail.
    QDir(dir.path()).mkdir("blocked");
    dir.write("blocked/inside", "x");
    EXPECT_THROW(writeFileAtomically(dir.filePath("blocked"), "new"), std::system_error);
    // The parent folder is missing here, so no file can be created beside the target at all.
    EXPECT_THROW(writeFileAtomically(dir.filePath("missing/library.json"), "new"), std::system_error);
    EXPECT_EQ(dir.read("library.json"), "old");
    // QDir::Files leaves the folder "blocked" out of the list, so only library.json or a leftover
    // file can appear.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"library.json"});
}

TEST(AtomicFile, NeverWritesThroughASymbolicLink)
{
    test::TempDir dir;
    const QString outside = dir.write("outside.txt", "precious");
    const QString link = dir.filePath("library.json");
    ASSERT_TRUE(QFile::link(outside, link));
    writeFileAtomically(link, "new");
    // The link itself is replaced; its old target is untouched.
    EXPECT_EQ(dir.read("outside.txt"), "precious");
    EXPECT_EQ(dir.read("library.json"), "new");
    // The read above follows links, so it can't tell whether the link was kept; this check can.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

TEST(AtomicFile, WritesPiecesInOrderAcrossManyGatheredWrites)
{
    test::TempDir dir;
    const QString path = dir.write("library.json", "old");
    // Far more pieces than one gathered write takes, of varied lengths, some empty.
    QList<QByteArray> pieces;
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) {
        // Piece 14 is empty because 14 is a multiple of 7, and piece 15 is "15xx," because 15 % 13
        // is 2. The number in each filled piece makes a swapped or lost one visible.
        pieces.append(i % 7 == 0 ? QByteArray() : QByteArray::number(i) + QByteArray(i % 13, 'x') + ',');
        expected += pieces.last();
    }
    const FileDescriptor written = writeFileAtomically(path, [&pieces](FilePieceWriter &writer) {
        for (const QByteArray &piece : pieces)
            writer.write(piece);
    });
    EXPECT_EQ(dir.read("library.json"), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"library.json"});
    // What it hands back is the new file, to read from.
    ASSERT_EQ(::lseek(written.get(), 0, SEEK_SET), 0);
    // A piece has at most 17 bytes, so 5000 of them stay under 85,000 and the cap of 1 MiB is not
    // reached.
    EXPECT_EQ(readFileCapped(written, path, 1 << 20), expected);
}

// A file to copy stretches from: one beside the written file, which the kernel copies
// from, or one in memory, on another file system, which it cannot.
struct CopySourceCase {
    const char *name;
    // Returns an open descriptor to a file that holds the given bytes; the folder matters only to
    // the source that is written there.
    std::function<FileDescriptor(test::TempDir &, const QByteArray &)> make;
};

FileDescriptor fileBeside(test::TempDir &dir, const QByteArray &bytes)
{
    return FileDescriptor(::open(QFile::encodeName(dir.write("old.json", bytes)).constData(), O_RDONLY | O_CLOEXEC));
}

FileDescriptor fileInMemory(test::TempDir &, const QByteArray &bytes)
{
    FileDescriptor file(::memfd_create("old.json", MFD_CLOEXEC));
    // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, which doesn't
    // compile in a function that returns one.
    EXPECT_TRUE(file.writeAll(bytes.constData(), std::size_t(bytes.size())));
    return file;
}

class AtomicFileCopies : public testing::TestWithParam<CopySourceCase> {};

TEST_P(AtomicFileCopies, StretchesOfAnotherFileBetweenPieces)
{
    test::TempDir dir;
    // Larger than one pass of the copy through memory takes.
    QByteArray old(3 << 20, '\0');
    // The running alphabet shows a copy from the wrong offset, unless it is off by a multiple of
    // 26.
    for (qsizetype i = 0; i < old.size(); ++i)
        old[i] = char('a' + i % 26);
    const FileDescriptor from = GetParam().make(dir, old);
    ASSERT_TRUE(from.isOpen());
    const QString path = dir.filePath("library.json");
    writeFileAtomically(path, [&](FilePieceWriter &writer) {
        writer.write("head|");
        // The arguments after the descriptor are offset and length: offset 5 for 3 bytes gives
        // "fgh".
        writer.copy(from.get(), 5, 3);
        writer.write("|");
        writer.copy(from.get(), 1000, old.size() - 1000);
        writer.write("|tail");
    });
    EXPECT_EQ(dir.read("library.json"), "head|" + old.mid(5, 3) + "|" + old.mid(1000) + "|tail");
}

TEST_P(AtomicFileCopies, ASourceEndingEarlyFailsAndKeepsTheOldFile)
{
    test::TempDir dir;
    const FileDescriptor from = GetParam().make(dir, "short");
    const QString path = dir.write("library.json", "old");
    // From offset 2 the five bytes of "short" have only "ort" left, 3 of the 10 asked for. The
    // write must fail then, not put a shorter file in place.
    EXPECT_THROW(writeFileAtomically(path, [&](FilePieceWriter &writer) { writer.copy(from.get(), 2, 10); }),
                 std::system_error);
    EXPECT_EQ(dir.read("library.json"), "old");
    // The source old.json may lie in the same folder, so this looks for a temporary name instead
    // of comparing the whole list.
    EXPECT_FALSE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(' ').contains(".tmp"));
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Sources, AtomicFileCopies,
                         testing::Values(CopySourceCase{"beside", fileBeside},
                                         CopySourceCase{"inMemory", fileInMemory}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AtomicFile, AFailureWhileGivingPiecesKeepsTheOldFile)
{
    test::TempDir dir;
    const QString path = dir.write("library.json", "old");
    // Gives 15,000 bytes before it throws, so the failure comes in the middle of the writing and
    // not ahead of it.
    const auto failing = [](FilePieceWriter &writer) {
        for (int i = 0; i < 3000; ++i)
            writer.write("piece");
        throw std::runtime_error("cannot encode");
    };
    EXPECT_THROW(writeFileAtomically(path, failing), std::runtime_error);
    EXPECT_EQ(dir.read("library.json"), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"library.json"});
}

} // namespace
