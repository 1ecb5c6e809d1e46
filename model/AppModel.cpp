/*
 * Carries one save attempt at a time from a link or a local file to an item in the library, and
 * keeps the state on show in step with it. A link goes through start() and resolve() to Ready, and
 * save() takes it on from there through the existing-item check, the download and the commit;
 * importFile() takes a shorter path of staging, importing and committing. Slow stages run on
 * worker threads, and the coroutines resume in the model to publish what came of them. Each
 * attempt carries a Run, an identifier with a cancellation token, which is compared with m_run
 * after a wait because another attempt may have taken over meanwhile.
 */
#include "model/AppModel.h"

#include "core/HistoryStore.h"
#include "core/LibraryStore.h"
#include "core/ShareInbox.h"
#include "model/AwaitFor.h"
#include "model/FailureMessages.h"
#include "model/LatestValuePost.h"
#include "model/OffThread.h"
#include "model/PreparedSave.h"
#include "model/ProgressSteps.h"
#include "net/LinkVideoError.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>

namespace stashwick {
namespace {

using Outcome = HistoryEntry::Outcome;

// A history that cannot be written loses only its entry, never the save it tells of.
void recordSaved(HistoryStore &history, const SavedItem &item, const std::optional<SourceLink> &attempted)
{
    try {
        // Without an attempted link the item's own source fills both places, so the entry still
        // has a link for what was asked.
        history.record(item.source, attempted.value_or(item.source), Outcome::saved, item.id, itemTitle(item),
                       std::nullopt);
    } catch (...) {
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be
    // null, so callers ask only about the error of a failed outcome.
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The download takes a quality only when it is not the one the media offers first, which
// the pipeline fetches anyway.
std::optional<std::int64_t> qualityToHand(const SavePipeline::Prepared &prepared, std::optional<std::int64_t> quality)
{
    const auto *video = prepared.video();
    // With 1080 offered first, a choice of 1080 gives nothing and a choice of 720 gives 720. Photo
    // sets, sounds and an empty list of qualities give nothing either.
    if (!video || !quality || video->qualities.isEmpty() || video->qualities.first().quality == *quality)
        return std::nullopt;
    return quality;
}

// A download that finished for a model that is gone.
void removeFinishedDownload(WorkOutcome<SavePipeline::Downloaded> &outcome)
{
    if (!outcome.failed())
        removeQuietly(outcome.take().file);
}

// Removes a staged import, or the folder of its own that staging made for it. Only an
// entry directly inside the staging folder is removed, so that a stage operation that
// hands back some other path can never cost the user a file or a folder of theirs.
void removeImportedFile(const QString &file, const QString &stagingRoot)
{
    // With staging at /s, the file /s/a.mp4 is removed itself, /s/x/a.mp4 takes the whole folder
    // /s/x with it, and /s/x/y/a.mp4 is left alone.
    const QString folder = QFileInfo(file).absolutePath();
    if (isDirectlyInside(file, stagingRoot))
        removeQuietly(file);
    else if (isDirectlyInside(folder, stagingRoot))
        removeQuietly(folder);
}

// The staged file an import holds at the moment; removed unless the import commits it.
class ImportLeftover {
public:
    explicit ImportLeftover(QString stagingRoot) : m_stagingRoot(std::move(stagingRoot)) {}
    // Not copyable: a second holder of the same path would remove the file when it went, even
    // after the first had released it.
    ImportLeftover(const ImportLeftover &) = delete;
    ImportLeftover &operator=(const ImportLeftover &) = delete;
    ~ImportLeftover()
    {
        if (m_file)
            removeImportedFile(*m_file, m_stagingRoot);
    }

    // Replaces the path held so far without removing the file it named.
    void hold(QString file) { m_file = std::move(file); }
    void release() { m_file.reset(); }

private:
    QString m_stagingRoot;
    std::optional<QString> m_file;
};

} // namespace

AppModel::AppModel(SavePipeline::Operations pipeline, PreferencesStore &defaults, Places places, QObject *parent)
    : HistoryModel(parent), m_pipeline(std::move(pipeline)), m_defaults(defaults),
      m_places(std::move(places)), m_run{QUuid::createUuid(), CancellationToken()},
      m_transfer(std::make_shared<TransferMeter>()), m_readLibrary([](LibraryStore &store) { return store.snapshot(); })
{
    // One thread is what keeps the order: with two, a later change could overtake an earlier one.
    m_historyQueue.setMaxThreadCount(1);
    // A missing value counts as 0, so any stored number above 0 means the terms were accepted.
    m_hasAgreedToTerms = m_defaults.number(kTermsAcceptedKey).value_or(0) > 0;
}

AppModel::~AppModel()
{
    // Work still running on other threads holds copies of these tokens, and cancelling here is how
    // it learns that its result is no longer wanted.
    m_run.token.cancel();
    m_loadCancellation.cancel();
}

void AppModel::setSaveSheetPresented(bool presented)
{
    if (m_isSaveSheetPresented == presented)
        return;
    m_isSaveSheetPresented = presented;
    emit isSaveSheetPresentedChanged();
}

void AppModel::setFormat(SavePipeline::Format format)
{
    if (m_format == format)
        return;
    m_format = format;
    emit formatChanged();
}

void AppModel::pickQuality(std::int64_t quality)
{
    // setQuality() alone serves the model's own preselection too. The flag marks a choice made by
    // the user, even one equal to the preselected number, and lets saveTask() store it.
    setQuality(quality);
    m_qualityWasPicked = true;
}

void AppModel::setQuality(std::optional<std::int64_t> quality)
{
    if (m_quality == quality)
        return;
    m_quality = quality;
    emit qualityChanged();
}

void AppModel::setSaveState(SaveState::Storage state)
{
    // There is no test for an equal state, so each call emits, progress reports included. A
    // pointer got earlier from m_saveState may not outlive this assignment; callers copy what they
    // need first.
    m_saveState.value = std::move(state);
    emit saveStateChanged();
}

void AppModel::setLibrary(LibrarySnapshot library)
{
    m_library = std::move(library);
    emit libraryChanged();
}

void AppModel::setHistory(QList<HistoryEntry> history)
{
    if (m_history == history)
        return;
    m_history = std::move(history);
    emit historyChanged();
}

AppModel::Run AppModel::resetRun()
{
    // Cancelling asks the old work to stop, while the new identifier makes isCurrent() false for
    // results that arrive anyway. The token must be cancelled before it is replaced, as the model
    // holds no other copy of it.
    m_run.token.cancel();
    m_run = Run{QUuid::createUuid(), CancellationToken()};
    return m_run;
}

// An attempt started for any link other than the inbox entry's own forgets the entry
// without deleting it: its link was never saved, so the inbox offers it again later.
void AppModel::start(const SourceLink &link, bool autoSave, std::optional<QUuid> inboxEntryID)
{
    const Run run = resetRun();
    m_inboxEntryID = inboxEntryID;
    // Kept as the user gave it, because the prepared source may differ; the history takes both.
    m_attempt = link;
    setSaveState(SaveState::Resolving{});
    // A QCoro task starts at once and runs on when its handle is dropped, so resolve() reaches its
    // first wait before start() returns. Its parameters are taken by value because they must
    // outlast this call.
    resolve(link, run, autoSave);
}

QCoro::Task<> AppModel::resolve(SourceLink link, Run run, bool autoSave)
{
    auto outcomeWork =
        offThread([inspect = m_pipeline.inspect, link, token = run.token] { return inspect(link, token); });
    auto outcome = co_await awaitFor(this, outcomeWork);
    // A superseded or cancelled run leaves without touching the state, which may belong to another
    // attempt by now.
    if (!isCurrent(run) || run.token.isCancelled() || (outcome.failed() && isCancellation(outcome.error())))
        co_return;
    if (outcome.failed()) {
        const QString message = saveErrorMessage(outcome.error());
        setSaveState(SaveState::Failed{message, link});
        recordOutcome(link, m_attempt, Outcome::failed, std::nullopt, std::nullopt, message);
        co_return;
    }
    const SavePipeline::Prepared prepared = outcome.take();
    // Set before Ready is announced, so that whoever reacts to the new state already reads the
    // right quality. save() comes last because it acts only on Ready.
    applyPreferredQuality(prepared);
    setSaveState(SaveState::Ready{prepared});
    if (autoSave)
        save();
}

void AppModel::applyPreferredQuality(const SavePipeline::Prepared &prepared)
{
    setQuality(preferredQuality(prepared));
    // A preselected quality is not the user's choice and must not overwrite the remembered one.
    m_qualityWasPicked = false;
}

std::optional<std::int64_t> AppModel::preferredQuality(const SavePipeline::Prepared &prepared) const
{
    const auto *video = prepared.video();
    if (!video || video->qualities.isEmpty())
        return std::nullopt;
    // A missing, zero or negative preference means none, and the first offered quality is taken.
    const std::int64_t remembered = m_defaults.integer(kQualityKey).value_or(0);
    if (remembered <= 0)
        return video->qualities.first().quality;
    const auto chosen = best(video->qualities, remembered);
    // When best() finds no match for the remembered number, the smallest offered quality stands
    // in. The list cannot be empty here, as that case returned above.
    return chosen ? chosen->quality : smallest(video->qualities)->quality;
}

void AppModel::save()
{
    // Anything but Ready is ignored, so a second call while a save runs does nothing.
    const auto *ready = m_saveState.get<SaveState::Ready>();
    if (!ready || !m_libraryStore)
        return;
    // Copied out because `ready` points into the state that Saving is about to replace.
    const SavePipeline::Prepared prepared = ready->prepared;
    const Run run = resetRun();
    setSaveState(SaveState::Saving{prepared, std::nullopt});
    // Each save gets a meter of its own, so late counts from an earlier download go to the old
    // one.
    m_transfer = std::make_shared<TransferMeter>();
    emit transferChanged();
    // The choices are copied now: a format or inbox entry changed during the download does not
    // alter this save.
    saveTask(prepared, {m_format, m_quality, m_attempt, m_inboxEntryID}, m_libraryStore, run, m_transfer);
}

QCoro::Task<> AppModel::saveTask(SavePipeline::Prepared prepared, SaveChoices choices,
                                 std::shared_ptr<LibraryStore> store, Run run, std::shared_ptr<TransferMeter> meter)
{
    if (co_await endedByExistingItem(prepared, choices, store, run))
        co_return;
    // Stored after the existing-item check but before the download, so the choice is remembered
    // even when the download fails.
    if (prepared.video() && m_qualityWasPicked && choices.quality)
        m_defaults.setInteger(kQualityKey, *choices.quality);
    const std::optional<SavePipeline::Downloaded> result =
        co_await downloadForSave(prepared, choices, store, run, meter);
    if (!result)
        co_return;
    // However the save ends; a committed download has left the staging folder by then.
    const RemovedAtEnd staged{result->file};
    if (run.token.isCancelled() || !isCurrent(run)) {
        // failSave() goes back to Ready if this run is still current and does nothing if it was
        // superseded.
        failSave(std::make_exception_ptr(CancelledError()), prepared, choices, run);
        co_return;
    }
    co_await commitSave(prepared, choices, store, run, *result);
}

QCoro::Task<bool> AppModel::endedByExistingItem(SavePipeline::Prepared prepared, SaveChoices choices,
                                                std::shared_ptr<LibraryStore> store, Run run)
{
    // The kind is looked up along with the source's identity, so the chosen format has a say in
    // what counts as already saved.
    const MediaKind kind = mediaKind(prepared, choices.format);
    auto existingWork =
        offThread([store, identity = prepared.source.identity(), kind] { return store->existingItem(identity, kind); });
    auto existing = co_await awaitFor(this, existingWork);
    // True tells saveTask() to stop; here nothing is shown or recorded, since the run no longer
    // counts.
    if (!isCurrent(run) || run.token.isCancelled())
        co_return true;
    if (existing.failed()) {
        failSave(existing.error(), prepared, choices, run);
        co_return true;
    }
    const std::optional<SavedItem> item = existing.take();
    if (!item)
        co_return false;
    // Nothing new was stored, so m_savedNewItem stays as it was, unlike in showNewItem().
    setSaveState(SaveState::Saved{*item});
    recordOutcome(prepared.source, choices.attempted, Outcome::saved, item, itemTitle(*item), std::nullopt);
    exportItem(*item);
    removeInboxEntry(choices.inboxEntryID);
    co_return true;
}

QCoro::Task<std::optional<SavePipeline::Downloaded>>
AppModel::downloadForSave(SavePipeline::Prepared prepared, SaveChoices choices, std::shared_ptr<LibraryStore> store,
                          Run run, std::shared_ptr<TransferMeter> meter)
{
    // Only this copy gets the adjusted quality; a failure or cancellation is reported with the
    // original, which can return to Ready unchanged.
    SavePipeline::Prepared handed = prepared;
    handed.quality = qualityToHand(prepared, choices.quality);
    // Reports reach the model through the application object, so that a report posted
    // from the download's thread never names a model that is gone.
    const QPointer<AppModel> alive(this);
    const SavePipeline::ProgressCallback progress =
        inVisibleSteps(postLatest<std::optional<double>>([alive, run](std::optional<double> fraction) {
            if (alive)
                alive->reportProgress(run, fraction);
        }));
    // Holds the meter and not the model, so it may run on the download's thread after the model is
    // gone.
    const SavePipeline::TransferCallback record = [meter](std::int64_t bytes, std::optional<std::int64_t> expected) {
        meter->record(bytes, expected);
    };
    auto downloadedWork = offThread(
        [download = m_pipeline.download, handed, format = choices.format, staging = store->stagingDirectory(), progress,
         record, token = run.token] { return download(handed, format, staging, progress, record, token); });
    auto downloaded = co_await awaitFor(this, downloadedWork, removeFinishedDownload);
    if (downloaded.failed()) {
        failSave(downloaded.error(), prepared, choices, run);
        co_return std::nullopt;
    }
    co_return downloaded.take();
}

QCoro::Task<> AppModel::commitSave(SavePipeline::Prepared prepared, SaveChoices choices,
                                   std::shared_ptr<LibraryStore> store, Run run, SavePipeline::Downloaded result)
{
    setSaveState(SaveState::Committing{prepared});
    // The history entry is written by the same work that commits: a quit that comes before the
    // model hears of the commit still leaves the saved item in the history.
    auto committedWork =
        offThread([store, result, history = m_historyStore, attempted = choices.attempted, token = run.token] {
            const SavedItem item = store->save(result.item, result.file, result.poster, result.transcript, token);
            if (history)
                recordSaved(*history, item, attempted);
            return item;
        });
    auto committed = co_await awaitFor(this, committedWork);
    if (committed.failed()) {
        failSave(committed.error(), prepared, choices, run);
        co_return;
    }
    const SavedItem item = committed.take();
    // The commit has already written the entry, so the change passed here does nothing itself.
    writeHistory([](HistoryStore &) {});
    auto publish = publishLibrary(store);
    // Awaited before Saved is shown, so that the library has been read again by the time the new
    // item is announced.
    co_await publish;
    // A superseded run keeps its item in the library but leaves the inbox entry and the export
    // alone.
    if (showNewItem(item, run)) {
        removeInboxEntry(choices.inboxEntryID);
        exportItem(item);
    }
}

void AppModel::failSave(const std::exception_ptr &error, const SavePipeline::Prepared &prepared,
                        const SaveChoices &choices, const Run &run)
{
    if (!isCurrent(run))
        return;
    // A cancelled save is no failure: it returns to Ready with the same prepared media and writes
    // no history entry.
    if (isCancellation(error) || run.token.isCancelled()) {
        setSaveState(SaveState::Ready{prepared});
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const LinkVideoError &linkError) {
        // The switch to video means that the next try does not ask for the missing sound again.
        if (linkError.is(LinkVideoError::Case::NoAudio))
            setFormat(SavePipeline::Format::Video);
    } catch (...) {
    }
    // The order matters: a library that is gone is tested first, then other library file problems,
    // and what remains is worded as a failure of the save itself.
    const QString message = failedWithLibraryGone(error)  ? libraryGoneMessage(error)
                            : isLibraryFileProblem(error) ? libraryErrorMessage(error)
                                                          : saveErrorMessage(error);
    if (isLibraryFileProblem(error))
        noteLibraryWrite(error);
    const std::optional<SourceLink> retry = offersRetry(error) ? std::optional(prepared.source) : std::nullopt;
    setSaveState(SaveState::Failed{message, retry});
    recordOutcome(prepared.source, choices.attempted, Outcome::failed, std::nullopt, mediaTitle(prepared), message);
}

void AppModel::reportProgress(const Run &run, std::optional<double> fraction)
{
    const auto *saving = m_saveState.get<SaveState::Saving>();
    // A report that arrives once Committing is shown is dropped; otherwise it would turn the state
    // back to Saving.
    if (!isCurrent(run) || !saving)
        return;
    setSaveState(SaveState::Saving{saving->prepared, fraction});
}

void AppModel::exportItem(const SavedItem &item)
{
    if (m_exporter && m_libraryStore)
        m_exporter->exportItem(item, m_libraryStore->fileURL(item), false);
}

bool AppModel::importFile(StageOperation stage)
{
    // False means that nothing was started and the state is untouched; true means only that the
    // import has begun.
    if (m_saveState.isBusy() || m_isDismissingSaveSheet || !m_libraryStore)
        return false;
    dismissSaveSheet();
    const Run run = resetRun();
    m_attempt.reset();
    m_inboxEntryID.reset(); // forgotten, not deleted: the import is not its link
    setSaveSheetPresented(true);
    setSaveState(SaveState::Importing{});
    importTask(std::move(stage), m_libraryStore, run);
    return true;
}

QCoro::Task<> AppModel::importTask(StageOperation stage, std::shared_ptr<LibraryStore> store, Run run)
{
    const QString staging = store->stagingDirectory();
    // Lives as long as the coroutine, so each early return below removes the file held at that
    // moment.
    ImportLeftover leftover(staging);
    // Fails the attempt when it is still current and not cancelled.
    const auto fail = [&](const std::exception_ptr &error) {
        if (isCurrent(run) && !isCancellation(error) && !run.token.isCancelled())
            setSaveState(SaveState::Failed{failedWithLibraryGone(error)  ? libraryGoneMessage(error)
                                           : isLibraryFileProblem(error) ? libraryErrorMessage(error)
                                                                         : importErrorMessage(error),
                                           std::nullopt});
    };
    const auto holdStaged = [&leftover](WorkOutcome<QString> &outcome) {
        if (!outcome.failed())
            leftover.hold(outcome.take());
    };
    const auto holdImported = [&leftover](WorkOutcome<SavePipeline::Downloaded> &outcome) {
        if (!outcome.failed())
            leftover.hold(outcome.take().file);
    };

    auto stagedWork = offThread([stage, staging, token = run.token] { return stage(staging, token); });
    auto staged = co_await awaitFor(this, stagedWork, holdStaged);
    if (staged.failed())
        co_return fail(staged.error());
    const QString stagedFile = staged.take();
    // Held before the cancellation test, so that a cancelled import does not leave its staged file
    // behind.
    leftover.hold(stagedFile);
    if (run.token.isCancelled())
        co_return;

    auto importedWork = offThread([importFile = m_pipeline.importFile, stagedFile, staging, token = run.token] {
        return importFile(stagedFile, staging, token);
    });
    auto imported = co_await awaitFor(this, importedWork, holdImported);
    if (imported.failed())
        co_return fail(imported.error());
    const SavePipeline::Downloaded result = imported.take();
    // The import may hand back another file than the one staged; from here on that one is watched.
    leftover.hold(result.file);
    if (run.token.isCancelled() || !isCurrent(run))
        co_return;

    auto committedWork = offThread([store, result, token = run.token] {
        return store->save(result.item, result.file, result.poster, std::nullopt, token);
    });
    auto committed = co_await awaitFor(this, committedWork);
    if (committed.failed())
        co_return fail(committed.error());
    // Only after a successful commit, when the file is the library's concern; a failed commit
    // returns above and the leftover is removed.
    leftover.release();
    const SavedItem item = committed.take();
    auto publish = publishLibrary(store);
    co_await publish;
    // The answer is not needed: an import has no inbox entry to delete and is not exported here.
    showNewItem(item, run);
}

bool AppModel::showNewItem(const SavedItem &item, const Run &run)
{
    if (!isCurrent(run))
        return false;
    setSaveState(SaveState::Saved{item});
    m_savedNewItem = true;
    return true;
}

} // namespace stashwick
