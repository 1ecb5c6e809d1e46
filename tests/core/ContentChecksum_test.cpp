// The checksum that tells whether the library file still holds what was read or written: it
// must take in every byte of it, however large, so that another program's change anywhere in
// a library of several MiB is seen.
#include "core/ContentChecksum.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

TEST(ContentChecksum, TakesInEveryByteOfALargeFile)
{
    constexpr qsizetype kSize = qsizetype(5) << 20;
    QByteArray bytes(kSize, 'a');
    for (qsizetype at = 0; at < kSize; at += 4093)
        bytes[at] = char('a' + at % 26);
    test::TempDir dir;
    const QString path = dir.write("library.json", bytes);
    const auto fileChecksum = [&] {
        const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
        return contentChecksum(file);
    };
    ASSERT_EQ(fileChecksum(), contentChecksum(bytes));

    // One byte changed in each MiB in turn, the last byte of the file last.
    for (const qsizetype at : {qsizetype(10), (qsizetype(1) << 20) + 7, (qsizetype(3) << 20) + 1, kSize - 1}) {
        SCOPED_TRACE(at);
        QByteArray changed = bytes;
        changed[at] = '#';
        dir.write("library.json", changed);
        EXPECT_NE(fileChecksum(), contentChecksum(bytes));
        EXPECT_EQ(fileChecksum(), contentChecksum(changed));
        EXPECT_NE(contentChecksum(changed), contentChecksum(bytes));
    }
}

} // namespace
} // namespace stashwick
