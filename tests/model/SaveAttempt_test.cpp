// The save-attempt machine from link to library, driven by stages the test answers.
#include "core/LibraryLock.h"
#include "model/FailureMessages.h"
#include "net/LinkVideoError.h"
#include "platform/WorkerPool.h"
#include "tests/support/model/ModelFixture.h"
#include "tests/support/model/ModelStore.h"

#include <QDir>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <thread>

namespace stashwick::test {
namespace {

using ::testing::ElementsAre;
using Outcome = HistoryEntry::Outcome;

// The two links differ in the post's number alone, so they have separate identities and the
// history keeps their attempts apart.
const char *kFirst = "https://www.tiktok.com/@maker/video/7300000000000000001";
const char *kSecond = "https://www.tiktok.com/@maker/video/7300000000000000002";

// The names of the states the model passed through, with a saving fraction when there is one.
QStringList stateNames(const std::vector<SaveState> &states)
{
    QStringList names;
    for (const SaveState &state : states) {
        // std::visit needs one return type for all alternatives, so the lambda names QString
        // instead of leaving it to the branches, which return literals as well.
        names << std::visit(
            [](const auto &value) -> QString {
                using T = std::decay_t<decltype(value)>;
                // The chain ends in a plain else, so a state type added later would be reported as
                // "importing" without an error from the compiler. Give it a branch of its own
                // here.
                if constexpr (std::is_same_v<T, SaveState::Idle>)
                    return "idle";
                else if constexpr (std::is_same_v<T, SaveState::Entering>)
                    return "entering";
                else if constexpr (std::is_same_v<T, SaveState::Resolving>)
                    return "resolving";
                else if constexpr (std::is_same_v<T, SaveState::Ready>)
                    return "ready";
                else if constexpr (std::is_same_v<T, SaveState::Saving>)
                    return value.fraction ? QString("saving %1").arg(*value.fraction) : QString("saving");
                else if constexpr (std::is_same_v<T, SaveState::Committing>)
                    return "committing";
                else if constexpr (std::is_same_v<T, SaveState::Saved>)
                    return "saved";
                else if constexpr (std::is_same_v<T, SaveState::Failed>)
                    return "failed";
                else
                    return "importing";
            },
            state.value);
    }
    return names;
}

// Adds a record of state changes to the model fixture. Tests start a step on the model, answer the
// inspection or download that it asked for, and then wait for the state that must follow.
class SaveAttemptTest : public ModelTest {
protected:
    SaveAttemptTest()
    {
        // Passing stateWatcher as the context ties the connection to its lifetime: when it is
        // destroyed, the lambda is disconnected.
        QObject::connect(model.get(), &AppModel::saveStateChanged, &stateWatcher,
                         [this] { states.push_back(model->saveState()); });
    }

