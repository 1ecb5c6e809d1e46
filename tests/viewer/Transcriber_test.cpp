/*
 * Runs the Transcriber on small media files, with a fake engine in the recogniser's place that
 * counts the samples it gets and answers with prepared results. Each transcription goes through
 * the fixture, which collects the reported progress and passes a token that a test can cancel from
 * inside the engine's callback. The later tests need no sound: they check against a fake inventory
 * when a language needs its model and which reservations are released to make room.
 */
#include "tests/support/MediaFixtures.h"
#include "tests/viewer/FakeSpeechEngine.h"
#include "tests/viewer/SpeechPrinters.h"
#include "viewer/speech/Transcriber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace stashwick;
using namespace stashwick::test;
using Status = SpeechModelInventory::Status;

namespace {

// Both the rate and the channel count differ from what the engine takes, so the sound has to be
// resampled and mixed down.
QString threeSecondStereoTone()
{
    return MediaFixtures::make("tone-44k-stereo-3s.wav", {"-f", "lavfi", "-i", "sine=f=440:sample_rate=44100:d=3",
                                                          "-ac", "2", "-c:a", "pcm_s16le"});
}

// One second of sound whose first sample is presented at half a second.
QString toneStartingLate()
{
    return MediaFixtures::make("tone-from-half-second.mkv", {"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "pcm_s16le",
                                                             "-output_ts_offset", "0.5"});
}

// A result with one run of text. The leading space is there on purpose: the tests expect cues
// without it.
RecognitionResult heard(const QString &text, double start, double end)
{
    return {{start, end}, {{" " + text, SpeechTimeRange{start, end}}}};
}

class TranscriberTest : public testing::Test {
protected:
    Transcript transcribe(const QString &path, double duration)
    {
        return Transcriber::transcribe(
            engine, path, "en-US", duration, [this](double f) { reported << f; }, token);
    }

