/*
 * Checks how SaveFolder names, makes, remembers and reveals copies, working in temporary
 * directories. The first tests cover fileStem, which turns creator, caption and time into a name.
 * The next call copyUnderFreeName directly, with links, pipes, cancelled tokens and a FUSE mount,
 * and look at what the target folder holds during or after the copy. The last group drives a
 * SaveFolder object: exportItem starts a copy in the background, the changed signal tells when
 * exporting() may have emptied, and existingCopy and notice then give the outcome.
 */
#include "model/SaveFolder.h"

#include "core/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/PreferencesStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestItems.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace stashwick;

namespace {

// ---- names ----

struct StemCase {
    const char *name;
    std::optional<QString> creator;
    std::optional<QString> caption;
    QString expected;
};

void PrintTo(const StemCase &c, std::ostream *out)
{
    *out << c.name;
}

class SaveFolderFileStem : public testing::TestWithParam<StemCase> {};

TEST_P(SaveFolderFileStem, MakesAReadableSafeName)
{
    // The default time must not show in the result, as each case has a creator or caption that
    // leaves some text.
    const QString stem = SaveFolder::fileStem(GetParam().creator, GetParam().caption, TimePoint{});
    EXPECT_EQ(stem, GetParam().expected);
    // The limit counts UTF-8 bytes, not characters. It leaves room for a counter and an extension
    // within the 255 bytes that Linux file systems commonly allow a name.
    EXPECT_LE(stem.toUtf8().size(), 200);
}

// One user-perceived character of seven code points.
const QString kFamily = QString::fromUtf16(u"\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
// The first 80 characters end with the space after "that", so the cut there leaves 79 characters
// and no broken word.
const QString kWords100 = QStringLiteral("Fifty characters of words stand here before a gap "
                                         "and then some more words that run past eighty chars");
// The long cases in numbers: "short words " has its last space at 12, too early to cut at, so 68
// more letters fill the 80. Of 79 letters and four marks the cut keeps one mark, which is then
// trimmed. 80 three-byte characters would be 240 bytes; 66 make 198 and a 67th would pass 200. A
// family takes 25 bytes, so 61 + 5 × 25 = 186 fits and a sixth would give 211.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFolderFileStem,
    testing::Values(
        StemCase{"CreatorAndCaptionWithoutHashtags", QStringLiteral("ann"),
                 QStringLiteral("Sunset over the bay #travel #sea"), QStringLiteral("ann - Sunset over the bay")},
        StemCase{"HashtagRunsEndAtTheNextNumberSign", std::nullopt, QStringLiteral("a#b#c d"), QStringLiteral("a d")},
        StemCase{"CaptionAlone", std::nullopt, QStringLiteral("Just the caption"), QStringLiteral("Just the caption")},
        StemCase{"WhiteSpaceCollapsed", QStringLiteral(" ann\t"), QStringLiteral("Sunset\n\nover   the bay"),
                 QStringLiteral("ann - Sunset over the bay")},
        StemCase{"PathCharactersAndControlsDropped", QStringLiteral("a/b:c\\d\u0007e\u202E"), QStringLiteral("x/y"),
                 QStringLiteral("abcde - xy")},
        StemCase{"DotsAndSpacesTrimmedFromEachPart", QStringLiteral(". .ann. ."), QStringLiteral("..hidden.."),
                 QStringLiteral("ann - hidden")},
        StemCase{"OnlyDotsGiveNoPart", QStringLiteral(".."), QStringLiteral("caption"), QStringLiteral("caption")},
        StemCase{"LongCutAtTheLastSpace", std::nullopt, kWords100,
                 QStringLiteral("Fifty characters of words stand here before a gap and then some more words that")},
        StemCase{"LongWithoutLateSpaceCutAt80", std::nullopt,
                 QStringLiteral("short words ") + QString(88, QLatin1Char('x')),
                 QStringLiteral("short words ") + QString(68, QLatin1Char('x'))},
        StemCase{"PunctuationTrimmedAfterTheCut", std::nullopt, QString(79, QLatin1Char('y')) + QStringLiteral("!!!!"),
                 QString(79, QLatin1Char('y'))},
        StemCase{"MultiByteCutToWholeCharactersWithin200Bytes", std::nullopt, QString(80, QChar(0x65E5)),
                 QString(66, QChar(0x65E5))},
        StemCase{"EmojiSequencesAreNotSplit", std::nullopt,
                 QString(60, QLatin1Char('a')) + QStringLiteral(" ") + kFamily.repeated(8),
                 QString(60, QLatin1Char('a')) + QStringLiteral(" ") + kFamily.repeated(5)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SaveFolderFileStemFallback, AnUnnamedItemIsNamedByItsTime)
{
    // A QDateTime built from a date and a time alone is in local time, so the expected name holds
    // in whatever zone the test runs.
    const QDateTime created(QDate(2025, 6, 1), QTime(14, 3, 59));
    // A caption of nothing but hashtags leaves no text, so the time takes over. Its parts are
    // joined by dots, as colons are dropped from names.
    EXPECT_EQ(SaveFolder::fileStem(std::nullopt, QStringLiteral("#travel #sea"), TimePoint::fromDateTime(created)),
              QStringLiteral("Stashwick 2025-06-01 14.03.59"));
    // Dropping the slash and trimming the spaces leaves the creator empty, which counts as no
    // creator.
    EXPECT_EQ(SaveFolder::fileStem(QStringLiteral(" / "), std::nullopt, TimePoint::fromDateTime(created)),
              QStringLiteral("Stashwick 2025-06-01 14.03.59"));
}

// ---- copies ----

class CopyUnderFreeName : public testing::Test {
protected:
    QString folder() const { return m_dir.filePath(QStringLiteral("out")); }
    QString out(const QString &name) const { return QDir(folder()).filePath(name); }
    // The folder has to exist beforehand: a copy into a missing one gives nothing, as a test below
    // checks.
    void SetUp() override { QDir().mkpath(folder()); }

    // Must stay declared before m_video, whose initialiser writes a file into it.
    test::TempDir m_dir;
    const QString m_video = m_dir.write(QStringLiteral("lib/A.mp4"), "video bytes");
};

TEST_F(CopyUnderFreeName, CountsUpFromTwoPastTakenNames)
{
    const QString mp4 = QStringLiteral("mp4");
    EXPECT_EQ(SaveFolder::copyUnderFreeName(m_video, folder(), QStringLiteral("ann - Sunset"), mp4),
              out(QStringLiteral("ann - Sunset.mp4")));
    // The same request again finds the name from the first call taken and moves on to " 2", and
    // the third call to " 3"; earlier copies are not replaced.
    EXPECT_EQ(SaveFolder::copyUnderFreeName(m_video, folder(), QStringLiteral("ann - Sunset"), mp4),
              out(QStringLiteral("ann - Sunset 2.mp4")));
    EXPECT_EQ(SaveFolder::copyUnderFreeName(m_video, folder(), QStringLiteral("ann - Sunset"), mp4),
              out(QStringLiteral("ann - Sunset 3.mp4")));
    EXPECT_EQ(m_dir.read(QStringLiteral("out/ann - Sunset 3.mp4")), "video bytes");
}

TEST_F(CopyUnderFreeName, CopiesAPhotoSetAsAFolderWithoutExtension)
{
    // write gives the path of the photo, so its parent directory is the set to copy.
    const QString set = QFileInfo(m_dir.write(QStringLiteral("lib/B.photos/1.jpg"), "one")).absolutePath();
    m_dir.write(QStringLiteral("lib/B.photos/2.mp4"), "two");
    // An empty extension adds no dot either, and the counter then ends the folder's name.
    EXPECT_EQ(SaveFolder::copyUnderFreeName(set, folder(), QStringLiteral("bo"), QString()), out(QStringLiteral("bo")));
    EXPECT_EQ(SaveFolder::copyUnderFreeName(set, folder(), QStringLiteral("bo"), QString()),
              out(QStringLiteral("bo 2")));
    EXPECT_EQ(m_dir.read(QStringLiteral("out/bo 2/1.jpg")), "one");
    EXPECT_EQ(m_dir.read(QStringLiteral("out/bo 2/2.mp4")), "two");
}

TEST_F(CopyUnderFreeName, NeverWritesThroughASymbolicLink)
{
    const QString victim = m_dir.write(QStringLiteral("victim.txt"), "precious");
    ASSERT_TRUE(QFile::link(victim, out(QStringLiteral("name.mp4"))));
    // This link points at nothing, so QFile::exists would call its name free, and creating a file
    // through it would make "nowhere". The name has to count as taken all the same.
    ASSERT_TRUE(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), out(QStringLiteral("name 2.mp4"))));
    EXPECT_EQ(SaveFolder::copyUnderFreeName(m_video, folder(), QStringLiteral("name"), QStringLiteral("mp4")),
              out(QStringLiteral("name 3.mp4")));
    EXPECT_EQ(m_dir.read(QStringLiteral("victim.txt")), "precious");
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("nowhere"))));
}

