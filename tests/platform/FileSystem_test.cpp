/*
 * Checks removal of entries, the test for direct containment, errno exceptions, descriptor
 * ownership and size-capped reading against the real file system. The removal tests share a
 * fixture that sets up a folder to remove from and a second one that must survive. Each parameter
 * builds one kind of entry, and one test body removes it and then looks at both sides. The other
 * tests build what they need themselves, and the reading tests also use /proc and special files,
 * where a file's size or type can mislead a reader.
 */
#include "platform/FileSystem.h"

#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace stashwick;
using namespace stashwick::test;

namespace {

// Whether anything is at the path, a dangling link included.
bool entryExists(const QString &path)
{
    // lstat() looks at the link itself. With stat(), a dangling link left behind would count as
    // gone, and the removal tests would pass wrongly.
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// A folder of the user's with a file in it, which no removal may reach.
class RemovalTest : public testing::Test {
protected:
    // The folder "work" has to exist beforehand, because QFile::link() makes no parent folders for
    // the links that the cases put there.
    RemovalTest()
    {
        dir.write("outside/keep.txt", "mine");
        QDir().mkpath(dir.filePath("work"));
    }
    QString outside() const { return dir.filePath("outside"); }
    QString entry() const { return dir.filePath("work/entry"); }

    TempDir dir;
};

struct RemovalCase {
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters and digits only.
    const char *name;
    // Puts something at `entry`; `outside` is the user's folder.
    std::function<void(const TempDir &dir, const QString &entry, const QString &outside)> make;
};
// GoogleTest finds this by its name and the argument's type. Without it, a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const RemovalCase &c, std::ostream *out)
{
    *out << c.name;
}

class RemovesTheEntryOnly : public RemovalTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovesTheEntryOnly, AndNothingALinkPointsAt)
{
    // An ASSERT that fails inside make returns from that function only: the lines below still run,
    // and the test is reported as failed.
    GetParam().make(dir, entry(), outside());
    removeQuietly(entry());
    EXPECT_FALSE(entryExists(entry()));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("work")));
    // Read by its real path, so it shows whether a removal went through a link and emptied the
    // folder behind it.
    EXPECT_EQ(dir.read("outside/keep.txt"), "mine");
}

INSTANTIATE_TEST_SUITE_P(Entries, RemovesTheEntryOnly,
                         testing::Values(RemovalCase{"File", [](const TempDir &dir, const QString &,
                                                                const QString &) { dir.write("work/entry", "x"); }},
                                         RemovalCase{"NestedFolders",
                                                     [](const TempDir &dir, const QString &, const QString &) {
                                                         dir.write("work/entry/001.jpg", "x");
                                                         // A listing that skips dot files would miss this
                                                         // one, and "deeper" could then not be removed, since
                                                         // rmdir() refuses a folder that isn't empty.
                                                         dir.write("work/entry/deeper/.hidden", "y");
                                                     }},
                                         RemovalCase{"LinkToAFolder",
                                                     [](const TempDir &, const QString &entry, const QString &outside) {
                                                         ASSERT_TRUE(QFile::link(outside, entry));
                                                     }},
                                         RemovalCase{"LinkToAFile",
                                                     [](const TempDir &, const QString &entry, const QString &outside) {
                                                         ASSERT_TRUE(QFile::link(outside + "/keep.txt", entry));
                                                     }},
                                         RemovalCase{"DanglingLink",
                                                     [](const TempDir &, const QString &entry, const QString &outside) {
                                                         // The target never exists, so a removal that first
                                                         // asks whether the path exists, following links,
                                                         // would find nothing and leave the link.
                                                         ASSERT_TRUE(QFile::link(outside + "/never-there", entry));
                                                     }},
                                         RemovalCase{
                                             "FolderHoldingALinkToAFolder",
                                             [](const TempDir &dir, const QString &entry, const QString &outside) {
                                                 dir.write("work/entry/001.jpg", "x");
                                                 // Here the link is met during the walk through the
                                                 // folder, not as the entry itself. Descending into
                                                 // it would delete keep.txt.
                                                 ASSERT_TRUE(QFile::link(outside, entry + "/away"));
                                             }}),
                         [](const testing::TestParamInfo<RemovalCase> &info) { return std::string(info.param.name); });

TEST_F(RemovalTest, AMissingEntryOrAnEmptyPathIsIgnored)
{
    removeQuietly(entry());
    // QDir takes an empty path for the working folder, so an empty path must not get as far as a
    // recursive removal.
    removeQuietly(QString());
    // Nothing follows the slash, so the path names no entry in "work", and "work" itself has to
    // stay.
    removeQuietly(dir.filePath("work/"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("work")));
    EXPECT_EQ(dir.read("outside/keep.txt"), "mine");
}

struct InsideCase {
    const char *path; // relative to the test's folder
    bool inside;
};