    // Holds one copy for each signal, so the state before the first change is not in it. A test
    // that is interested in a second attempt clears the list first.
    std::vector<SaveState> states;
    // Goes before `states`, so that the model's last changes while the base fixture tears
    // it down are no longer recorded into a list that is already gone.
    QObject stateWatcher;
};

// Follows one attempt through every stage and then compares the places that must agree on the
// result: the state, the library, the files on disk, the exporter and the history.
TEST_F(SaveAttemptTest, AQuickSaveRunsFromResolvingToSavedAndRecordsIt)
{
    load();
    const SourceLink source = link(kFirst);
    const SavePipeline::Prepared prepared = quickSaveToDownload(source);
    const DownloadCall call = downloads.input(0);
    EXPECT_EQ(call.folder, stagingFolder());
    EXPECT_EQ(call.format, SavePipeline::Format::Video);

    // The fraction is waited for because it does not have to be in the state when the callback
    // returns; the transfer's numbers further down are read straight after their call.
    call.progress(0.5);
    waitForState([](const SaveState &s) { return s.is<SaveState::Saving>() && s.get<SaveState::Saving>()->fraction; },
                 "a saving fraction");
    call.transfer(1000, 4000);
    ASSERT_TRUE(model->transfer()->reading());
    EXPECT_EQ(model->transfer()->reading()->bytes, 1000);

    const SavePipeline::Downloaded downloaded = staged(prepared);
    downloads.succeed(0, downloaded);
    waitFor<SaveState::Saved>("saved");

    // Saving appears twice because it begins without a fraction and is announced again once 0.5
    // has arrived.
    EXPECT_THAT(stateNames(states), ElementsAre("resolving", "ready", "saving", "saving 0.5", "committing", "saved"));
    const SavedItem item = model->saveState().get<SaveState::Saved>()->item;
    EXPECT_EQ(item.id, downloaded.item.id);
    ASSERT_EQ(model->library().items.size(), 1);
    EXPECT_EQ(model->library().items.first(), item);
    EXPECT_TRUE(QFileInfo::exists(ModelStore::of(*model)->fileURL(item)));
    EXPECT_TRUE(QFileInfo::exists(ModelStore::of(*model)->posterURL(item)));
    // The item's media and poster are in the library by now, so nothing of the attempt may remain
    // in the staging folder.
    EXPECT_TRUE(stagingEntries().isEmpty());
    ASSERT_EQ(exporter.exported.size(), 1u);
    // The exporter must be given the library's file, since the staged one is gone after the
    // commit.
    EXPECT_EQ(exporter.exported[0].mediaFile, ModelStore::of(*model)->fileURL(item));
    EXPECT_FALSE(exporter.exported[0].reveal);

    // The history follows the state with a delay, so the entry has to be awaited even though the
    // model already shows Saved.
    settleHistory(1);
    ASSERT_EQ(model->history().size(), 1);
    const HistoryEntry entry = model->history().first();
    EXPECT_EQ(entry.outcome, Outcome::saved);
    EXPECT_EQ(entry.itemID, item.id);
    EXPECT_EQ(entry.title, "A caption");
    EXPECT_EQ(entry.source, source);
}

// A download reports after every chunk, far faster than anyone looks; the model shows the
// last fraction and is not walked through the stale ones.
TEST_F(SaveAttemptTest, FractionsReportedFasterThanShownEndOnTheLastOne)
{
    load();
    quickSaveToDownload(link(kFirst));
    const DownloadCall call = downloads.input(0);
    // Reports from a thread of its own, as a download on a worker would, while the test's thread
    // waits.
    std::thread downloader([&] {
        for (int step = 1; step <= 1000; ++step)
            call.progress(step / 1000.0);
    });
    // Joining blocks the event loop until the last report is made. If the loop ran in between,
    // some of the fractions might be shown on the way and the exact list below would depend on
    // timing.
    downloader.join();
    waitForState(
        [](const SaveState &s) { return s.is<SaveState::Saving>() && s.get<SaveState::Saving>()->fraction == 1.0; },
        "the last fraction");
    // A thousand reports come down to a single change, the one to 1.0, which is printed as "saving
    // 1".
    EXPECT_THAT(stateNames(states), ElementsAre("resolving", "ready", "saving", "saving 1"));
}

TEST_F(SaveAttemptTest, ATypedLinkStopsAtReadyAndSavesOnlyWhenAsked)
{
    load();
    model->submit(kFirst);
    // The state changes within submit itself, before any worker has answered, so no wait is needed
    // here.
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    waitUntil([&] { return inspects.count() == 1; });
    inspects.succeed(0, video(link(kFirst), {1080, 720}));
    waitFor<SaveState::Ready>("ready");
    EXPECT_EQ(model->quality(), 1080);
    EXPECT_EQ(downloads.count(), 0);

    model->save();
    EXPECT_TRUE(model->saveState().is<SaveState::Saving>());
    waitUntil([&] { return downloads.count() == 1; });
    // quality() shows 1080 above though nobody picked it. Only a choice made with pickQuality goes
    // along with the download, as the test of a picked quality shows with 720.
    EXPECT_EQ(downloads.input(0).prepared.quality, std::nullopt) << "the first offered quality is not handed over";
}

// Runs the same race twice with the results swapped: first the dropped link fails and the current
// one succeeds, then the dropped one succeeds and the current one fails. Neither late result may
// move the state.
TEST_F(SaveAttemptTest, ALaterLinkDropsTheEarlierInspectionWhateverItsResult)
{
    load();
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 1; });
    model->submit(kSecond);
    waitUntil([&] { return inspects.count() == 2; });
    EXPECT_TRUE(inspects.wasCancelled(0));

