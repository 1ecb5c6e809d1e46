/*
 * Runs SavePipeline::extractAudio on small media files and checks what it leaves in the output
 * folder: a playable M4A on success, nothing after a refusal or a cancellation. One parameterized
 * suite takes sources that yield sound, another takes sources refused with a particular
 * LinkVideoError, and single tests cover repeated calls, awkward paths and cancelling. Sources
 * stay out of the folder the output goes to, so counting the files there is enough to find
 * leftovers.
 */
#include "pipeline/AudioExtraction.h"

#include "net/LinkVideoError.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace stashwick;
using namespace stashwick::test;

namespace {

// The sine source is mono, so a case that expects two channels has to widen it with -ac or a pan
// filter.
const QStringList kTone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};

// Hashes the contents only, so equal digests before and after a call mean the source's bytes are
// the same.
QByteArray digest(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// Lists regular files directly in the folder; subfolders and hidden names are left out.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

// A WAV header that announces `dataBytes` of 16-bit mono sound at 44.1 kHz.
QByteArray wavHeader(quint32 dataBytes)
{
    QByteArray header;
    // The value's bytes are copied in the machine's own order, which is what RIFF's little-endian
    // fields need on a little-endian machine.
    auto u32 = [&](quint32 v) { header.append(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](quint16 v) { header.append(reinterpret_cast<const char *>(&v), 2); };
    header.append("RIFF");
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's head make 36, then the samples.
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    // The format chunk's 16 bytes are PCM (1), one channel, the sample rate, 44100 * 2 = 88200
    // bytes per second, 2 bytes per frame and 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    header.append("data");
    u32(dataBytes);
    return header;
}

// The fixture is a function, so its file is made when the test runs and not when the list of cases
// is built; channels and duration are what the output must have, not the source.
struct SoundCase {
    const char *name;
    std::function<QString()> fixture;
    int channels;
    double duration;
};
// GoogleTest finds this by argument type and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const SoundCase &c, std::ostream *out)
{
    *out << c.name;
}

class ExtractsSound : public testing::TestWithParam<SoundCase> {};

TEST_P(ExtractsSound, ToAPlayableM4aBesideAnUntouchedSource)
{
    const SoundCase &c = GetParam();
    const QString source = c.fixture();
    const QByteArray before = digest(source);
    TempDir folder;

    const QString output = SavePipeline::extractAudio(source, folder.path(), CancellationToken());

    EXPECT_EQ(QFileInfo(output).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    // The name must be an upper-case UUID, so it takes nothing from the source's own name.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.m4a$")
                    .match(QFileInfo(output).fileName())
                    .hasMatch())
        << QFileInfo(output).fileName().toStdString();
    const MediaFixtures::MediaProbe probe = MediaFixtures::probe(output);
    EXPECT_EQ(probe.majorBrand, "M4A ");
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.videoTracks, 0);
    EXPECT_EQ(probe.channels, c.channels);
    // AAC holds whole frames of 1024 samples, about 23 ms at 44.1 kHz, so the length can differ
    // slightly from the source's.
    EXPECT_NEAR(probe.duration, c.duration, 0.1);
    EXPECT_TRUE(MediaFixtures::decodesCleanly(output));
    EXPECT_EQ(digest(source), before);
    EXPECT_EQ(filesIn(folder.path()).size(), 1);
}

// The cases vary container, codec, sample rate and channel count. The MP3 with a cover matters for
// the check on video tracks: its picture must not reach the output as one.
INSTANTIATE_TEST_SUITE_P(
    Formats, ExtractsSound,
    testing::Values(
        SoundCase{"VideoWithAac", MediaFixtures::videoWithSound, 1, 2.0},
        SoundCase{"Mpeg4Audio", MediaFixtures::soundOnlyMpeg4, 1, 1.0},
        SoundCase{"Mp3WithTag", MediaFixtures::taggedMp3, 1, 1.0},
        SoundCase{"Mp3WithCover", MediaFixtures::mp3WithCover, 1, 1.0},
        SoundCase{"AdtsAac",
                  [] {
                      return MediaFixtures::make("adts.aac", kTone + QStringList{"-c:a", "aac"});
                  },
                  1, 1.0},
        SoundCase{"Wav8kHz",
                  [] {
                      return MediaFixtures::make(
                          "low.wav", {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1", "-c:a", "pcm_s16le"});
                  },
                  1, 1.0},
        SoundCase{"FlacSurround",
                  [] {
                      // The pan filter copies the mono tone into all six channels; the expected
                      // count of 2 requires them to be mixed down to stereo.
                      return MediaFixtures::make(
                          "surround.flac",
                          kTone + QStringList{"-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "flac"});
                  },
                  2, 1.0},
        SoundCase{"OggVorbis",
                  [] {
                      return MediaFixtures::make("vorbis.ogg", kTone + QStringList{"-ac", "2", "-c:a", "libvorbis"});
                  },
                  2, 1.0},
        SoundCase{"WebmOpus",
                  [] {
                      return MediaFixtures::make("opus.webm", kTone + QStringList{"-ac", "2", "-c:a", "libopus"});
                  },
                  2, 1.0}),
    [](const testing::TestParamInfo<SoundCase> &info) { return std::string(info.param.name); });

// The fixture receives a folder that lives as long as the test, for cases that write their own
// source or name one that does not exist.
struct RefusalCase {
    const char *name;
    std::function<QString(const TempDir &)> fixture;
    LinkVideoError expected;
};
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusesSource : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusesSource, WithItsErrorAndLeavesNothing)
{
    const RefusalCase &c = GetParam();
    TempDir sources;
    const QString source = c.fixture(sources);
    TempDir folder;
    try {
        // An exception of another type passes the catch below and fails the test through
        // GoogleTest, so only a LinkVideoError is compared.
        SavePipeline::extractAudio(source, folder.path(), CancellationToken());
        ADD_FAILURE() << "extraction succeeded";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, c.expected) << error.what();
    }
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

// Expected for sources that cannot be read and also, further down, for an output folder that does
// not exist.
const LinkVideoError kUnreadable = LinkVideoError::parseFailed("unreadable media");

// The cases keep three outcomes apart: media that opens but has no sound track gives noAudio,
// content that cannot be opened gives kUnreadable, and a sound track announcing zero samples gives
// notAVideo.
INSTANTIATE_TEST_SUITE_P(
    Sources, RefusesSource,
    testing::Values(
        RefusalCase{"VideoWithoutSound", [](const TempDir &) { return MediaFixtures::silentVideo(); },
                    LinkVideoError::noAudio()},
        RefusalCase{"Mpeg4WithoutTracks", [](const TempDir &) { return MediaFixtures::emptyMpeg4(); },
                    LinkVideoError::noAudio()},
        RefusalCase{"TextNamedMp4", [](const TempDir &) { return MediaFixtures::textNamedMp4(); }, kUnreadable},
        RefusalCase{"TruncatedVideo", [](const TempDir &) { return MediaFixtures::truncatedVideo(); }, kUnreadable},
        RefusalCase{"MissingFile", [](const TempDir &dir) { return dir.filePath("gone.mp4"); }, kUnreadable},
        // Formats outside the expected ones are not opened, whatever the file is called.
        RefusalCase{"AviVideo",
                    [](const TempDir &) {
                        // The sound is the same kind of 16-bit PCM that the WAV case accepts, so
                        // the container alone decides the refusal.
                        return MediaFixtures::make("sound.avi", kTone + QStringList{"-c:a", "pcm_s16le"});
                    },
                    kUnreadable},
        RefusalCase{"PlaylistNamedMp4",
                    [](const TempDir &dir) {
                        // An HLS playlist under a video's name: following it would mean an HTTP
                        // request for its segment, so it has to be refused by its content.
                        return dir.write("playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n"
                                                         "http://127.0.0.1:9/part.ts\n#EXT-X-ENDLIST\n");
                    },
                    kUnreadable},
        RefusalCase{"WavOfNoSamples", [](const TempDir &dir) { return dir.write("empty.wav", wavHeader(0)); },
                    LinkVideoError::notAVideo()}),
    [](const testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// Source and folder are the same both times, so only a fresh name for each output keeps the second
// from replacing the first.
TEST(ExtractAudio, TwoExtractionsMakeTwoFiles)
{
    TempDir folder;
    const QString first = SavePipeline::extractAudio(MediaFixtures::taggedMp3(), folder.path(), CancellationToken());
    const QString second = SavePipeline::extractAudio(MediaFixtures::taggedMp3(), folder.path(), CancellationToken());
    EXPECT_NE(first, second);
    EXPECT_EQ(filesIn(folder.path()).size(), 2);
}

// Where a path is handed over as a URL, text before a colon can pass for a protocol name; here all
// of it must be taken as a file path.
TEST(ExtractAudio, ReadsAFileWhoseNameHoldsAColon)
{
    TempDir dir;
    const QString source = dir.filePath("tone:take 2.m4a");
    ASSERT_TRUE(QFile::copy(MediaFixtures::soundOnlyMpeg4(), source));
    TempDir folder;
    EXPECT_TRUE(QFileInfo::exists(SavePipeline::extractAudio(source, folder.path(), CancellationToken())));
}

// The output's context is made before its file is opened; a failed open must free it
// (LeakSanitizer reports it otherwise).
TEST(ExtractAudio, AnOutputFolderThatIsNotThereFailsAsUnwritable)
{
    TempDir dir;
    const QString missing = dir.filePath("gone");
    try {
        SavePipeline::extractAudio(MediaFixtures::taggedMp3(), missing, CancellationToken());
        ADD_FAILURE() << "extraction succeeded";
    } catch (const LinkVideoError &error) {
        EXPECT_EQ(error, kUnreadable) << error.what();
    }
    // The extraction must not create the absent folder either.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The source is one that extracts well in the suite above, so the token is the only reason to
// stop.
TEST(ExtractAudio, CancelledBeforeItStartsWritesNothing)
{
    TempDir folder;
    CancellationToken token;
    token.cancel();
    EXPECT_THROW(SavePipeline::extractAudio(MediaFixtures::videoWithSound(), folder.path(), token), CancelledError);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

// The source is a pipe that the test feeds, so the extraction is certainly midway (its
// output exists, its reader waits for more sound) when the save is cancelled.
TEST(ExtractAudio, CancelledMidwayRemovesItsOutput)
{
    // Should the extraction close its end of the pipe early, a write would otherwise raise SIGPIPE
    // and kill the whole test program; ignored, the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
    TempDir folder;
    TempDir sources;
    const QString pipe = sources.filePath("sound.wav");
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0600), 0);
    CancellationToken token;
    std::exception_ptr failure;
    // Opening a pipe blocks until both ends are open, so reader and writer need separate threads.
    // An exception leaving the thread's function would end the program, hence it is stored and
    // examined after join().
    std::thread extraction([&] {
        try {
            SavePipeline::extractAudio(pipe, folder.path(), token);
        } catch (...) {
            failure = std::current_exception();
        }
    });

    // Returns once the extraction has opened the pipe for reading.
    const int writer = open(pipe.toUtf8().constData(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const QByteArray silence(88200, '\0'); // one second
    // More than the reader looks at before it starts (its stream analysis reads five seconds).
    const QByteArray start = wavHeader(20 * 88200) + silence.repeated(8);
    // The header announces 20 seconds but only 8 are sent, so the reader still expects 12 more and
    // cannot finish by itself.
    EXPECT_EQ(write(writer, start.constData(), start.size()), start.size());
    QElapsedTimer waited;
    waited.start();
    // The output's appearance shows that writing has begun; the 20 second limit keeps a failure
    // from hanging the test.
    while (filesIn(folder.path()).isEmpty() && waited.elapsed() < 20000)
        QThread::msleep(5);
    // EXPECT rather than ASSERT, because the thread must still be cancelled and joined when this
    // fails.
    EXPECT_EQ(filesIn(folder.path()).size(), 1) << "the extraction never began writing";

    // Cancelling comes before the next write, so a reader woken by that data finds the token
    // already cancelled. The write's result is ignored since the reader may have gone by then.
    token.cancel();
    (void)!write(writer, silence.constData(), silence.size());
    // Closing the last writer gives a reader that still waits an end of file, so join() cannot
    // wait on the pipe forever.
    close(writer);
    extraction.join();

    // Rethrowing a null exception_ptr is undefined, so the test has to stop here if nothing was
    // thrown.
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), CancelledError);
    EXPECT_TRUE(filesIn(folder.path()).isEmpty());
}

} // namespace
