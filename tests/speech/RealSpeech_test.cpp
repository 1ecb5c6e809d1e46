/*
 * Runs speech recognition on real recordings and on media made for the tests, from the engine
 * alone up to a library job that saves its transcript. RealSpeech holds the engine and its
 * preferences, and RealSubtitleJobs adds a library, a model and a subtitle store on top.
 * RecordedSpeech compares what is heard with reference texts by wordErrors(). The last tests check
 * that count, the reading of reference texts and the search for model folders on data they write
 * themselves.
 */
#include "model/AppModel.h"
#include "platform/WorkerPool.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/WordErrors.h"
#include "tests/support/model/ModelStore.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/SpeechPrinters.h"
#include "viewer/SubtitleStore.h"
#include "viewer/speech/Transcriber.h"
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using namespace stashwick;
using namespace stashwick::test;

namespace {

const QString kRecordings = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/");

// Two read sentences with pauses around them, as the sound of a small video:
// "he was not an ill disposed young man" and "he might even have been made amiable himself".
QString spokenVideo()
{
    // The %1 stays open here and is filled once for each of the two recordings.
    const QString recording = kRecordings + "sense_and_sensibility_01_austen_64kb-%1.wav";
    // Inputs 0 and 2 are pauses of 1.5 seconds, 1 and 3 the recordings, and 4 a gray picture
    // without an end. The four sounds are joined in that order, so a pause comes before each
    // sentence, and -shortest ends the picture with the sound.
    const QString arguments =
        QStringLiteral("-f lavfi -i anullsrc=r=16000:cl=mono:d=1.5 -i %1 -f lavfi -i anullsrc=r=16000:cl=mono:d=1.5 "
                       "-i %2 -f lavfi -i color=c=gray:s=64x32:r=10 -filter_complex [0][1][2][3]concat=n=4:v=0:a=1[a] "
                       "-map 4:v -map [a] -shortest -c:v libx264 -c:a aac -ar 44100 -ac 2")
            .arg(recording.arg("0880"), recording.arg("0930"));
    // Splitting at every space means that no argument, the recordings' paths included, may hold a
    // space, and that a doubled space would hand over an empty argument.
    return MediaFixtures::make("two-sentences.mp4", arguments.split(u' '));
}

// Its 3 seconds must match the duration of 3 that the tests below pass to the transcriber with it.
QString silentSound()
{
    return MediaFixtures::make("three-seconds-of-silence.m4a",
                               {"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo:d=3", "-c:a", "aac"});
}

class RealSpeech : public testing::Test {
protected:
    // Missing recordings are a failure here, while RecordedSpeech below skips. RealSubtitleJobs
    // inherits this check.
    static void SetUpTestSuite()
    {
        if (!QFileInfo::exists(kRecordings))
            GTEST_FAIL() << "install pocketsphinx-testdata (tools/install-deps.sh)";
    }