    // The dropped inspection answers first, while the current one is still open, so a model that
    // took any answer would fail here.
    inspects.fail(0, LinkVideoError::network());
    inspects.succeed(1, video(link(kSecond)));
    waitFor<SaveState::Ready>("ready");
    EXPECT_EQ(model->saveState().get<SaveState::Ready>()->prepared.source, link(kSecond));

    // These are the third and fourth inspections, so their answers go to indexes 2 and 3.
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 3; });
    model->submit(kSecond);
    waitUntil([&] { return inspects.count() == 4; });
    inspects.succeed(2, video(link(kFirst)));
    inspects.fail(3, LinkVideoError::videoUnavailable());
    waitFor<SaveState::Failed>("failed");
    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->retry, link(kSecond));

    // The second link was tried twice, but attempts at one post share an entry. One entry with
    // that link's identity thus shows that the dropped link left none.
    settleHistory(1);
    ASSERT_EQ(model->history().size(), 1) << "only the current link's ending is recorded";
    EXPECT_TRUE(model->history().first().identities.contains(link(kSecond).identity()));
}

TEST_F(SaveAttemptTest, AFailedInspectionKeepsTheLinkForARetryAndRecordsTheSentence)
{
    load();
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 1; });
    inspects.fail(0, LinkVideoError::httpStatus(429));
    waitFor<SaveState::Failed>("failed");
    // The pointer looks into the current state, so it must not be used after retry, which replaces
    // that state.
    const auto *failed = model->saveState().get<SaveState::Failed>();
    EXPECT_EQ(failed->message, "The service is temporarily unavailable. Try again later.");
    EXPECT_EQ(failed->retry, link(kFirst));

    settleHistory(1);
    ASSERT_EQ(model->history().size(), 1);
    EXPECT_EQ(model->history().first().outcome, Outcome::failed);
    EXPECT_EQ(model->history().first().message, failed->message);
    // The inspection failed before it could supply a title. A failure during the download, by
    // contrast, is recorded with one.
    EXPECT_EQ(model->history().first().title, std::nullopt);

    // Retrying starts over with a new inspection of the same link, which is why the next answer
    // goes to index 1.
    model->retry();
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    waitUntil([&] { return inspects.count() == 2; });
    inspects.succeed(1, video(link(kFirst)));
    waitFor<SaveState::Ready>("ready after the retry");
}

TEST_F(SaveAttemptTest, ACancellationErrorFromTheInspectionChangesNothing)
{
    load();
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 1; });
    // The attempt stays current and its token uncancelled: only the error's kind can keep it.
    inspects.fail(0, CancelledError());
    // The checks below are about things that must not happen, so the workers have to be done
    // first; otherwise the test could pass merely by looking too early.
    finishWorkers();
    EXPECT_FALSE(inspects.wasCancelled(0));
    EXPECT_THAT(stateNames(states), ElementsAre("resolving"));
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    EXPECT_TRUE(model->history().isEmpty());
    // Looks at the stored history as well as the model's list, so an entry written without being
    // shown would be noticed.
    EXPECT_EQ(storedHistory().size(), 0);
}

TEST_F(SaveAttemptTest, AnItemAlreadyInTheLibraryEndsSavedWithoutADownload)
{
    load();
    const SavedItem first = saveThrough(link(kFirst));
    model->dismissSaveSheet();
    settleHistory(1);
    // Kept to tell the two attempts' entries apart, as the newer one takes the place of this one.
    const QUuid earlierEntry = model->history().first().id;
    exporter.exported.clear();
    // Clears away what the first save left, so the states and exports checked below belong to the
    // second attempt alone.
    states.clear();

    EXPECT_TRUE(model->quickSave(link(kFirst)));
    waitUntil([&] { return inspects.count() == 2; });
    inspects.succeed(1, video(link(kFirst)));
    waitFor<SaveState::Saved>("saved");
    EXPECT_EQ(model->saveState().get<SaveState::Saved>()->item, first);
    EXPECT_EQ(downloads.count(), 1) << "no second download";
    // Saving leads straight to saved with no committing between them, because there is no new file
    // to bring into the library.
    EXPECT_THAT(stateNames(states), ElementsAre("resolving", "ready", "saving", "saved"));
    // The save is exported again even though nothing was downloaded, with the item that was there
    // before.
    ASSERT_EQ(exporter.exported.size(), 1u);
    EXPECT_EQ(exporter.exported[0].item, first);
    // The ending is recorded after the state shows it, and the earlier attempt's entry looks
    // alike in count and outcome: only a new entry tells that this attempt's record is in.
    waitUntil([&] { return !model->history().isEmpty() && model->history().first().id != earlierEntry; },
              "this attempt's entry");
    settleHistory(1);
    ASSERT_EQ(model->history().size(), 1) << "the attempts at one post share one entry";
    EXPECT_EQ(model->history().first().outcome, Outcome::saved);
    EXPECT_EQ(model->history().first().itemID, first.id);
}

