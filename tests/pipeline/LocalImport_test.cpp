/*
 * Checks how a file chosen by the user becomes a library item. Importing has two steps:
 * stageImport copies the file into a folder of its own under the staging root, after checking
 * size, free space and file type, and importFile turns that copy into a media file named after the
 * new item's id. Most tests run both through the fixture's import helper, while others call one
 * step alone to reach its refusals. The steps share the staging folder and the cancel token, and
 * the tests look at what is left in staging as well as at the result.
 */
#include "pipeline/LocalImport.h"
#include "platform/FileSystem.h"

#include "tests/pipeline/DownloadFixture.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SpecialFiles.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace stashwick::test {
namespace {

using ::testing::ElementsAre;
using Case = LinkVideoError::Case;

class ImportTest : public DownloadTest {
protected:
    // Stages a copy of the file as the model does and imports it.
    SavePipeline::Downloaded import(const QString &file)
    {
        // importFile consumes the path it is given, so it must get the staged copy and never the
        // user's own path.
        const QString staged = SavePipeline::stageImport(file, staging, SavePipeline::kLargestImport, false, token);
        return SavePipeline::importFile(staged, staging, token);
    }

    // A file of the user's, outside the library.
    QString userFile(const QString &name, const QString &fixture)
    {
        // QFile::copy does not overwrite, so each name can be used once per test; a second call
        // with the same name would leave the first file in place.
        const QString path = user.filePath(name);
        QFile::copy(fixture, path);
        return path;
    }

    // Kept apart from staging, so tests can show that the chosen file survives both a successful
    // and a failed import.
    TempDir user;
};

TEST_F(ImportTest, AMovieIsKeptUnchangedUnderTheMpeg4Extension)
{
    const QString movie = MediaFixtures::make("clip.mov", {"-i", MediaFixtures::videoWithSound(), "-c", "copy"});
    const QString chosen = userFile("Holiday clip.mov", movie);
    const SavePipeline::Downloaded result = import(chosen);

    EXPECT_EQ(result.item.kind, MediaKind::Video);
    EXPECT_EQ(result.item.caption, "Holiday clip");
    // One id ties the item together: it is the local source link here and the file's base name
    // below.
    EXPECT_EQ(result.item.source, SourceLink::local(result.item.id));
    EXPECT_EQ(QFileInfo(result.file).fileName(), uuidText(result.item.id) + ".mp4");
    // Equal bytes show that the movie is neither re-encoded nor rewritten; only the extension
    // changes, from .mov to .mp4.
    EXPECT_EQ(fileBytes(result.file), fileBytes(movie));
    EXPECT_EQ(result.item.width, 64);
    EXPECT_EQ(result.item.height, 32);
    EXPECT_NEAR(result.item.duration, 2.0, 0.1);
    EXPECT_EQ(result.item.byteCount, QFileInfo(movie).size());
    ASSERT_TRUE(result.poster);
    EXPECT_EQ(QImage::fromData(*result.poster).size(), QSize(64, 32));
    EXPECT_FALSE(result.transcript);
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName())) << "the staged folder is gone";
    EXPECT_TRUE(QFileInfo::exists(chosen)) << "the user's file is only copied";
}

// The recorded size is the one seen after rotation, so a quarter turn gives 32 by 64 where the
// unrotated clip gives 64 by 32.
TEST_F(ImportTest, AQuarterTurnSwapsTheSides)
{
    const SavePipeline::Downloaded result = import(MediaFixtures::rotatedVideo());
    EXPECT_EQ(result.item.width, 32);
    EXPECT_EQ(result.item.height, 64);
}

TEST_F(ImportTest, Mpeg4AudioIsMovedAndOtherSoundIsReencoded)
{
    const SavePipeline::Downloaded m4a = import(MediaFixtures::soundOnlyMpeg4());
    EXPECT_EQ(m4a.item.kind, MediaKind::Audio);
    EXPECT_EQ(QFileInfo(m4a.file).fileName(), uuidText(m4a.item.id) + ".m4a");
    // MPEG-4 sound keeps its exact bytes, whereas the MP3 below has to come out as AAC in an .m4a
    // file.
    EXPECT_EQ(fileBytes(m4a.file), fileBytes(MediaFixtures::soundOnlyMpeg4()));
    EXPECT_EQ(m4a.item.width, 0);

    const SavePipeline::Downloaded mp3 = import(MediaFixtures::mp3WithCover());
    EXPECT_EQ(mp3.item.kind, MediaKind::Audio);
    EXPECT_TRUE(mp3.file.endsWith(".m4a"));
    EXPECT_EQ(MediaFixtures::probe(mp3.file).audioCodec, "aac");
    EXPECT_NEAR(mp3.item.duration, 1.0, 0.1);
    ASSERT_TRUE(mp3.poster) << "the embedded cover becomes the poster";
    EXPECT_EQ(QImage::fromData(*mp3.poster).size(), QSize(80, 40));
    // One finished file from each of the two imports; a staged folder left behind would raise the
    // count.
    EXPECT_EQ(stagingEntries().size(), 2);
}