// staging/sub is a folder, staging/away a link to the user's folder, alias a link to staging.
TEST(IsDirectlyInside, JudgesWhereTheEntrysParentReallyIs)
{
    TempDir dir;
    QDir().mkpath(dir.filePath("staging/sub"));
    // Begins with the same letters as "staging", so comparing the paths as plain string prefixes
    // would wrongly put it inside.
    QDir().mkpath(dir.filePath("staging-other"));
    QDir().mkpath(dir.filePath("elsewhere/sub"));
    // The link leads to elsewhere/sub, so staging/away/.. is "elsewhere" to the kernel. Tidying
    // the text of staging/away/../a would give staging/a and the wrong answer.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/sub"), dir.filePath("staging/away")));
    ASSERT_TRUE(QFile::link(dir.filePath("staging"), dir.filePath("alias")));
    const QString staging = dir.filePath("staging");

    const InsideCase cases[] = {
        {"staging/a", true},
        {"staging/sub", true},
        {"staging/away", true}, // the link itself is in the folder
        {"staging/sub/../a", true},
        {"alias/a", true},
        {"staging//a", true},
        {"staging", false},
        {"staging/", false},
        {"staging/.", false},
        {"staging/..", false},
        {"staging/sub/a", false},
        {"staging/away/a", false},
        {"staging/away/../a", false}, // the link's parent folder, not staging
        {"staging/missing/a", false},
        {"staging-other/a", false},
        {"staging-other", false},
        {"elsewhere/a", false},
        {"a", false},
    };
    for (const InsideCase &c : cases)
        EXPECT_EQ(isDirectlyInside(dir.filePath(c.path), staging), c.inside) << c.path;
    // The folder may itself be given through a link: alias and staging resolve to the same place.
    EXPECT_TRUE(isDirectlyInside(dir.filePath("staging/a"), dir.filePath("alias")));
    // Neither the parent nor the folder exists here. Two paths that both fail to resolve must not
    // count as equal.
    EXPECT_FALSE(isDirectlyInside(dir.filePath("gone/a"), dir.filePath("gone")));
}

TEST(ThrowErrno, CarriesTheErrorAndFallsBackToAnInputOutputError)
{
    for (const int error : {ENOENT, 0}) {
        // Set right before the call, since library calls in between may change errno.
        errno = error;
        try {
            throwErrno("cannot open the file");
        } catch (const std::system_error &thrown) {
            // ENOENT comes through as it is, while 0, which would mean success, becomes EIO. Error
            // codes are equal only if their categories match too.
            EXPECT_EQ(thrown.code(), std::error_code(error ? error : EIO, std::generic_category()));
            EXPECT_NE(std::string(thrown.what()).find("cannot open the file"), std::string::npos);
        }
    }
}

bool isOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesOnceWhicheverOwnerDropsIt)
{
    TempDir dir;
    const QString path = dir.filePath("file");
    const int raw = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(raw, 0);
    // Declared outside the block so that it outlives the first owner.
    FileDescriptor moved;
    {
        FileDescriptor first(raw);
        moved = std::move(first);
        EXPECT_FALSE(first.isOpen());
    }
    // The first owner has been destroyed by now. Had it kept the number after the move, its
    // destructor would have closed the file under the new owner.
    ASSERT_TRUE(isOpenDescriptor(raw));
    EXPECT_TRUE(moved.writeAll("hello", 5));
    moved.close("cannot close the file");
    EXPECT_FALSE(moved.isOpen());
    // Asked before anything else is opened, because the system gives a freed number out again.
    EXPECT_FALSE(isOpenDescriptor(raw));
    EXPECT_EQ(dir.read("file"), "hello");
}

TEST(ReadFileCapped, ReadsARegularFileUpToItsCap)
{
    test::TempDir dir;
    const QString path = dir.write("entry.json", QByteArray(100, 'a'));
    // The cap is inclusive: 100 bytes pass a cap of 100 and fail one of 99.
    EXPECT_EQ(readFileCapped(path, 100).size(), 100);
    EXPECT_THROW(readFileCapped(path, 99), std::length_error);
    EXPECT_THROW(readFileCapped(dir.filePath("missing"), 10), std::system_error);
}

// A file that holds more than its size says: /proc and FUSE files say 0, and a file another
// program appends to says what it held when it was looked at. The reader goes by what it reads:
// the file is read to its end, and the cap holds however little the size said.
TEST(ReadFileCapped, GoesByWhatItReadsNotByTheSizeTheFileGives)
{
    // The command line stays the same while the test runs, so separate reads of it can be
    // compared.
    const QString path = QStringLiteral("/proc/self/cmdline");
    ASSERT_EQ(QFileInfo(path).size(), 0) << "this system gives /proc files a size";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Also keeps the cap of one byte less, used below, from going negative.
    ASSERT_FALSE(content.isEmpty());

    EXPECT_EQ(readFileCapped(path, content.size()), content);
    EXPECT_THROW(readFileCapped(path, content.size() - 1), std::length_error);
}

// A pipe would block the open, an endless device or an over-size file the read: each is
// refused at once, in a sentence that names it. A hang fails the test by the run's time limit.
TEST(ReadFileCapped, RefusesAnythingButARegularFileWithinTheCap)
{
    for (const test::SpecialFile &special : test::kSpecialFiles) {
        test::TempDir dir;
        const QString path = dir.filePath("settings.json");
        special.make(path);
        try {
            readFileCapped(path, qint64(1) << 20);
            // Reached only if the read returned instead of throwing.
            ADD_FAILURE() << special.name << " was read";
        } catch (const std::exception &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(path)) << special.name << ": " << error.what();
        }
    }
}

} // namespace