// The video of this post is already in the library. Whether an item counts as already saved
// depends on its kind as well as its link, so asking for the sound must start a second download.
TEST_F(SaveAttemptTest, TheSameLinkAsSoundIsAnotherKindAndDownloadsAgain)
{
    load();
    saveThrough(link(kFirst));
    model->dismissSaveSheet();
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 2; });
    inspects.succeed(1, video(link(kFirst)));
    waitFor<SaveState::Ready>("ready");
    // The format is chosen once the attempt is ready and before save, which hands it to the
    // download.
    model->setFormat(SavePipeline::Format::Audio);
    model->save();
    waitUntil([&] { return downloads.count() == 2; });
    EXPECT_EQ(downloads.input(1).format, SavePipeline::Format::Audio);
}

TEST_F(SaveAttemptTest, CancellingADownloadReturnsToReadyAndDeletesTheLateFile)
{
    load();
    const SavePipeline::Prepared prepared = quickSaveToDownload(link(kFirst));
    // Keeps a copy of the callback to play a worker that goes on reporting after the cancellation.
    const SavePipeline::ProgressCallback progress = downloads.input(0).progress;
    // Cancelling does not wait for the worker: the state is Ready at once, while the download is
    // merely told to stop and may still deliver a file.
    model->cancelSave();
    ASSERT_TRUE(model->saveState().is<SaveState::Ready>());
    EXPECT_EQ(model->saveState().get<SaveState::Ready>()->prepared.source, prepared.source);
    EXPECT_TRUE(downloads.wasCancelled(0));

    progress(0.7);
    const SavePipeline::Downloaded late = staged(prepared);
    downloads.succeed(0, late);
    // The removal is the visible sign that the late result was dealt with; checking the state
    // before it would prove nothing.
    waitUntil([&] { return !QFileInfo::exists(late.file); }, "the late download's removal");
    // Runs what is still queued for this thread, so a wrong state change caused by the late
    // progress or file would show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->saveState().is<SaveState::Ready>()) << "neither the late progress nor the file moved it";
    EXPECT_TRUE(model->library().items.isEmpty());
    // A cancelled download is not an ending, since the attempt goes on in Ready, so neither the
    // list nor the store has an entry.
    EXPECT_TRUE(model->history().isEmpty());
    EXPECT_EQ(storedHistory().size(), 0);
}

// A photo set's staged folder that something replaced with a link to a folder of the user's.
TEST_F(SaveAttemptTest, ALinkWhereTheStagedFolderWasIsRemovedAsALinkOnly)
{
    load();
    const SavePipeline::Prepared prepared = quickSaveToDownload(link(kFirst));
    model->cancelSave();
    // The folder lies outside the staging folder and holds a file whose content shows at the end
    // whether the removal followed the link.
    const QString usersFolder = QFileInfo(dir.write("mine/photo.jpg", "keep")).absolutePath();
    SavePipeline::Downloaded late = staged(prepared);
    QFile::remove(late.file);
    // The result now names a folder path inside the staging folder, and the next line puts a link
    // there that points to the user's folder.
    late.file = stagingFolder() + "/" + uuidText(late.item.id) + ".photos";
    ASSERT_TRUE(QFile::link(usersFolder, late.file));
    downloads.succeed(0, late);
    // Asks for the link itself, because exists() follows a link and would answer for the folder
    // behind it. A new QFileInfo is made for each check since it may cache what it has read.
    waitUntil([&] { return !QFileInfo(late.file).isSymLink(); }, "the late download's removal");
    EXPECT_EQ(dir.read("mine/photo.jpg"), "keep");
}