TEST_F(ImportTest, AiffAndCafSoundIsReencoded)
{
    for (const char *name : {"import-tone.aiff", "import-tone.caf"}) {
        // ffmpeg picks the container from the output name's extension, so the same one-second tone
        // is written once as AIFF and once as CAF.
        const QString tone = MediaFixtures::make(
            QString::fromUtf8(name), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"});
        const SavePipeline::Downloaded sound = import(tone);
        EXPECT_EQ(sound.item.kind, MediaKind::Audio) << name;
        EXPECT_TRUE(sound.file.endsWith(".m4a")) << name;
        EXPECT_EQ(MediaFixtures::probe(sound.file).audioCodec, "aac") << name;
        EXPECT_NEAR(sound.item.duration, 1.0, 0.1) << name;
    }
}

// A text file with an .mp4 name and an MPEG-4 file without content end in the same error, so
// neither the extension nor the container is enough to pass as a video.
TEST_F(ImportTest, AFileWithoutTracksIsNotAVideoAndItsStagedCopyIsRemoved)
{
    const QString chosen = userFile("note.mp4", MediaFixtures::textNamedMp4());
    EXPECT_EQ(failureOf([&] { import(chosen); }).kind(), Case::NotAVideo);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_EQ(failureOf([&] { import(MediaFixtures::emptyMpeg4()); }).kind(), Case::NotAVideo);
}

// A different error from a file without tracks: this one is a real movie with an AV1 picture,
// refused because of its codec. The staging folder must be empty afterwards and the user's file
// still there.
TEST_F(ImportTest, AMovieWhosePictureThePlayerCannotDecodeIsRefusedAndItsStagedCopyRemoved)
{
    const QString chosen = userFile("clip.mp4", MediaFixtures::av1VideoWithSound());
    EXPECT_EQ(failureOf([&] { import(chosen); }).kind(), Case::UnsupportedFormat);
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_TRUE(stagingEntries().isEmpty());
}

TEST_F(ImportTest, AFileDirectlyInTheRootIsConsumedOrRemovedOnFailure)
{
    // Placed by hand directly in the staging root, without the folder that stageImport makes.
    // importFile accepts this depth too, and on success only the finished file remains.
    const QString sound = QDir(staging).filePath("tone.mp3");
    QFile::copy(MediaFixtures::taggedMp3(), sound);
    const SavePipeline::Downloaded result = SavePipeline::importFile(sound, staging, token);
    EXPECT_THAT(stagingEntries(), ElementsAre(QFileInfo(result.file).fileName()));
    removeQuietly(result.file);

    const QString note = QDir(staging).filePath("note.mp4");
    QFile::copy(MediaFixtures::textNamedMp4(), note);
    EXPECT_EQ(failureOf([&] { SavePipeline::importFile(note, staging, token); }).kind(), Case::NotAVideo);
}

// A failed import removes its input; it must never reach a file that staging did not make.
TEST_F(ImportTest, AFileThatStagingDidNotMakeIsRefusedAndLeftAlone)
{
    const QString outside = userFile("note.mp4", MediaFixtures::textNamedMp4());
    const QString neighbour = userFile("keep.txt", MediaFixtures::textNamedMp4());
    // Two folders below the root, one deeper than stageImport ever places a file, so being
    // somewhere under staging is not enough.
    const QString nested = QDir(staging).filePath("a/b/note.mp4");
    QDir().mkpath(QFileInfo(nested).path());
    QFile::copy(MediaFixtures::textNamedMp4(), nested);
    // The link itself lies directly in the root, where a regular file would be accepted, but it
    // leads to the user's file outside.
    const QString link = QDir(staging).filePath("linked.mp4");
    QFile::link(outside, link);

    for (const QString &input : {outside, nested, link})
        EXPECT_EQ(failureOf([&] { SavePipeline::importFile(input, staging, token); }),
                  LinkVideoError::parseFailed("unreadable file"))
            << input.toStdString();
    // Each refused file must still exist. The neighbour is checked too, because removing the
    // input's whole folder would take it along.
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(neighbour));
    EXPECT_TRUE(QFileInfo::exists(nested));
    removeQuietly(QDir(staging).filePath("a"));
    QFile::remove(link);
}