    // The order of these members matters: the preferences file lies in `dir`, and the engine is
    // built from the preferences.
    TempDir dir;
    PreferencesStore preferences{dir.filePath("preferences.json")};
    std::shared_ptr<PocketSphinxEngine> engine = std::make_shared<PocketSphinxEngine>(preferences);
};

TEST_F(RealSpeech, TheInstalledModelIsUsEnglish)
{
    EXPECT_TRUE(engine->supportedLocales().contains("en-US"));
    EXPECT_FALSE(Transcriber::needsModel(engine->inventory(), "en-US"));
    // Holds only on a machine without a German model. Needing a model does not mean it can be had:
    // install() throws for the same locale.
    EXPECT_TRUE(Transcriber::needsModel(engine->inventory(), "de-DE"));
    EXPECT_THROW(engine->inventory().install("de-DE", [](double) {}, {}), SpeechModelUnavailable);
}

TEST_F(RealSpeech, ASpokenVideoGivesOrderedCuesWithinItsSoundAndTheWordsSaid)
{
    const QString video = spokenVideo();
    const double duration = MediaFixtures::probe(video).duration;
    QList<double> progress;
    const Transcript transcript =
        Transcriber::transcribe(*engine, video, "en-US", duration, [&](double fraction) { progress << fraction; }, {});
    // Stops here because the loop below would check nothing on an empty list.
    ASSERT_FALSE(transcript.cues.isEmpty());
    EXPECT_EQ(transcript.locale, "en-US");
    double previousStart = 0;
    for (const TranscriptCue &cue : transcript.cues) {
        EXPECT_FALSE(cue.text.trimmed().isEmpty());
        EXPECT_LT(cue.start, cue.end);
        EXPECT_GE(cue.start, previousStart) << "cues in time order";
        // The first sentence's recording starts at 1.5 seconds; the bound leaves the decoder half
        // a second of slack.
        EXPECT_GE(cue.start, 1.0) << "nothing in the first pause";
        // The hundredth of a second allows for rounding at the end of the sound.
        EXPECT_LE(cue.end, duration + 0.01);
        previousStart = cue.start;
    }
    // Words are compared exactly, with their case and any punctuation. Each of the six counts once
    // however often it is heard, so "young man young" gives 2, which is just enough.
    const QStringList words = transcript.plainText().split(u' ', Qt::SkipEmptyParts);
    int heard = 0;
    for (const char *word : {"young", "man", "might", "been", "made", "himself"})
        heard += words.contains(QString::fromLatin1(word));
    EXPECT_GE(heard, 2) << transcript.plainText().toStdString();
    // last() needs an entry, so this also relies on the transcription having reported progress at
    // least once.
    EXPECT_EQ(progress.last(), 1.0);
}

// PocketSphinx is opened at the first recognizer: where it is missing, the transcription fails
// with a sentence that says so, and the program runs on.
TEST_F(RealSpeech, WithoutTheLibraryATranscriptionSaysSpeechIsNotAvailable)
{
    // Only the library name differs from a working engine: the models are the default ones, so the
    // failure can come from nothing but the loading.
    PocketSphinxEngine without(preferences, PocketSphinxEngine::defaultModelDirectory(),
                               "libpocketsphinx-missing.so.3");
    EXPECT_TRUE(without.supportedLocales().contains("en-US")) << "the models are there all the same";
    try {
        Transcriber::transcribe(without, silentSound(), "en-US", 3, [](double) {}, {});
        ADD_FAILURE() << "a transcription without the library";
    } catch (const std::runtime_error &error) {
        // Only the start is compared, as the text after the bracket gives the cause and may differ
        // between systems.
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith("Speech recognition is not available: PocketSphinx could not be loaded ("))
            << error.what();
    }
}

TEST_F(RealSpeech, SilenceGivesNoCues)
{
    const Transcript transcript = Transcriber::transcribe(*engine, silentSound(), "en-US", 3, [](double) {}, {});
    // Comparing the whole transcript asks for the locale as well: silence is a valid result with
    // no cues, not an exception.
    EXPECT_EQ(transcript, (Transcript{"en-US", {}}));
}

// The whole road: a library item, the store's job, the transcriber on PocketSphinx, the saved file.
struct JobCase {
    // The name serves as the item's title, as the printed parameter and, with underscores, as the
    // test's name. The media is a function, so a file is made when its test runs and not when the
    // cases are listed.
    const char *name;
    MediaKind kind;
    QString (*media)();
    bool savesTranscript;
};

// googletest finds this by the argument's namespace; without it, a failure would show the struct
// as raw bytes.
void PrintTo(const JobCase &c, std::ostream *out)
{
    *out << c.name;
}

// RealSpeech already is a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RealSubtitleJobs : public RealSpeech, public testing::WithParamInterface<JobCase> {};

