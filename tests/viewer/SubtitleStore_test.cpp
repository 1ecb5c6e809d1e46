/*
 * Runs a SubtitleStore against a library in a temporary directory, with its speech functions
 * replaced by calls that stay pending until the test ends them. A test starts a job, waits until
 * the expected pending call is counted, then reports progress on it or lets it succeed or fail,
 * and checks the job, the message and the transcript. Speech calls hold workers of the shared pool
 * and what they hand back arrives through the event loop, so checks after such a step come behind
 * a wait. Calls are numbered from 0 in the order they were made, across cancelled jobs too.
 */
#include "core/LibraryError.h"
#include "model/AppModel.h"
#include "platform/WorkerPool.h"
#include "tests/core/LibraryTestSupport.h"
#include "tests/support/model/ModelStore.h"
#include "tests/support/model/PendingCalls.h"
#include "tests/support/widgets/WaitUntil.h"
#include "tests/viewer/SpeechPrinters.h"
#include "viewer/SubtitleStore.h"
#include "viewer/speech/TranscriberFailure.h"

#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace stashwick;
using namespace stashwick::test;
using Phase = SubtitleStore::Phase;
using Job = SubtitleStore::Job;
using Message = SubtitleStore::Message;

namespace stashwick {
// GoogleTest finds PrintTo through the namespace of the printed type, so both printers sit in
// stashwick and not in the unnamed namespace below.
inline void PrintTo(const Job &job, std::ostream *out)
{
    *out << job.itemID.toString().toStdString()
         << (job.phase.kind == Phase::Kind::PreparingModel ? " preparing " : " transcribing ") << job.phase.fraction;
}
inline void PrintTo(const Message &message, std::ostream *out)
{
    *out << message.itemID.toString().toStdString() << ' ' << message.text.toStdString();
}
} // namespace stashwick

namespace {

// Keeps the progress callback, so that a test can report from outside while the worker is still
// held. speech() fills the fields by position, so their order matters.
struct InstallCall {
    QString locale;
    SubtitleStore::Progress progress;
};

struct TranscribeCall {
    QString path;
    QString locale;
    double duration = 0;
    SubtitleStore::Progress progress;
};

// The two transcripts share a locale and differ in their cues, so comparing with one of them tells
// which is held.
const Transcript kSpoken{"en-US", {{0.5, 1.5, "hello there"}}};
const Transcript kOlder{"en-US", {{0, 1, "an older transcript"}}};

class SubtitleStoreTest : public testing::Test {
protected:
    SubtitleStoreTest()
    {
        // The library holds a video with a transcript, a sound without one and a photo post.
        {
            // The inner block ends this LibraryStore before the model opens the same directory.
            LibraryStore library(libraryRoot(), fixedClock(0));
            // save() returns the item as stored, and that replaces the member, so the tests work
            // with the library's version of it.
            for (SavedItem *item : {&video, &sound, &photos})
                *item = library.save(*item, stageMedia(library, *item), std::nullopt, std::nullopt);
            library.setTranscript(kOlder, video.id);
        }
        model.loadLibrary();
        // An ASSERT cannot be used in a constructor because it returns from the function. A
        // library that does not load is therefore recorded as a failure and the test body still
        // runs.
        EXPECT_TRUE(waitUntil([&] { return model.isLibraryLoaded(); }));
    }

    // The workers use the pending calls and other members of the fixture, so they have to end
    // here, before the members are destroyed.
    ~SubtitleStoreTest() override
    {
        // Held workers are let go first, as waitForDone() would otherwise wait for calls that
        // nobody ends.
        installs.cancelAll();
        transcriptions.cancelAll();
        store.reset();
        // Handling the events of a finished worker can start another one, so waiting and
        // delivering repeat until no worker is active.
        do {
            workerPool()->waitForDone();
            QCoreApplication::processEvents();
        } while (workerPool()->activeThreadCount() > 0);
    }

    QString libraryRoot() const { return dir.filePath("library"); }