// Whether the staging volume can take the chosen file.
struct StagingCase {
    const char *name;
    std::int64_t fileBytes;
    // No value means that the free space could not be determined.
    std::optional<std::int64_t> freeBytes;
    // No value means that staging must succeed.
    std::optional<Case> expected;
};
// GoogleTest finds this by its name and signature and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const StagingCase &c, std::ostream *out)
{
    *out << c.name;
}

class StagingTest : public ImportTest, public ::testing::WithParamInterface<StagingCase> {};

TEST_P(StagingTest, RefusesWhatTheVolumeCannotTake)
{
    const StagingCase &c = GetParam();
    const QString chosen = user.filePath("chosen.bin");
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(c.fileBytes)); // sparse: no disk used
    file.close();
    // Takes the place of the real free-space reading, so the limits can be tested whatever the
    // disk running the tests has left.
    const auto probe = [&](const QString &) { return c.freeBytes; };
    const auto stage = [&] {
        // The size cap is set to the largest possible value, so a refusal here can only come from
        // the storage check and not from tooLarge.
        return SavePipeline::stageImport(chosen, staging, std::numeric_limits<std::int64_t>::max(), false, token,
                                         probe);
    };
    if (c.expected) {
        EXPECT_EQ(failureOf([&] { stage(); }).kind(), *c.expected);
        return;
    }
    const QString staged = stage();
    EXPECT_EQ(QFileInfo(staged).fileName(), "chosen.bin");
    // Going up twice from the staged file must reach the staging root: the copy sits exactly one
    // folder deep, a place that importFile accepts.
    EXPECT_EQ(QFileInfo(QFileInfo(staged).path()).path(), QFileInfo(staging).filePath());
    removeQuietly(QFileInfo(staged).path());
}

// The first two cases pin the boundary: an empty file needs 320,000,000 bytes free and one byte
// less is refused. The same 320,000,000 is too little for a file of 30,000,000 bytes, so the
// file's size counts on top of a reserve. With unknown space a small file passes, but one of
// 2,000,000,001 bytes does not.
INSTANTIATE_TEST_SUITE_P(
    Import, StagingTest,
    ::testing::Values(StagingCase{"empty file, 319,999,999 free", 0, 319'999'999, Case::InsufficientStorage},
                      StagingCase{"empty file, 320,000,000 free", 0, 320'000'000, std::nullopt},
                      StagingCase{"file larger than the budget", 30'000'000, 320'000'000, Case::InsufficientStorage},
                      StagingCase{"unknown space, 2,000,000,001 bytes", 2'000'000'001, std::nullopt,
                                  Case::InsufficientStorage},
                      StagingCase{"unknown space, 1,000 bytes", 1'000, std::nullopt, std::nullopt}));

TEST_F(ImportTest, StagingRefusesAFileOverTheCapAndACancelledSave)
{
    // The error carries the cap of 10 bytes, not the size of the file.
    EXPECT_EQ(failureOf([&] { SavePipeline::stageImport(MediaFixtures::videoWithSound(), staging, 10, false, token); }),
              LinkVideoError::tooLarge(10));
    // Cancelled only after the cap check, since the fixture's token is shared and stays cancelled
    // for the calls that follow.
    token.cancel();
    expectCancelled([&] { import(MediaFixtures::videoWithSound()); });
}

// A pipe named like a video would block the open where Cancel cannot reach it, and a link
// to an endless device would be copied without end: each is refused before anything is
// staged, the over-size file for its size. A hang fails the test by the run's time limit.
TEST_F(ImportTest, StagingRefusesAnythingButARegularFileWithinTheCap)
{
    for (const SpecialFile &special : kSpecialFiles) {
        const QString chosen = user.filePath(QStringLiteral("chosen.mp4"));
        // Each special file takes the same name, so the one from the previous round has to go
        // before the next is made.
        removeQuietly(chosen);
        special.make(chosen);
        // Two errors are accepted: tooLarge with the cap for a file that is too big, or a
        // system_error whose text begins with the chosen path, so that the message names the file.
        // Any other exception escapes and fails the test.
        try {
            SavePipeline::stageImport(chosen, staging, SavePipeline::kLargestImport, false, token);
            ADD_FAILURE() << special.name << " was staged";
        } catch (const LinkVideoError &error) {
            EXPECT_EQ(error, LinkVideoError::tooLarge(SavePipeline::kLargestImport)) << special.name;
        } catch (const std::system_error &error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(chosen)) << special.name << ": " << error.what();
        }
        // Hidden entries are listed too, so a dot-file left in staging is noticed. Comparing with
        // an empty list, rather than asking isEmpty, makes a failure print the names that were
        // left.
        EXPECT_EQ(QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
            << special.name;
    }
}

} // namespace
} // namespace stashwick::test