TEST_P(RealSubtitleJobs, EndAsTheUserIsTold)
{
    SavedItem item = makeItem(GetParam().name, GetParam().kind);
    {
        // The block ends this store before the model opens the same folder.
        LibraryStore library(dir.filePath("library"), fixedClock(0));
        const QString staged = library.stagingDirectory() + "/media";
        // A copy is staged, so the fixture file stays where it is.
        ASSERT_TRUE(QFile::copy(GetParam().media(), staged));
        item.duration = MediaFixtures::probe(staged).duration;
        item = library.save(item, staged, std::nullopt, std::nullopt);
    }
    AppModel model(SavePipeline::Operations{}, preferences, AppModel::Places{dir.filePath("library"), std::nullopt});
    model.loadLibrary();
    // Loading goes on after loadLibrary() returns, and the job needs the library open.
    ASSERT_TRUE(waitUntil([&] { return model.isLibraryLoaded(); }));

    SubtitleStore store(SubtitleStore::Speech::of(engine));
    store.create(item, "en-US", model, model);
    // Checked before the wait: a job that never began would otherwise pass for one that has ended.
    ASSERT_TRUE(store.job());
    ASSERT_TRUE(waitUntil([&] { return !store.job(); }));
    // The store can drop its job while a pool thread is still finishing, so the pool is drained
    // before the results are read and the locals go.
    workerPool()->waitForDone();

    if (GetParam().savesTranscript) {
        EXPECT_FALSE(store.message());
        ASSERT_TRUE(store.transcript(item.id));
        EXPECT_FALSE(store.transcript(item.id)->cues.isEmpty());
        // The first side is read through the library, the second from the subtitle store: what was
        // saved must equal what is shown.
        EXPECT_EQ(ModelStore::of(model)->transcript(item), store.transcript(item.id));
    } else {
        // Silence and a video with no sound end alike: the same message for the item, and no
        // transcript in the store or in the library.
        EXPECT_EQ(store.message(), (SubtitleStore::Message{item.id, SubtitleStore::noSpeechMessage()}));
        EXPECT_FALSE(store.transcript(item.id));
        EXPECT_FALSE(ModelStore::of(model)->transcript(item));
    }
}

INSTANTIATE_TEST_SUITE_P(SubtitleStore, RealSubtitleJobs,
                         testing::Values(JobCase{"spoken video", MediaKind::Video, spokenVideo, true},
                                         JobCase{"silent sound", MediaKind::Audio, silentSound, false},
                                         JobCase{"video without sound", MediaKind::Video, MediaFixtures::silentVideo,
                                                 false}),
                         [](const testing::TestParamInfo<JobCase> &info) {
                             // Test names may not hold spaces, so "spoken video" becomes
                             // "spoken_video".
                             QString name = QString::fromLatin1(info.param.name);
                             return name.replace(u' ', u'_').toStdString();
                         });

} // namespace