    FakeSpeechEngine engine;
    CancellationToken token;
    QList<double> reported;
};

TEST_F(TranscriberTest, FeedsTheFirstAudioTrackInTheRecognisersFormat)
{
    engine.finalResults = {heard("hello", 1.0, 1.5)};
    const Transcript transcript = transcribe(threeSecondStereoTone(), 3);
    // Three seconds of 44.1 kHz stereo become three seconds of 8 kHz mono.
    EXPECT_NEAR(engine.samplesTaken(), 3 * 8000, 200);
    EXPECT_EQ(transcript, (Transcript{"en-US", {{1.0, 1.5, "hello"}}}));
}

TEST_F(TranscriberTest, CueTimesFollowTheFilesClockFromItsFirstSample)
{
    engine.finalResults = {heard("late", 0.25, 0.75)};
    const Transcript transcript = transcribe(toneStartingLate(), 1);
    ASSERT_EQ(transcript.cues.size(), 1);
    // The engine counts from the first sample it gets, which the file presents at 0.5 s: 0.25
    // becomes 0.75 and 0.75 becomes 1.25. These values are exact in binary.
    EXPECT_DOUBLE_EQ(transcript.cues[0].start, 0.75);
    EXPECT_DOUBLE_EQ(transcript.cues[0].end, 1.25);
}

TEST_F(TranscriberTest, ResultsKeepTheirOrderAcrossTheRecording)
{
    int buffers = 0;
    // The first result comes with the third buffer, in the middle of the reading, and the other
    // one only at the end.
    engine.onSamples = [&buffers](std::span<const std::int16_t>) {
        return ++buffers == 3 ? QList<RecognitionResult>{heard("first", 0.1, 0.4)} : QList<RecognitionResult>{};
    };
    engine.finalResults = {heard("second", 2.0, 2.5)};
    const Transcript transcript = transcribe(threeSecondStereoTone(), 3);
    EXPECT_EQ(transcript.plainText(), "first second");
}

TEST_F(TranscriberTest, SpeechFreeSoundGivesNoCuesAndStillEndsTheProgress)
{
    const Transcript transcript = transcribe(threeSecondStereoTone(), 3);
    EXPECT_TRUE(transcript.cues.isEmpty());
    EXPECT_EQ(transcript.locale, "en-US");
    ASSERT_FALSE(reported.isEmpty());
    // The closing 1.0 is reported even though nothing was recognised.
    EXPECT_EQ(reported.last(), 1.0);
}

TEST_F(TranscriberTest, ProgressRisesInStepsWithinZeroToOne)
{
    transcribe(threeSecondStereoTone(), 3);
    ASSERT_GT(reported.size(), 10);
    EXPECT_EQ(reported.last(), 1.0);
    for (qsizetype i = 0; i < reported.size(); ++i) {
        EXPECT_GE(reported[i], 0.0);
        EXPECT_LE(reported[i], 1.0);
        // The first report has none before it, and the last is the closing 1.0, which may follow
        // its predecessor by less than a hundredth.
        if (i > 0 && i + 1 < reported.size()) {
            EXPECT_GE(reported[i] - reported[i - 1], 0.01) << "report " << i;
        }
    }
}

TEST_F(TranscriberTest, ProgressNeverPassesOneWhenTheSoundOutlastsTheDuration)
{
    // The file lasts 3 s but is said to last 1, so an unlimited fraction would climb to about 3.
    transcribe(threeSecondStereoTone(), 1);
    EXPECT_THAT(reported, testing::Each(testing::AllOf(testing::Ge(0.0), testing::Le(1.0))));
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

TEST_F(TranscriberTest, NoDurationReportsOnlyTheEnd)
{
    // Zero and negative durations give nothing to divide by, so no fractions come before the end.
    for (const double duration : {0.0, -2.0}) {
        reported.clear();
        transcribe(threeSecondStereoTone(), duration);
        EXPECT_EQ(reported, QList<double>{1.0}) << "duration " << duration;
    }
}

TEST_F(TranscriberTest, CancellingStopsTheReadingAtTheNextBuffer)
{
    engine.onSamples = [this](std::span<const std::int16_t>) {
        // The token is cancelled while the first buffer is being taken, so a count of 1 shows that
        // no second one was handed over.
        token.cancel();
        return QList<RecognitionResult>{};
    };
    EXPECT_THROW(transcribe(threeSecondStereoTone(), 3), CancelledError);
    EXPECT_EQ(engine.buffersTaken(), 1);
    EXPECT_FALSE(reported.contains(1.0));
}

struct FailureCase {
    const char *name;
    // A function and not a path, so the file is made when its test runs and not while the table is
    // set up.
    std::function<QString()> file;
    bool recogniserTakesSound;
    Transcriber::Failure::Case failure;
};

void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class TranscriberFailures : public TranscriberTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(TranscriberFailures, EndWithTheirCaseAndNoProgress)
{
    // Without a format the engine accepts no sound at all, which has to fail before any buffer is
    // handed over.
    if (!GetParam().recogniserTakesSound)
        engine.format = std::nullopt;
    try {
        transcribe(GetParam().file(), 2);
        // Reached only if nothing was thrown. An exception of another type is not caught here and
        // fails the test as well.
        FAIL() << "transcribed";
    } catch (const Transcriber::Failure &failure) {
        EXPECT_EQ(failure.failure(), GetParam().failure);
    }
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(engine.buffersTaken(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transcriber, TranscriberFailures,
                         testing::Values(FailureCase{"a video without sound", MediaFixtures::silentVideo, true,
                                                     Transcriber::Failure::Case::NoAudioTrack},
                                         FailureCase{"an MPEG-4 file without tracks", MediaFixtures::emptyMpeg4, true,
                                                     Transcriber::Failure::Case::NoAudioTrack},
                                         FailureCase{"text under a video's name", MediaFixtures::textNamedMp4, true,
                                                     Transcriber::Failure::Case::Unreadable},
                                         FailureCase{"a recogniser that takes no sound we give",
                                                     MediaFixtures::videoWithSound, false,
                                                     Transcriber::Failure::Case::Unreadable}));

struct ModelCase {
    Status status;
    bool needsModel;
};

// A model that is still downloading counts as missing too.
TEST(TranscriberModels, EveryLanguageButAnInstalledOneNeedsItsModel)
{
    const ModelCase cases[] = {{Status::Installed, false},
                               {Status::Downloading, true},
                               {Status::Supported, true},
                               {Status::Unsupported, true}};
    for (const ModelCase &c : cases) {
        FakeModelInventory inventory;
        inventory.statuses["de-DE"] = c.status;
        EXPECT_EQ(Transcriber::needsModel(inventory, "de-DE"), c.needsModel) << int(c.status);
    }
}

// The calls are listed in the order expected, so a release has to come before the reservation it
// makes room for.
struct ReserveCase {
    const char *name;
    QStringList reserved;
    int maximum;
    QStringList calls;
};

void PrintTo(const ReserveCase &c, std::ostream *out)
{
    *out << c.name;
}

class TranscriberReserve : public testing::TestWithParam<ReserveCase> {};

// The front of the list is the oldest reservation. If the language is already in the list nothing
// is released, even when the list is full, but it is still reserved again.
TEST_P(TranscriberReserve, ReleasesTheOldestOnlyWhenTheListIsFull)
{
    FakeModelInventory inventory;
    inventory.reserved = GetParam().reserved;
    inventory.maximum = GetParam().maximum;
    Transcriber::reserve(inventory, "fr-FR");
    EXPECT_EQ(inventory.calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Transcriber, TranscriberReserve,
    testing::Values(ReserveCase{"already reserved", {"en-US", "fr-FR"}, 2, {"reserve fr-FR"}},
                    ReserveCase{"room left", {"en-US"}, 2, {"reserve fr-FR"}},
                    ReserveCase{"full", {"en-US", "de-DE"}, 2, {"release en-US", "reserve fr-FR"}},
                    ReserveCase{"over full", {"en-US", "de-DE", "it-IT"}, 2, {"release en-US", "reserve fr-FR"}},
                    ReserveCase{"empty with no room", {}, 0, {"reserve fr-FR"}}));

TEST(TranscriberReserveFailure, IsSwallowed)
{
    FakeModelInventory inventory;
    inventory.reservingFails = true;
    EXPECT_NO_THROW(Transcriber::reserve(inventory, "fr-FR"));
    // The attempt is recorded although it failed, so the error was met and not avoided.
    EXPECT_EQ(inventory.calls, QStringList{"reserve fr-FR"});
}

} // namespace