TEST_F(SaveAttemptTest, ANewLinkDuringADownloadAbandonsIt)
{
    load();
    const SavePipeline::Prepared prepared = quickSaveToDownload(link(kFirst));
    // Unlike a quick save, which is refused while a download runs, a submitted link takes over at
    // once.
    model->submit(kSecond);
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    const SavePipeline::Downloaded late = staged(prepared);
    downloads.succeed(0, late);
    waitUntil([&] { return !QFileInfo::exists(late.file); }, "the late download's removal");
    // Checked again once the late file is gone: the abandoned download must neither end the new
    // attempt as saved nor as failed.
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    waitUntil([&] { return inspects.count() == 2; });
    inspects.succeed(1, video(link(kSecond)));
    waitFor<SaveState::Ready>("the new link ready");
    EXPECT_TRUE(model->library().items.isEmpty());
}

TEST_F(SaveAttemptTest, AFailedDownloadRecordsTheSentenceWithThePostsTitle)
{
    load();
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 1; });
    inspects.succeed(0, video(link(kFirst)));
    waitFor<SaveState::Ready>("ready");
    model->setFormat(SavePipeline::Format::Audio);
    model->save();
    waitUntil([&] { return downloads.count() == 1; });
    downloads.fail(0, LinkVideoError::noAudio());
    waitFor<SaveState::Failed>("failed");

    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->message, "There's no sound to save.");
    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->retry, link(kFirst));
    // The format goes back to video after the failure, so the choice of sound does not carry over
    // to the next attempt.
    EXPECT_EQ(model->format(), SavePipeline::Format::Video);
    settleHistory(1);
    ASSERT_EQ(model->history().size(), 1);
    EXPECT_EQ(model->history().first().outcome, Outcome::failed);
    // The inspection had succeeded, so the entry can name the post even though nothing was saved.
    EXPECT_EQ(model->history().first().title, "A caption");
    EXPECT_EQ(model->history().first().message, "There's no sound to save.");
}

// Trying a format that is not played here again would only refuse it again.
TEST_F(SaveAttemptTest, AnUnplayableFormatFailsWithoutOfferingATryAgain)
{
    load();
    quickSaveToDownload(link(kFirst));
    downloads.fail(0, LinkVideoError::unsupportedFormat());
    waitFor<SaveState::Failed>("failed");

    const auto *failed = model->saveState().get<SaveState::Failed>();
    EXPECT_EQ(failed->message, "This is in a format Stashwick can't play.");
    // The other failed download in these tests keeps its link for a retry; here the kind of error
    // decides that there is none. The history still records the failure below.
    EXPECT_EQ(failed->retry, std::nullopt);
    settleHistory(1);
    ASSERT_EQ(model->history().size(), 1);
    EXPECT_EQ(model->history().first().outcome, Outcome::failed);
    EXPECT_EQ(model->history().first().message, "This is in a format Stashwick can't play.");
}

// The download itself succeeds here, so the failure comes from the library store. The staged file
// must then be deleted, as no item will ever refer to it.
TEST_F(SaveAttemptTest, ACommitThatFailsDeletesTheDownloadAndFails)
{
    load();
    const SavePipeline::Prepared prepared = quickSaveToDownload(link(kFirst));
    SavePipeline::Downloaded broken = staged(prepared);
    broken.item.byteCount = 1; // the store refuses media this small
    downloads.succeed(0, broken);
    waitFor<SaveState::Failed>("failed");
    EXPECT_EQ(model->saveState().get<SaveState::Failed>()->message, "Couldn't get this post right now.");
    EXPECT_FALSE(QFileInfo::exists(broken.file));
    EXPECT_TRUE(model->library().items.isEmpty());
}