namespace {

// Recordings of Debian's test data that the product's settings hear nearly word for word; a
// fault in the sound handed to the decoder, or settings that lose accuracy, raise the count
// well past the allowance (the decoder as it comes, without its level set from the opening
// sound, gets three and six wrong).
struct HeardCase {
    const char *recording; // under the test data folder, without ".wav"
    // A file name in the recording's own folder: "cards/005" is looked up in
    // cards/cards.transcription under the key "005".
    const char *references;
    int allowedErrors;
};

void PrintTo(const HeardCase &c, std::ostream *out)
{
    *out << c.recording;
}

class RecordedSpeech : public testing::TestWithParam<HeardCase> {};

TEST_P(RecordedSpeech, IsHeardWithFewWordErrors)
{
    const QString testData = QStringLiteral("/usr/share/pocketsphinx/test/data/");
    const QString recording = testData + GetParam().recording + ".wav";
    TempDir dir;
    PreferencesStore preferences(dir.filePath("preferences.json"));
    PocketSphinxEngine engine(preferences);
    // Either one missing skips the test, since both come from packages that a machine may lack.
    if (!QFileInfo::exists(recording) || !engine.supportedLocales().contains("en-US"))
        GTEST_SKIP() << "needs pocketsphinx-testdata and pocketsphinx-en-us";

    const QString name = QFileInfo(recording).completeBaseName();
    const QStringList said =
        wordsOf(referenceTranscripts(QFileInfo(recording).dir().filePath(GetParam().references)).value(name));
    // value() gives an empty text for a recording the references do not name, and a count against
    // no words would say nothing about the decoder.
    ASSERT_FALSE(said.isEmpty());
    const double duration = MediaFixtures::probe(recording).duration;
    const QStringList heard =
        wordsOf(Transcriber::transcribe(engine, recording, "en-US", duration, [](double) {}, {}).plainText());
    EXPECT_LE(wordErrors(said, heard), GetParam().allowedErrors)
        << "said: " << said.join(u' ').toStdString() << "\nheard: " << heard.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    PocketSphinx, RecordedSpeech,
    testing::Values(HeardCase{"cards/005", "cards.transcription", 1},
                    HeardCase{"librivox/sense_and_sensibility_01_austen_64kb-0930", "transcription", 2}),
    [](const testing::TestParamInfo<HeardCase> &info) {
        // The last four characters tell the cases apart: the long name gives "0930", and "005",
        // being shorter, is kept whole.
        return QFileInfo(info.param.recording).fileName().right(4).replace(u'-', u'_').toStdString();
    });

// The yardstick of the test above and of the transcription benchmark.
TEST(WordErrors, CountSubstitutionsDeletionsAndInsertionsAfterDroppingCaseAndPunctuation)
{
    struct Case {
        const char *said;
        const char *heard;
        int errors;
    };
    // The result is a count, not a rate, so nothing said against "noise" is simply 1. In the last
    // case "an ill disposed" against "until exposed" costs two substitutions and a deletion, which
    // makes 3.
    const Case cases[] = {
        {"ten of clubs", "Ten of clubs.", 0},
        {"four of clubs", "for of clubs", 1},
        {"four of clubs", "four clubs", 1},
        {"four of clubs", "four of the clubs", 1},
        {"four of clubs", "for up close", 3},
        {"seven of hearts", "", 3},
        {"", "noise", 1},
        {"I'm here", "im here", 0},
        {"he was not an ill disposed young man", "he was not until exposed young man", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wordErrors(wordsOf(c.said), wordsOf(c.heard)), c.errors) << c.said << " / " << c.heard;
}

TEST(WordErrors, ReferenceTranscriptsAreTheWordsOfEachRecording)
{
    TempDir dir;
    // The id in brackets becomes the key, and the sentence marks and the spaces around the words
    // are dropped. The middle line has neither and is passed over without an error, while a
    // missing file throws.
    const QString path = dir.write("transcription", "<s> ten of clubs  </s> (001)\n"
                                                    "not a reference line\n"
                                                    "<s> five five </s> (004)\n");
    const QHash<QString, QString> references = referenceTranscripts(path);
    EXPECT_EQ(references, (QHash<QString, QString>{{"001", "ten of clubs"}, {"004", "five five"}}));
    EXPECT_THROW(referenceTranscripts(dir.filePath("missing")), std::runtime_error);
}

// A language counts only when its folder holds all three parts of a model.
TEST(PocketSphinxModels, AreTheCompleteModelFoldersUnderTheModelDirectory)
{
    TempDir dir;
    dir.write("en-us/en-us/mdef", "m");
    dir.write("en-us/en-us.lm.bin", "l");
    dir.write("en-us/cmudict-en-us.dict", "d");
    dir.write("fr-fr/fr-fr/mdef", "m"); // no language model
    dir.write("fr-fr/fr-fr.dict", "d");
    dir.write("zh-hans-cn/zh-hans-cn/mdef", "m");
    dir.write("zh-hans-cn/zh-hans-cn.lm.bin", "l");
    // The dictionary is not named after its folder, here or for English, so it has to be found by
    // its ending.
    dir.write("zh-hans-cn/zh.dict", "d");
    dir.write("notes.txt", "not a model");

    const auto models = PocketSphinxEngine::findModels(dir.path());
    // French lacks a part and notes.txt is no folder, so two of the four entries remain.
    EXPECT_EQ(QStringList(models.keys()).size(), 2);
    ASSERT_TRUE(models.contains("en-US"));
    EXPECT_EQ(models["en-US"].languageModel, dir.filePath("en-us/en-us.lm.bin"));
    EXPECT_EQ(models["en-US"].dictionary, dir.filePath("en-us/cmudict-en-us.dict"));
    // Folder names are in lower case, but the keys are written as locales: zh-hans-cn becomes
    // zh-Hans-CN.
    EXPECT_TRUE(models.contains("zh-Hans-CN"));

    PreferencesStore preferences(dir.filePath("preferences.json"));
    PocketSphinxEngine engine(preferences, dir.path());
    EXPECT_EQ(engine.supportedLocales(), (QStringList{"en-US", "zh-Hans-CN"}));
    // For a language without a complete model, asking for the format gives an empty answer, while
    // asking for a recognizer throws.
    EXPECT_FALSE(engine.audioFormat("fr-FR"));
    EXPECT_THROW(engine.makeRecognizer("fr-FR"), SpeechModelUnavailable);
}

} // namespace