// A quit cancels the copies under way: a file or a photo set, neither is left under its
// name nor beside it.
TEST_F(CopyUnderFreeName, GivesNothingAndLeavesNothingOnceCancelled)
{
    const QString set = QFileInfo(m_dir.write(QStringLiteral("lib/B.photos/1.jpg"), "one")).absolutePath();
    CancellationToken quitting;
    // Cancelled before the copy starts, so no part of it may be made, whether the source is a file
    // or a directory.
    quitting.cancel();
    for (const QString &source : {m_video, set}) {
        EXPECT_EQ(SaveFolder::copyUnderFreeName(source, folder(), QStringLiteral("name"), QString(), quitting),
                  std::nullopt)
            << source.toStdString();
        // Hidden entries are listed too, so a temporary file or folder under a dot name would fail
        // the test.
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << source.toStdString();
    }
}

// A folder whose file system makes no unnamed files, as a FUSE mount (a phone, a camera, a
// network folder) or a memory card's: a bindfs mount of a temporary folder.
class CopyUnderFreeNameWithoutUnnamedFiles : public testing::Test {
protected:
    // Mounts real() at mounted() through bindfs. GTEST_SKIP returns from here and keeps the test
    // body from running where FUSE cannot be used.
    void SetUp() override
    {
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (::access("/dev/fuse", R_OK | W_OK) != 0 || bindfs.isEmpty())
            GTEST_SKIP() << "no FUSE or no bindfs here (tools/install-deps.sh test installs it)";
        QDir().mkpath(real());
        QDir().mkpath(mounted());
        if (QProcess::execute(bindfs, {real(), mounted()}) != 0)
            GTEST_SKIP() << "bindfs cannot mount here";
        // Set only after the mount worked, since TearDown runs after a skip as well and must not
        // unmount what was never mounted.
        m_mounted = true;
    }
    // The unmount has to come before m_dir is destroyed, as the mount point lies inside it.
    void TearDown() override
    {
        if (m_mounted && QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("fusermount3")),
                                           {QStringLiteral("-u"), mounted()}) != 0)
            ADD_FAILURE() << "cannot unmount " << mounted().toStdString();
    }

    // The directory behind the mount; the test looks here to see what the copy has written through
    // mounted().
    QString real() const { return m_dir.filePath(QStringLiteral("real")); }
    QString mounted() const { return m_dir.filePath(QStringLiteral("mounted")); }

    test::TempDir m_dir;
    bool m_mounted = false;
};