// A quit can come between the commit and the model hearing of it; the history still tells of
// the save that is in the library.
TEST_F(SaveAttemptTest, ASaveCommittedJustBeforeAQuitIsInTheHistory)
{
    load();
    const SavePipeline::Prepared prepared = quickSaveToDownload(link(kFirst));
    const SavePipeline::Downloaded downloaded = staged(prepared);
    {
        // Another copy's turn holds the commit back until the model says it is committing.
        const LibraryLock::Held otherCopy = LibraryLock(libraryRoot()).hold();
        // The lock is held until the end of this block, so the commit cannot finish before
        // Committing has been seen. Leaving the block lets it go on.
        downloads.succeed(0, downloaded);
        waitFor<SaveState::Committing>("committing");
    }
    // Blocks without running the event loop. The item is then in the library while the model still
    // believes that it is committing.
    workerPool()->waitForDone(); // the commit ends, and no event tells the model
    model.reset();               // the program quits

    // The model is gone, so the entry can be read only from the store; it must have been written
    // by the time the destructor returned.
    const QList<HistoryEntry> stored = storedHistory();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().outcome, Outcome::saved);
    EXPECT_EQ(stored.first().itemID, downloaded.item.id);
}

TEST_F(SaveAttemptTest, BusyAttemptsRefuseNewAttempts)
{
    SavePipeline::Prepared prepared = video(link(kFirst));
    EXPECT_FALSE(model->quickSave(link(kFirst))) << "the library has not loaded";
    load();
    // The accepted call puts the model into Resolving before it returns, so the refusals that
    // follow need no wait.
    EXPECT_TRUE(model->quickSave(link(kFirst)));
    EXPECT_FALSE(model->quickSave(link(kSecond))) << "resolving";
    EXPECT_FALSE(model->importFile([](const QString &, const CancellationToken &) { return QString(); }));
    // Dismissing the sheet closes neither a resolving nor a saving attempt; both go on in the
    // background.
    model->dismissSaveSheet();
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    // This call's answer is not looked at, so the refusal shows in what stays the same: the state
    // here and the single inspection at the end.
    model->saveAgain(link(kSecond));
    EXPECT_EQ(model->saveState().get<SaveState::Resolving>() != nullptr, true);

    waitUntil([&] { return inspects.count() == 1; });
    inspects.succeed(0, prepared);
    waitUntil([&] { return downloads.count() == 1; });
    EXPECT_FALSE(model->quickSave(link(kSecond))) << "saving";
    model->dismissSaveSheet();
    EXPECT_TRUE(model->saveState().is<SaveState::Saving>());
    EXPECT_EQ(inspects.count(), 1);
}

// A ready attempt is not busy, so it can be ended by dismissing the sheet or by starting a quick
// save. Its entry depends on the library: not saved when the post is missing there, saved when an
// earlier attempt put it there.
TEST_F(SaveAttemptTest, EndingAReadyAttemptRecordsItAsNotSavedOrAsSaved)
{
    load();
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 1; });
    inspects.succeed(0, video(link(kFirst)));
    waitFor<SaveState::Ready>("ready");
    model->setSaveSheetPresented(true);
    model->dismissSaveSheet();
    EXPECT_TRUE(model->saveState().is<SaveState::Idle>());
    EXPECT_FALSE(model->isSaveSheetPresented());
    settleHistory(1);
    ASSERT_EQ(model->history().size(), 1);
    EXPECT_EQ(model->history().first().outcome, Outcome::notSaved);
    EXPECT_EQ(model->history().first().title, "A caption");

    const SavedItem item = saveThrough(link(kSecond));
    model->dismissSaveSheet();
    // Removes the entries made so far, so the one found later can come only from the ready attempt
    // that the quick save ends.
    model->clearHistory();
    settleHistory(0);
    model->submit(kSecond);
    // The first link took one inspection and saveThrough another, which makes this the third,
    // answered at index 2.
    waitUntil([&] { return inspects.count() == 3; });
    inspects.succeed(2, video(link(kSecond)));
    waitFor<SaveState::Ready>("ready");
    model->setSaveSheetPresented(true);
    EXPECT_TRUE(model->quickSave(link(kFirst))) << "a quick save ends the ready attempt first";
    EXPECT_TRUE(model->saveState().is<SaveState::Resolving>());
    settleHistory(1);
    EXPECT_EQ(model->history().first().source, link(kSecond));
    // This attempt downloaded nothing. It counts as saved because its post was already in the
    // library, and the entry points to that earlier item.
    EXPECT_EQ(model->history().first().outcome, Outcome::saved);
    EXPECT_EQ(model->history().first().itemID, item.id);
    EXPECT_EQ(model->format(), SavePipeline::Format::Video);
}

