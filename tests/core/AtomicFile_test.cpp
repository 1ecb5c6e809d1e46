#include "core/AtomicFile.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace stashwick;

namespace {

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporaryFile)
{
    test::TempDir dir;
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
    EXPECT_THROW(writeFileAtomically(dir.filePath("missing/library.json"), "new"), std::system_error);
    EXPECT_EQ(dir.read("library.json"), "old");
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
        pieces.append(i % 7 == 0 ? QByteArray() : QByteArray::number(i) + QByteArray(i % 13, 'x') + ',');
        expected += pieces.last();
    }
    writeFileAtomically(path, [&pieces](const std::function<void(QByteArrayView)> &write) {
        for (const QByteArray &piece : pieces)
            write(piece);
    });
    EXPECT_EQ(dir.read("library.json"), expected);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"library.json"});
}

TEST(AtomicFile, AFailureWhileGivingPiecesKeepsTheOldFile)
{
    test::TempDir dir;
    const QString path = dir.write("library.json", "old");
    const auto failing = [](const std::function<void(QByteArrayView)> &write) {
        for (int i = 0; i < 3000; ++i)
            write("piece");
        throw std::runtime_error("cannot encode");
    };
    EXPECT_THROW(writeFileAtomically(path, failing), std::runtime_error);
    EXPECT_EQ(dir.read("library.json"), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"library.json"});
}

TEST(AtomicFile, ReadFileCappedRefusesLargerFiles)
{
    test::TempDir dir;
    const QString path = dir.write("entry.json", QByteArray(100, 'a'));
    EXPECT_EQ(readFileCapped(path, 100).size(), 100);
    EXPECT_THROW(readFileCapped(path, 99), std::length_error);
    EXPECT_THROW(readFileCapped(dir.filePath("missing"), 10), std::system_error);
}

} // namespace