// The program ends (killed, or its quit's deadline passed) while a copy is under way: the
// copy, here of a source that gives its bytes only as the test writes them, is cut short.
// Nothing shows under the copy's name.
TEST_F(CopyUnderFreeNameWithoutUnnamedFiles, AProgramEndedMidCopyLeavesNothingUnderTheName)
{
    const QString source = m_dir.filePath(QStringLiteral("source.mp4"));
    // A pipe lets the test decide how far the copy gets: its reader meets the end only when the
    // writing side closes.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source).constData(), 0600), 0);
    const pid_t copying = ::fork();
    ASSERT_GE(copying, 0);
    // The child only makes the copy and leaves through _exit. Returning into the test runner would
    // run TearDown a second time and unmount the folder the parent still uses.
    if (copying == 0) {
        SaveFolder::copyUnderFreeName(source, mounted(), QStringLiteral("clip"), QStringLiteral("mp4"));
        ::_exit(0);
    }
    // Opening a pipe for writing blocks until a reader has it open, so this line waits for the
    // child to reach its source. The descriptor stays open until the test ends, so the copy cannot
    // finish before the kill.
    const FileDescriptor feed(::open(QFile::encodeName(source).constData(), O_WRONLY | O_CLOEXEC));
    // One mebibyte is more than a pipe holds by default, so the write returns only after the child
    // has read a good part of it.
    ASSERT_TRUE(feed.writeAll(QByteArray(1 << 20, 'v').constData(), 1 << 20));
    // Waits for bytes, not just for a file, so that the kill comes in the middle of the writing.
    // Hidden files count, as the unfinished copy may have a dot name.
    const auto written = [this] {
        for (const QFileInfo &entry : QDir(real()).entryInfoList(QDir::Files | QDir::Hidden))
            if (entry.size() > 0)
                return true;
        return false;
    };
    EXPECT_TRUE(test::waitUntil(written, 60000)) << "the copy never began";
    ::kill(copying, SIGKILL);
    ::waitpid(copying, nullptr, 0);
    // Hidden entries are left out here: a killed process cannot clean up after itself, so a
    // leftover under a dot name is allowed, but not one that shows.
    EXPECT_EQ(QDir(real()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Two failures, a target folder that is missing and a source that is missing; both give nullopt
// and leave the existing folder empty.
TEST_F(CopyUnderFreeName, GivesNothingAndLeavesNothingWhenItCannotCopy)
{
    EXPECT_EQ(SaveFolder::copyUnderFreeName(m_video, m_dir.filePath(QStringLiteral("missing")), QStringLiteral("a"),
                                            QStringLiteral("mp4")),
              std::nullopt);
    EXPECT_EQ(SaveFolder::copyUnderFreeName(m_dir.filePath(QStringLiteral("lib/gone.mp4")), folder(),
                                            QStringLiteral("a"), QStringLiteral("mp4")),
              std::nullopt);
    // The System filter also takes in broken links and special files, which the other filters pass
    // over.
    EXPECT_TRUE(QDir(folder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

// A copy under way shows nothing in the folder until it is whole: a quit that ends the
// program without waiting for it leaves no part of a file there. The source here is a pipe,
// which holds the copy partway for as long as the test needs.
TEST_F(CopyUnderFreeName, ACopyUnderWayShowsNothingUntilItIsWhole)
{
    const QString source = m_dir.filePath(QStringLiteral("lib/coming.mp4"));
    test::makeFifo(source);
    // The copy needs its own thread, since opening either end of a pipe blocks until the other end
    // is opened.
    auto copy = std::async(std::launch::async, [&] {
        return SaveFolder::copyUnderFreeName(source, folder(), QStringLiteral("name"), QStringLiteral("mp4"));
    });
    const QByteArray bytes(1 << 20, 'v');
    {
        // Closing the writer at the end of this block gives the copy its end of file. The folder
        // must be looked at inside the block, while the copy cannot be whole yet, and copy.get()
        // must stay outside it or it would wait forever.
        QFile writer(source);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // Taken in by the copy, all but what a pipe holds, once the write returns.
        ASSERT_EQ(writer.write(bytes), bytes.size());
        EXPECT_TRUE(QDir(folder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
            << "a part of the copy shows";
    }
    EXPECT_EQ(copy.get(), out(QStringLiteral("name.mp4")));
    EXPECT_EQ(m_dir.read(QStringLiteral("out/name.mp4")), bytes);
}

// A photo set shows under its name only once every file of it is whole there: a quit that
// ends the program partway leaves no part of a set. The folder is looked at over and over
// while the copy runs; afterwards nothing but the set is left in it.
TEST_F(CopyUnderFreeName, APhotoSetShowsUnderItsNameOnlyWhenWhole)
{
    // Six photos of 4 MiB, 24 MiB together, give the loop below time to look while the copy is
    // still running.
    const QByteArray photo(4 << 20, 'p');
    constexpr int kPhotos = 6;
    for (int index = 1; index <= kPhotos; ++index)
        m_dir.write(QStringLiteral("lib/C.photos/%1.jpg").arg(index), photo);
    const QString set = m_dir.filePath(QStringLiteral("lib/C.photos"));
    auto copy = std::async(std::launch::async, [&] {
        return SaveFolder::copyUnderFreeName(set, folder(), QStringLiteral("bo"), QString());
    });
    // Compares sizes only, which is cheap enough to repeat; a photo that is not there has size 0
    // and counts as not whole.
    const auto whole = [&] {
        for (int index = 1; index <= kPhotos; ++index) {
            if (QFileInfo(out(QStringLiteral("bo/%1.jpg").arg(index))).size() != photo.size())
                return false;
        }
        return true;
    };
    bool partShown = false;
    // Looks at least once, even if the copy has already finished, and stops at the first part
    // seen. The wait of zero seconds only asks whether the copy is done.
    do {
        const QStringList shown = QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // An empty folder is fine, and so is "bo" with its six photos at full size. The list is
        // read before the sizes, so a set that appears between the two is not taken for a part.
        partShown = !shown.isEmpty() && (shown != QStringList{QStringLiteral("bo")} || !whole());
    } while (!partShown && copy.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
    EXPECT_FALSE(partShown) << "a part of the set shows under a name";
    EXPECT_EQ(copy.get(), out(QStringLiteral("bo")));
    EXPECT_TRUE(whole());
    // Now hidden entries count as well: the loop above let a dot name pass while the copy ran, but
    // none may remain after it.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("bo")});
}

TEST(SaveFolderTrash, TrashFoldersAreNotAvailable)
{
    const test::TempDir dir;
    // Three kinds of trash directory name, with the folder directly inside or one level deeper.
    // The plain folder shows that the refusal comes from the trash name and not from the temporary
    // directory.
    for (const QString &name : {QStringLiteral(".Trash/x"), QStringLiteral(".Trash-1000/files/x"),
                                QStringLiteral(".Trashes/x"), QStringLiteral("plain/x")})
        QDir().mkpath(dir.filePath(name));
    EXPECT_FALSE(SaveFolder::isAvailable(dir.filePath(QStringLiteral(".Trash/x"))));
    EXPECT_FALSE(SaveFolder::isAvailable(dir.filePath(QStringLiteral(".Trash-1000/files/x"))));
    EXPECT_FALSE(SaveFolder::isAvailable(dir.filePath(QStringLiteral(".Trashes/x"))));
    EXPECT_TRUE(SaveFolder::isAvailable(dir.filePath(QStringLiteral("plain/x"))));
    EXPECT_FALSE(SaveFolder::isAvailable(dir.filePath(QStringLiteral("plain/missing"))));
    // A link into the trash is in the trash.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral(".Trash/x")), dir.filePath(QStringLiteral("alias"))));
    EXPECT_FALSE(SaveFolder::isAvailable(dir.filePath(QStringLiteral("alias"))));
}

// ---- the save folder ----

const QString kUnavailable = QStringLiteral("Your save folder isn't available, so the copy went to Downloads.");
// Given when no copy was made at all, whereas kUnavailable goes with a copy that did reach
// Downloads.
const QString kNoCopy = QStringLiteral("Couldn't put a copy in your save folder. The item is still in your Library.");

class SaveFolderTest : public testing::Test {
protected:
    // Made before a SaveFolder exists; tests that need Downloads missing remove it themselves.
    SaveFolderTest() { QDir().mkpath(downloads()); }

    QString downloads() const { return m_dir.filePath(QStringLiteral("Downloads")); }
    QString libraryRoot() const { return m_dir.filePath(QStringLiteral("Library")); }
    QString recordPath() const { return QDir(libraryRoot()).filePath(QStringLiteral("exports.json")); }

    // Each call acts as a start of the program: a new SaveFolder reads the record from disk, while
    // the preferences object is shared by the whole test. Revealing only notes the path in
    // m_revealed, so no file manager opens.
    std::unique_ptr<SaveFolder> makeFolder()
    {
        auto folder = std::make_unique<SaveFolder>(
            m_preferences, [this](const QString &path) { m_revealed << path; }, downloads());
        folder->loadRecord(libraryRoot());
        return folder;
    }

    // Creator and caption always give the stem "ann - Sunset", since the hashtag is dropped, so
    // the tests can foretell the copy's path; the kind decides the extension.
    SavedItem makeItem(MediaKind kind = MediaKind::Video)
    {
        return test::savedItem({.kind = kind,
                                .creator = QStringLiteral("ann"),
                                .caption = QStringLiteral("Sunset #sea"),
                                .byteCount = 20,
                                .createdAt = TimePoint::now()});
    }
    // Writes the item's source file into the library and returns its path. Calling it again for
    // the same item rewrites the same file.
    QString media(const SavedItem &item)
    {
        return m_dir.write(QStringLiteral("Library/Media/") + item.fileName(), "m");
    }

    // Runs the event loop until no copy is being made.
    static void waitForCopies(SaveFolder &folder)
    {
        QEventLoop loop;
        QObject::connect(&folder, &SaveFolder::changed, &loop, [&] {
            // changed can come while other copies are still being made, so the signal alone does
            // not end the wait.
            if (folder.exporting().isEmpty())
                loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a hang fails below, not forever
        // With nothing under way no further signal need come, and entering the loop would sit out
        // the whole timeout.
        if (!folder.exporting().isEmpty())
            loop.exec();
        ASSERT_TRUE(folder.exporting().isEmpty());
    }

    test::TempDir m_dir;
    PreferencesStore m_preferences{m_dir.filePath(QStringLiteral("preferences.json"))};
    QStringList m_revealed;
};

TEST_F(SaveFolderTest, WithoutAChoiceCopiesGoToDownloadsOnce)
{
    auto folder = makeFolder();
    EXPECT_EQ(folder->folder(), downloads());
    EXPECT_FALSE(folder->isCustom());
    const SavedItem item = makeItem();
    folder->exportItem(item, media(item), false);
    // The item counts as being exported as soon as exportItem returns, which is how the second
    // request below is recognised and makes no second copy.
    EXPECT_TRUE(folder->exporting().contains(item.id));
    folder->exportItem(item, media(item), false); // already being made
    waitForCopies(*folder);
    const QString copy = QDir(downloads()).filePath(QStringLiteral("ann - Sunset.mp4"));
    EXPECT_EQ(folder->existingCopy(item.id), copy);
    EXPECT_EQ(folder->notice(), std::nullopt);
    EXPECT_TRUE(m_revealed.isEmpty());

    folder->exportItem(item, media(item), false); // the recorded copy exists
    // Nothing was started, so there is no wait here; the single file in Downloads confirms it.
    EXPECT_TRUE(folder->exporting().isEmpty());
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files).size(), 1);
}

TEST_F(SaveFolderTest, TheRecordSurvivesARestartAndADeletedCopyIsMadeAgain)
{
    // An audio item, so the copy ends in .m4a instead of .mp4.
    const SavedItem item = makeItem(MediaKind::Audio);
    {
        // This SaveFolder is gone at the end of the block, so the next one can know of the copy
        // only from the record on disk.
        auto folder = makeFolder();
        folder->exportItem(item, media(item), false);
        waitForCopies(*folder);
    }
    auto folder = makeFolder();
    const QString copy = QDir(downloads()).filePath(QStringLiteral("ann - Sunset.m4a"));
    ASSERT_EQ(folder->existingCopy(item.id), copy);
    QFile::remove(copy);
    // The record still names the path, but existingCopy also asks whether the file is there, so
    // the next export makes a copy again.
    EXPECT_EQ(folder->existingCopy(item.id), std::nullopt);
    folder->exportItem(item, media(item), false);
    waitForCopies(*folder);
    EXPECT_EQ(folder->existingCopy(item.id), copy);
}

TEST_F(SaveFolderTest, ACopyMovedToTheTrashNoLongerCounts)
{
    auto folder = makeFolder();
    const SavedItem item = makeItem();
    folder->exportItem(item, media(item), false);
    waitForCopies(*folder);
    const QString trash = m_dir.filePath(QStringLiteral(".Trash"));
    QDir().mkpath(trash);
    ASSERT_TRUE(QFile::rename(*folder->existingCopy(item.id), QDir(trash).filePath(QStringLiteral("moved.mp4"))));
    // The link makes the recorded path exist again while leading into the trash. Looking only for
    // the path would still count the copy; its real place has to be followed.
    ASSERT_TRUE(QFile::link(QDir(trash).filePath(QStringLiteral("moved.mp4")),
                            QDir(downloads()).filePath(QStringLiteral("ann - Sunset.mp4"))));
    EXPECT_EQ(folder->existingCopy(item.id), std::nullopt);
}

TEST_F(SaveFolderTest, AChosenFolderTakesTheCopies)
{
    const QString chosen = m_dir.filePath(QStringLiteral("Chosen"));
    QDir().mkpath(chosen);
    auto folder = makeFolder();
    folder->choose(chosen);
    EXPECT_EQ(folder->folder(), chosen);
    EXPECT_TRUE(folder->isCustom());
    const SavedItem item = makeItem(MediaKind::Photos);
    // A photo set's media is a directory, so the parent of the photo is passed instead of
    // media(item).
    const QString set = QFileInfo(m_dir.write(QStringLiteral("Library/Media/set.photos/1.jpg"), "p")).absolutePath();
    folder->exportItem(item, set, false);
    waitForCopies(*folder);
    // Photo sets are copied as folders, so the name has no extension.
    EXPECT_EQ(folder->existingCopy(item.id), QDir(chosen).filePath(QStringLiteral("ann - Sunset")));
    EXPECT_EQ(folder->notice(), std::nullopt);
    // The choice is kept across restarts.
    EXPECT_EQ(makeFolder()->folder(), chosen);
}

TEST_F(SaveFolderTest, AFolderThatIsNotThereCannotBeChosen)
{
    auto folder = makeFolder();
    folder->choose(m_dir.filePath(QStringLiteral("missing")));
    EXPECT_EQ(folder->notice(), QStringLiteral("Stashwick can't use that folder. Choose another one."));
    EXPECT_FALSE(folder->isCustom());
    // A refused folder must not reach the preferences either, or the next start would take it up.
    EXPECT_FALSE(m_preferences.contains(SaveFolder::kFolderKey));
    folder->clearNotice();
    EXPECT_EQ(folder->notice(), std::nullopt);
}

TEST_F(SaveFolderTest, AChosenFolderThatWentAwayFallsBackToDownloadsAndComesBack)
{
    const QString chosen = m_dir.filePath(QStringLiteral("Chosen"));
    QDir().mkpath(chosen);
    auto folder = makeFolder();
    folder->choose(chosen);
    const QString trash = m_dir.filePath(QStringLiteral(".Trash"));
    QDir().mkpath(trash);
    // Moving the folder into the trash leaves its chosen path missing, which is what the export
    // below meets.
    ASSERT_TRUE(QDir().rename(chosen, QDir(trash).filePath(QStringLiteral("Chosen"))));

    const SavedItem first = makeItem();
    folder->exportItem(first, media(first), false);
    waitForCopies(*folder);
    EXPECT_EQ(folder->existingCopy(first.id), QDir(downloads()).filePath(QStringLiteral("ann - Sunset.mp4")));
    EXPECT_EQ(folder->notice(), kUnavailable);
    // The choice itself is kept while the folder is away; only folder(), the place in use now,
    // turns to Downloads.
    EXPECT_TRUE(folder->isCustom());
    EXPECT_EQ(folder->folder(), downloads());

    QDir().mkpath(chosen); // the folder is back
    const SavedItem second = makeItem();
    folder->exportItem(second, media(second), false);
    waitForCopies(*folder);
    // The returned folder is used without being chosen again. It is new and empty, so the name
    // needs no counter even though Downloads holds one like it.
    EXPECT_EQ(folder->existingCopy(second.id), QDir(chosen).filePath(QStringLiteral("ann - Sunset.mp4")));
}

TEST_F(SaveFolderTest, NoFolderToCopyIntoLeavesANoticeAndNoRecord)
{
    QDir(downloads()).removeRecursively();
    auto folder = makeFolder();
    const SavedItem item = makeItem();
    // Asks for a reveal as well, to show that a failed copy reveals nothing.
    folder->exportItem(item, media(item), true);
    waitForCopies(*folder);
    EXPECT_EQ(folder->notice(), kNoCopy);
    EXPECT_EQ(folder->existingCopy(item.id), std::nullopt);
    EXPECT_FALSE(QFile::exists(recordPath()));
    EXPECT_TRUE(m_revealed.isEmpty());
}

// A copy that cannot be made says so once, not at every save after it: again only once a
// copy in between went where it should, a folder was chosen, or the user asked to see it.
TEST_F(SaveFolderTest, ACopyNoticeIsGivenOnceWhileItHolds)
{
    const QString chosen = m_dir.filePath(QStringLiteral("Chosen"));
    // The rows run in order and each starts from the state the last one left, so moving or
    // removing one changes what the later ones expect. An empty before changes nothing on disk.
    const struct {
        const char *name;
        std::function<void(SaveFolder &)> before;
        bool reveal;
        std::optional<QString> notice;
    } saves[] = {
        {"no Downloads folder", [&](SaveFolder &) { QDir(downloads()).removeRecursively(); }, false, kNoCopy},
        {"still none", {}, false, std::nullopt},
        {"still none, the copy asked for", {}, true, kNoCopy},
        {"still none, then", {}, false, std::nullopt},
        {"a Downloads folder again", [&](SaveFolder &) { QDir().mkpath(downloads()); }, false, std::nullopt},
        {"gone again", [&](SaveFolder &) { QDir(downloads()).removeRecursively(); }, false, kNoCopy},
        {"a folder chosen that then goes away",
         [&](SaveFolder &folder) {
             // Downloads is missing after the row above. It has to be back so that the export can
             // fall back to it and give kUnavailable, not kNoCopy.
             QDir().mkpath(downloads());
             QDir().mkpath(chosen);
             folder.choose(chosen);
             QDir(chosen).removeRecursively();
         },
         false, kUnavailable},
        {"still away", {}, false, std::nullopt},
        {"chosen again, then away again",
         [&](SaveFolder &folder) {
             // Choosing the folder again is enough to bring the notice back, although no copy went
             // there in between.
             QDir().mkpath(chosen);
             folder.choose(chosen);
             QDir(chosen).removeRecursively();
         },
         false, kUnavailable},
    };
    // One SaveFolder goes through the whole table, since whether a notice is given depends on the
    // saves before it.
    auto folder = makeFolder();
    for (const auto &save : saves) {
        SCOPED_TRACE(save.name);
        if (save.before)
            save.before(*folder);
        // Empties the notice before each save, so one seen afterwards comes from that save.
        // Clearing does not make a standing trouble count as new: "still none" expects no notice.
        folder->clearNotice();
        const SavedItem item = makeItem();
        folder->exportItem(item, media(item), save.reveal);
        waitForCopies(*folder);
        EXPECT_EQ(folder->notice(), save.notice);
    }
}

TEST_F(SaveFolderTest, RevealMakesTheCopyFirstWhenThereIsNone)
{
    auto folder = makeFolder();
    const SavedItem item = makeItem();
    folder->reveal(item, media(item));
    waitForCopies(*folder);
    const QString copy = QDir(downloads()).filePath(QStringLiteral("ann - Sunset.mp4"));
    // The revealed path is canonical, so the expected one is resolved too, in case the temporary
    // directory is reached through a link.
    EXPECT_EQ(m_revealed, QStringList{QFileInfo(copy).canonicalFilePath()});
    // The copy exists by now, so the reveal happens within the call and no wait is needed; the
    // file count shows that no second copy was made.
    folder->reveal(item, media(item));
    EXPECT_EQ(m_revealed.size(), 2);
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files).size(), 1);
}

TEST_F(SaveFolderTest, PruneRewritesTheRecordOnlyWhenItForgetsACopy)
{
    auto folder = makeFolder();
    const SavedItem item = makeItem();
    folder->exportItem(item, media(item), false);
    waitForCopies(*folder);
    // Replaces the record behind the SaveFolder's back, while its memory still holds the item. Any
    // rewrite would wipe the marker out.
    writeFileAtomically(recordPath(), "{} marker"); // shows whether the record is rewritten
    // An id without a recorded copy changes nothing, so the marker must stay.
    folder->prune({QUuid::createUuid()});
    EXPECT_EQ(readFileCapped(recordPath(), 100), "{} marker");
    // The ids given are those to forget. The item was the only entry, so the record is written
    // anew from memory as an empty object.
    folder->prune({item.id, QUuid::createUuid()});
    EXPECT_EQ(readFileCapped(recordPath(), 100), "{}");
    EXPECT_EQ(folder->existingCopy(item.id), std::nullopt);
    // Pruning forgets the copy but does not delete the user's file.
    EXPECT_TRUE(QFile::exists(QDir(downloads()).filePath(QStringLiteral("ann - Sunset.mp4"))));
}

// The record is read at start: a pipe, a link to an endless device, a folder or a huge file
// in its place is refused at once and reads as no record. A hang fails by the run's limit.
TEST_F(SaveFolderTest, ASpecialFileInPlaceOfTheRecordReadsAsNone)
{
    const QUuid id = QUuid::createUuid();
    QDir().mkpath(libraryRoot());
    for (const test::SpecialFile &special : test::kSpecialFiles) {
        // Clears away the special file of the round before, so that the next can be made at the
        // same path.
        removeQuietly(recordPath());
        special.make(recordPath());
        EXPECT_EQ(makeFolder()->existingCopy(id), std::nullopt) << special.name;
    }
}

TEST_F(SaveFolderTest, AnUndecodableRecordIsEmpty)
{
    const QString copy = m_dir.write(QStringLiteral("Downloads/x.mp4"), "c");
    const QUuid id = QUuid::createUuid();
    // Text that is not JSON, an array in place of the object, a number in place of a path, and a
    // good entry beside a key that is no id. In the last case the good entry is dropped too: one
    // bad entry voids the whole record.
    for (const QByteArray &record :
         {QByteArray("not json"), QByteArray("[]"), "{\"" + uuidText(id).toUtf8() + "\": 5}",
          "{\"" + uuidText(id).toUtf8() + "\": \"" + copy.toUtf8() + "\", \"nope\": \"" + copy.toUtf8() + "\"}"}) {
        m_dir.write(QStringLiteral("Library/exports.json"), record);
        EXPECT_EQ(makeFolder()->existingCopy(id), std::nullopt) << record.toStdString();
    }
    // The same id and path on their own are accepted, so the refusals above came from the form of
    // the record and not from the copy it names.
    m_dir.write(QStringLiteral("Library/exports.json"),
                "{\"" + uuidText(id).toUtf8() + "\": \"" + copy.toUtf8() + "\"}");
    EXPECT_EQ(makeFolder()->existingCopy(id), copy);
}

} // namespace