// Three texts fail for different reasons and get different sentences: blank clipboard text, words
// without a link, and a link that is well formed but not supported. Each leaves the model in
// Entering, where another text can be submitted.
TEST_F(SaveAttemptTest, SubmittedTextWithoutAUsableLinkWaitsWithOneSentence)
{
    load();
    model->submitClipboardText("   ");
    EXPECT_TRUE(model->isSaveSheetPresented());
    EXPECT_EQ(model->saveState().get<SaveState::Entering>()->message, noLinkOnClipboardMessage());
    model->submit("no link here");
    EXPECT_EQ(model->saveState().get<SaveState::Entering>()->message, "That doesn't look like a link.");
    model->submit("http://localhost/video.mp4");
    EXPECT_EQ(model->saveState().get<SaveState::Entering>()->message,
              "Stashwick can't save this link. Copy the link from the video's Share menu.");
    // None of the texts may reach an inspection, not even the one that could be read as a link.
    EXPECT_EQ(inspects.count(), 0);
}

TEST_F(SaveAttemptTest, TheQualityIsTheRememberedOneOrTheNearestBelowIt)
{
    const SavePipeline::Prepared offered = video(link(kFirst), {1080, 720, 480});
    // With nothing remembered yet, the first offered quality is taken.
    EXPECT_EQ(model->preferredQuality(offered), 1080);
    preferences.setInteger(AppModel::kQualityKey, 720);
    EXPECT_EQ(model->preferredQuality(offered), 720);
    preferences.setInteger(AppModel::kQualityKey, 360);
    // With 360 remembered, none of 1080, 720 and 480 is at or below it, so the lowest one offered
    // is the answer.
    EXPECT_EQ(model->preferredQuality(offered), 480);
    // Photos, sound and a video that lists no qualities offer nothing to choose from, so the
    // remembered 360 is not forced on them.
    EXPECT_EQ(model->preferredQuality(photos(link(kFirst))), std::nullopt);
    EXPECT_EQ(model->preferredQuality(sound(link(kFirst))), std::nullopt);
    EXPECT_EQ(model->preferredQuality(video(link(kFirst))), std::nullopt);
}

TEST_F(SaveAttemptTest, APickedQualityIsHandedOverAndRemembered)
{
    load();
    model->submit(kFirst);
    waitUntil([&] { return inspects.count() == 1; });
    inspects.succeed(0, video(link(kFirst), {1080, 720}));
    waitFor<SaveState::Ready>("ready");
    // The pick has two effects, checked below: 720 goes along with this download, and it is stored
    // as the preference for later ones.
    model->pickQuality(720);
    model->save();
    waitUntil([&] { return downloads.count() == 1; });
    EXPECT_EQ(downloads.input(0).prepared.quality, 720);
    EXPECT_EQ(preferences.integer(AppModel::kQualityKey), 720);
}

TEST_F(SaveAttemptTest, TheReviewIsAskedOnceAfterTheFirstNewSaveIsDismissed)
{
    load();
    saveThrough(link(kFirst));
    // The save alone is not enough: the request waits until the sheet is dismissed, and the
    // preference is set by then, too.
    EXPECT_FALSE(model->wantsReview());
    model->dismissSaveSheet();
    EXPECT_TRUE(model->wantsReview());
    EXPECT_EQ(preferences.boolean(AppModel::kReviewAskedKey), true);
}

TEST_F(SaveAttemptTest, TermsAreAcceptedOnceAndReadAtStart)
{
    EXPECT_FALSE(model->hasAgreedToTerms());
    model->agreeToTerms();
    const auto acceptedAt = preferences.number(AppModel::kTermsAcceptedKey);
    ASSERT_GT(acceptedAt.value_or(0), 0);
    // A second agreement must leave the stored value alone, so the number of the first acceptance
    // is compared below.
    model->agreeToTerms();
    EXPECT_EQ(preferences.number(AppModel::kTermsAcceptedKey), acceptedAt);
    // A second model on the same preferences plays the next start of the program. It needs neither
    // working operations nor a loaded library to know that the terms were accepted.
    AppModel again(SavePipeline::Operations{}, preferences);
    EXPECT_TRUE(again.hasAgreedToTerms());
}

} // namespace
} // namespace stashwick::test