    // The functions are given by position: is a model needed, reserve, install, transcribe. They
    // capture the fixture and read modelNeeded when called, so a test can set it although the
    // store already exists.
    SubtitleStore::Speech speech()
    {
        return {[this](const QString &) { return modelNeeded; }, [this](const QString &locale) { reserved << locale; },
                [this](const QString &locale, const SubtitleStore::Progress &progress, const CancellationToken &token) {
                    installs.wait({locale, progress}, token);
                },
                [this](const QString &path, const QString &locale, double duration,
                       const SubtitleStore::Progress &progress, const CancellationToken &token) {
                    return transcriptions.wait({path, locale, duration, progress}, token);
                }};
    }

    // Runs the store's coroutine to its end from ordinary test code, by going through events until
    // the wrapper sets the flag.
    void load(const SavedItem &item, AppModel &from)
    {
        bool done = false;
        // Everything is passed as a parameter and nothing captured: parameters live in the
        // coroutine's frame, whereas captures would go with the temporary lambda at its first
        // suspension. The item is copied for the same reason.
        [](SubtitleStore &subtitles, SavedItem item, AppModel &from, bool &done) -> QCoro::Task<> {
            auto loading = subtitles.load(item, from);
            co_await loading;
            done = true;
        }(*store, item, from, done);
        // The flag is a local that the coroutine refers to, so the helper waits for it before
        // returning. A failed ASSERT leaves only the helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    void load(const SavedItem &item) { load(item, model); }

    // Starts a job for the item and waits until it asks for a transcription (or a model).
    void startTranscribing(const SavedItem &item, int calls = 1)
    {
        // The number of calls is the total since the fixture was made, not the number of new ones:
        // a second job after a cancelled first one waits for 2.
        store->create(item, "en-US", model, model);
        ASSERT_TRUE(waitUntil([&] { return transcriptions.count() == calls; }));
    }
    // Lets the workers that are not held by a pending call end, and delivers what they handed back.
    void settleWorkers(int stillWaiting = 0)
    {
        // The pool has to come down to exactly the workers that pending calls still hold, for
        // example 1 when a newer job is waiting for its transcription.
        ASSERT_TRUE(waitUntil([&] { return workerPool()->activeThreadCount() == stillWaiting; }));
        // The second pass handles what was posted while the first one ran.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void waitUntilIdle()
    {
        ASSERT_TRUE(waitUntil([&] { return !store->job(); }));
    }
    // Reads from the library and not from the SubtitleStore, so it shows what was saved and not
    // what is held in memory.
    std::optional<Transcript> transcriptOnDisk(const SavedItem &item)
    {
        return ModelStore::of(model)->transcript(item);
    }

    // Members are built in this order: the paths of the preferences and the model come from the
    // directory, and the store comes last because its functions use the members above it.
    TempDir dir;
    PreferencesStore preferences{dir.filePath("preferences.json")};
    AppModel model{SavePipeline::Operations{}, preferences, AppModel::Places{libraryRoot(), dir.filePath("shared")}};
    SavedItem video = makeItem("video", MediaKind::Video);
    SavedItem sound = makeItem("sound", MediaKind::Audio);
    SavedItem photos = makeItem("photos", MediaKind::Photos);
    bool modelNeeded = false;
    QStringList reserved;
    // Installing gives no result, so the bool is only there to fill the template; speech() drops
    // it.
    PendingCalls<InstallCall, bool> installs;
    PendingCalls<TranscribeCall, Transcript> transcriptions;
    std::unique_ptr<SubtitleStore> store = std::make_unique<SubtitleStore>(speech());
};

TEST_F(SubtitleStoreTest, ReadsAnItemsStoredTranscriptOncePerProcess)
{
    load(video);
    EXPECT_EQ(store->transcript(video.id), kOlder);
    // Written past the SubtitleStore, so a second read would show up as the spoken transcript
    // instead of the older one.
    ModelStore::of(model)->setTranscript(kSpoken, video.id);
    load(video);
    EXPECT_EQ(store->transcript(video.id), kOlder) << "read again";

    // Finding nothing counts as loaded as well, which is why the transcript stored afterwards
    // stays unseen.
    load(sound);
    EXPECT_TRUE(store->isLoaded(sound.id));
    EXPECT_FALSE(store->transcript(sound.id));
    ModelStore::of(model)->setTranscript(kSpoken, sound.id);
    load(sound);
    EXPECT_FALSE(store->transcript(sound.id)) << "a missing transcript is not looked for again";
}

TEST_F(SubtitleStoreTest, LeavesPhotoPostsAlone)
{
    load(photos);
    // Unlike the sound without a transcript, which is loaded and empty, a photo post is not even
    // marked as loaded.
    EXPECT_FALSE(store->isLoaded(photos.id));
    EXPECT_FALSE(store->transcript(photos.id));
}

TEST_F(SubtitleStoreTest, WithoutALibraryAnItemReadsAsHavingNoTranscript)
{
    // This model never loads its library, though the directory it points to does hold a transcript
    // for the video.
    AppModel unopened(SavePipeline::Operations{}, preferences, AppModel::Places{libraryRoot(), std::nullopt});
    load(video, unopened);
    EXPECT_TRUE(store->isLoaded(video.id));
    EXPECT_FALSE(store->transcript(video.id));
    store->create(video, "en-US", unopened, unopened);
    EXPECT_FALSE(store->job());
}

TEST_F(SubtitleStoreTest, AJobTranscribesTheItemsFileAndSavesTheTranscript)
{
    load(video);
    // The spy is attached after the load, so the single signal expected at the end belongs to the
    // job.
    QSignalSpy transcriptChanges(store.get(), &SubtitleStore::transcriptChanged);
    store->create(video, "en-US", model, model);
    // The job is visible as soon as create() returns, with no events handled in between.
    EXPECT_EQ(store->job(), (Job{video.id, Phase::transcribing(0)}));
    ASSERT_TRUE(waitUntil([&] { return transcriptions.count() == 1; }));
    const TranscribeCall call = transcriptions.input(0);
    EXPECT_EQ(call.path, ModelStore::of(model)->fileURL(video));
    EXPECT_EQ(call.locale, "en-US");
    EXPECT_EQ(call.duration, video.duration);
    EXPECT_TRUE(reserved.isEmpty()) << "the model is installed";

    call.progress(0.25);
    // Reported progress does not reach the job within the call, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return store->job() == Job{video.id, Phase::transcribing(0.25)}; }));
    transcriptions.succeed(0, kSpoken);
    waitUntilIdle();
    EXPECT_EQ(store->transcript(video.id), kSpoken) << "replaces the older one";
    EXPECT_EQ(transcriptOnDisk(video), kSpoken);
    EXPECT_FALSE(store->message());
    EXPECT_EQ(transcriptChanges.count(), 1);
}

TEST_F(SubtitleStoreTest, RunsOneJobAtATime)
{
    startTranscribing(video);
    // The second request is dropped, not queued: after the first job ends there is still one
    // transcription call.
    store->create(sound, "en-US", model, model);
    EXPECT_EQ(store->job()->itemID, video.id);
    transcriptions.succeed(0, kSpoken);
    waitUntilIdle();
    EXPECT_EQ(transcriptions.count(), 1);
    EXPECT_FALSE(store->transcript(sound.id));
}

TEST_F(SubtitleStoreTest, PreparesAMissingModelFirst)
{
    modelNeeded = true;
    store->create(sound, "de-DE", model, model);
    // A job starts out as transcribing and changes to preparing only once the model turns out to
    // be missing.
    EXPECT_EQ(store->job(), (Job{sound.id, Phase::transcribing(0)}));
    ASSERT_TRUE(waitUntil([&] { return installs.count() == 1; }));
    EXPECT_EQ(store->job(), (Job{sound.id, Phase::preparingModel(0)}));
    EXPECT_EQ(reserved, QStringList{"de-DE"});
    installs.input(0).progress(0.5);
    EXPECT_TRUE(waitUntil([&] { return store->job() == Job{sound.id, Phase::preparingModel(0.5)}; }));
    installs.succeed(0, true);
    ASSERT_TRUE(waitUntil([&] { return transcriptions.count() == 1; }));
    // The fraction starts again at 0 with the new phase and does not carry on from the 0.5 of the
    // download.
    EXPECT_EQ(store->job(), (Job{sound.id, Phase::transcribing(0)}));
    EXPECT_EQ(transcriptions.input(0).locale, "de-DE");
}

TEST_F(SubtitleStoreTest, AModelThatCannotBeHadFailsTheJob)
{
    modelNeeded = true;
    store->create(sound, "de-DE", model, model);
    ASSERT_TRUE(waitUntil([&] { return installs.count() == 1; }));
    installs.fail(0, SpeechModelUnavailable());
    waitUntilIdle();
    EXPECT_EQ(store->message(), (Message{sound.id, SubtitleStore::failureMessage()}));
    EXPECT_EQ(transcriptions.count(), 0);
}

TEST_F(SubtitleStoreTest, CancelDuringTheDownloadClearsTheJobAtOnceAndLaterErrorsSayNothing)
{
    modelNeeded = true;
    store->create(sound, "de-DE", model, model);
    ASSERT_TRUE(waitUntil([&] { return installs.count() == 1; }));
    store->cancel();
    EXPECT_FALSE(store->job());
    // Cancelling sets the token, but the worker stays held until the test ends its call, so the
    // failure below comes from a run that is already over.
    EXPECT_TRUE(installs.wasCancelled(0));
    installs.fail(0, SpeechModelUnavailable());
    // There is no job left to wait for, so the test waits for the workers before checking that
    // nothing was said.
    settleWorkers();
    EXPECT_FALSE(store->message());
    EXPECT_EQ(transcriptions.count(), 0);
}

TEST_F(SubtitleStoreTest, AnOldRunsProgressAndResultDoNotTouchTheNewJob)
{
    load(video);
    startTranscribing(video);
    const TranscribeCall old = transcriptions.input(0);
    store->cancel();
    // Both calls are now held: number 0 of the cancelled run and number 1 of the new one.
    startTranscribing(sound, 2);

    old.progress(0.75);
    transcriptions.succeed(0, kSpoken);
    // One worker remains, the one in the new job's transcription.
    settleWorkers(1);
    EXPECT_EQ(store->job(), (Job{sound.id, Phase::transcribing(0)}));
    EXPECT_EQ(store->transcript(video.id), kOlder) << "the cancelled run saves nothing";
    EXPECT_EQ(transcriptOnDisk(video), kOlder);

    // Shows that the new job still listens, so the 0 above was not caused by progress being lost
    // altogether.
    transcriptions.input(1).progress(0.5);
    EXPECT_TRUE(waitUntil([&] { return store->job() == Job{sound.id, Phase::transcribing(0.5)}; }));
}

TEST_F(SubtitleStoreTest, AMessageStaysUntilTheNextJobStarts)
{
    startTranscribing(sound);
    transcriptions.fail(0, Transcriber::Failure(Transcriber::Failure::Case::Unreadable));
    waitUntilIdle();
    EXPECT_EQ(store->message(), (Message{sound.id, SubtitleStore::failureMessage()}));
    // No job is running here, so this cancel has nothing to end and must leave the message alone.
    store->cancel();
    EXPECT_TRUE(store->message()) << "a cancel keeps it";
    startTranscribing(video, 2);
    EXPECT_FALSE(store->message());
    store->cancel();
    transcriptions.fail(1, CancelledError());
    settleWorkers();
    EXPECT_FALSE(store->message()) << "a cancelled job says nothing";
}

// One way for a transcription to end, with what the store should then say and hold. The name also
// becomes part of the test's name, so it has to be unique once its other characters are replaced.
struct OutcomeCase {
    const char *name;
    // Ends the transcription call; may change the library first.
    std::function<void(PendingCalls<TranscribeCall, Transcript> &, LibraryStore &, const SavedItem &)> end;
    const char *message; // "no speech", "failure" or none
    // True when the transcript loaded before the job must still be the one in memory.
    bool keepsOlder;
};

void PrintTo(const OutcomeCase &c, std::ostream *out)
{
    *out << c.name;
}

class SubtitleStoreOutcomes : public SubtitleStoreTest, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(SubtitleStoreOutcomes, EndWithTheirMessage)
{
    load(video);
    startTranscribing(video);
    GetParam().end(transcriptions, *ModelStore::of(model), video);
    waitUntilIdle();
    // Turns the table's word into the store's own text. The string_view compares characters, where
    // comparing the pointers would compare addresses.
    const std::optional<QString> expected = !GetParam().message ? std::nullopt
                                            : std::string_view(GetParam().message) == "no speech"
                                                ? std::optional(SubtitleStore::noSpeechMessage())
                                                : std::optional(SubtitleStore::failureMessage());
    EXPECT_EQ(store->message() ? std::optional(store->message()->text) : std::nullopt, expected);
    if (store->message()) {
        EXPECT_EQ(store->message()->itemID, video.id);
    }
    EXPECT_EQ(store->transcript(video.id), GetParam().keepsOlder ? kOlder : kSpoken);
}

INSTANTIATE_TEST_SUITE_P(
    SubtitleStore, SubtitleStoreOutcomes,
    testing::Values(OutcomeCase{"spoken words are saved",
                                [](auto &calls, LibraryStore &, const SavedItem &) { calls.succeed(0, kSpoken); },
                                nullptr, false},
                    OutcomeCase{"no cues save nothing",
                                [](auto &calls, LibraryStore &, const SavedItem &) {
                                    calls.succeed(0, Transcript{"en-US", {}});
                                },
                                "no speech", true},
                    OutcomeCase{"no audio track",
                                [](auto &calls, LibraryStore &, const SavedItem &) {
                                    calls.fail(0, Transcriber::Failure(Transcriber::Failure::Case::NoAudioTrack));
                                },
                                "no speech", true},
                    OutcomeCase{"unreadable sound",
                                [](auto &calls, LibraryStore &, const SavedItem &) {
                                    calls.fail(0, Transcriber::Failure(Transcriber::Failure::Case::Unreadable));
                                },
                                "failure", true},
                    OutcomeCase{"an engine error",
                                [](auto &calls, LibraryStore &, const SavedItem &) {
                                    calls.fail(0, std::runtime_error("decoder"));
                                },
                                "failure", true},
                    OutcomeCase{"the item was deleted meanwhile",
                                [](auto &calls, LibraryStore &library, const SavedItem &item) {
                                    // The item goes while its transcription is pending, so it is
                                    // the saving that fails. The transcript already in memory
                                    // stays.
                                    library.deleteItems({item.id});
                                    calls.succeed(0, kSpoken);
                                },
                                "failure", true}),
    [](const testing::TestParamInfo<OutcomeCase> &info) {
        std::string name;
        // GoogleTest allows only letters, digits and underscores here, so "no audio track" becomes
        // "no_audio_track". The cast is needed because isalnum is undefined for negative values.
        for (const char *c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The exception to the silence after a cancel: other failures of a cancelled run are dropped, but
// this one is shown. The job is already gone, so the test waits for the message itself.
TEST_F(SubtitleStoreTest, AMissingAudioTrackOfACancelledRunStillSaysSo)
{
    startTranscribing(sound);
    store->cancel();
    transcriptions.fail(0, Transcriber::Failure(Transcriber::Failure::Case::NoAudioTrack));
    EXPECT_TRUE(waitUntil([&] { return store->message().has_value(); }));
    EXPECT_EQ(store->message(), (Message{sound.id, SubtitleStore::noSpeechMessage()}));
}

} // namespace
