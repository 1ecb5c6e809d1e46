// The model's operations that put a link into the attempt, steer or end it, and take links
// from the share inbox; and its history queue.
#include "model/AppModel.h"

#include "core/LibraryStore.h"
#include "core/ShareInbox.h"
#include "model/AwaitFor.h"
#include "model/FailureMessages.h"
#include "model/PreparedSave.h"
#include "platform/AppFolders.h"
#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

namespace stashwick {
namespace {

// What the load's worker hands back in one piece, so the model takes both stores with what was
// read from them, or, after a failure, none of it.
struct OpenedLibrary {
    std::shared_ptr<LibraryStore> store;
    LibrarySnapshot snapshot;
    std::shared_ptr<HistoryStore> history;
    QList<HistoryEntry> entries;
};

} // namespace

// Opens the library once per model. A worker settles the lease, opens both stores and reads them;
// the model's members are set only after the await, back on the model's side. Every failure ends
// in a state of the model, not in an exception for the caller.
QCoro::Task<> AppModel::loadLibrary()
{
    if (m_loadStarted)
        co_return;
    // Set before the first suspension and not cleared again here, so a second call returns at
    // once, also after a failed load.
    m_loadStarted = true;
    const QString root = m_places.libraryRoot.value_or(appFolder());
    m_root = root;
    m_inboxRoot = m_places.inboxRoot ? m_places.inboxRoot : ShareInbox::root();
    // Told through the application object, so that a notice posted from the load's thread
    // never names a model that is gone.
    const auto waitingFor = [alive = QPointer<AppModel>(this)](std::optional<CopyElsewhere> elsewhere) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, elsewhere] {
                // The notice is queued and may arrive after the load has ended. These two flags
                // then drop it, or the model would show itself waiting for a library it already
                // has or has given up on.
                if (alive && !alive->m_isLibraryLoaded && !alive->m_libraryUnavailable)
                    alive->setWaitingForLibrary(true, elsewhere);
            },
            Qt::QueuedConnection);
    };
    auto openedWork = offThread([root, cancellation = m_loadCancellation, waitingFor, lease = m_lease] {
        // Stays empty without a lease. With one, both stores get the same step, which asks the
        // lease to confirm itself.
        LibraryStore::BeforeCommit confirm;
        if (lease) {
            // The lease is settled before a store is made on the folder. If that throws, no store
            // is opened, and the error reaches the handlers after the await.
            lease->settle(
                cancellation, [&waitingFor](const LibraryInUseElsewhere &other, std::chrono::milliseconds longest) {
                    waitingFor(CopyElsewhere{
                        .computer = other.computer(), .onThisComputer = other.onThisComputer(), .longest = longest});
                });
            confirm = [lease] { lease->confirm(); };
        }
        auto store = std::make_shared<LibraryStore>(root, &TimePoint::now, cancellation, confirm);
        cancellation.throwIfCancelled();
        if (lease && lease->tookOver())
            store->endWritesOfACopyTakenOver(cancellation);
        store->cleanUp(cancellation, [&waitingFor] { waitingFor(std::nullopt); });
        LibrarySnapshot snapshot = store->snapshot();
        auto history = std::make_shared<HistoryStore>(root, &TimePoint::now, std::move(confirm));
        return OpenedLibrary{store, std::move(snapshot), history, history->snapshot()};
    });
    auto opened = co_await awaitFor(this, openedWork);
    // This comes before the failures are sorted, because it also overwrites m_copyElsewhere, which
    // failedWithCopyElsewhere() may then fill.
    setWaitingForLibrary(false);
    if (opened.failed()) {
        // The outcome carries the error as an exception pointer, so it is rethrown to be told
        // apart by type. Anything unrecognised still marks the library unavailable, but with no
        // particular problem.
        try {
            std::rethrow_exception(opened.error());
        } catch (const CancelledError &) {
            co_return; // the program is quitting
        } catch (const LibraryInUseElsewhere &) {
            failedWithCopyElsewhere(opened.error());
        } catch (const LibraryError &error) {
            setLibraryUnavailable(error.kind());
        } catch (...) {
            setLibraryUnavailable(std::nullopt);
        }
        co_return;
    }
    OpenedLibrary library = opened.take();
    // Stores and lists are in place before the flag and its signal, so a slot that reacts to the
    // signal finds them. The inbox comes afterwards because canTakeInboxEntry() refuses while
    // m_libraryStore is empty.
    m_libraryStore = library.store;
    setLibrary(std::move(library.snapshot));
    m_historyStore = library.history;
    setHistory(std::move(library.entries));
    m_isLibraryLoaded = true;
    emit isLibraryLoadedChanged();
    checkShareInbox();
    // The views have taken in the library: what reading it took in passing is free now.
    returnFreedMemory();
}

void AppModel::setWaitingForLibrary(bool waiting, std::optional<CopyElsewhere> elsewhere)
{
    // Exchanged in a statement of its own: inside the condition below, || could skip it and leave
    // the old copy in place. A wait that goes on with another copy's details, true to true,
    // therefore still emits the signal, and a change of both emits it once.
    const bool changed = std::exchange(m_copyElsewhere, elsewhere) != elsewhere;
    if (std::exchange(m_isWaitingForLibrary, waiting) != waiting || changed)
        emit isWaitingForLibraryChanged();
}

void AppModel::setLibraryUnavailable(std::optional<LibraryError::Case> problem)
{
    // The first problem stays: later calls return here and neither replace m_libraryProblem nor
    // emit again.
    if (std::exchange(m_libraryUnavailable, true))
        return;
    m_libraryProblem = problem;
    emit libraryUnavailableChanged();
}

// Answers whether the error is a LibraryInUseElsewhere, and if so marks the library unavailable.
// The pointer must not be null, since std::rethrow_exception requires an exception.
bool AppModel::failedWithCopyElsewhere(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LibraryInUseElsewhere &elsewhere) {
        // Stored before the signal below, so its receivers can read which copy it is. Once the
        // library is unavailable, the details of the first failure are left alone.
        if (!m_libraryUnavailable)
            m_copyElsewhere = CopyElsewhere{.computer = elsewhere.computer(),
                                            .onThisComputer = elsewhere.onThisComputer(),
                                            .tookOver = elsewhere.tookOver()};
        setLibraryUnavailable(std::nullopt);
        return true;
    } catch (...) {
        return false;
    }
}

// Sorts a failure that may mean the library is lost and answers whether it is. The folder is asked
// as well as the error, so a failure of any type counts when the store reports its folder gone.
// The error must not be null.
bool AppModel::failedWithLibraryGone(const std::exception_ptr &error)
{
    if (failedWithCopyElsewhere(error))
        return true;
    bool gone = m_libraryStore && m_libraryStore->isFolderGone();
    try {
        std::rethrow_exception(error);
    } catch (const LibraryError &libraryError) {
        gone = gone || libraryError.is(LibraryError::Case::LibraryUnavailable);
    } catch (...) {
    }
    if (gone)
        setLibraryUnavailable(LibraryError::Case::LibraryUnavailable);
    return gone;
}

// One inbox link is held at a time: an entry already held, a busy save, an open panel or one being
// dismissed each leave the next link in the inbox.
bool AppModel::canTakeInboxEntry() const
{
    return m_inboxRoot && m_libraryStore && !m_inboxEntryID && !m_saveState.isBusy() && !m_isSaveSheetPresented &&
           !m_isDismissingSaveSheet;
}

void AppModel::checkShareInbox()
{
    if (!canTakeInboxEntry())
        return;
    if (m_isReadingInbox) {
        // Any number of requests during one read collapse into this flag, and thus into at most
        // one further read.
        m_inboxAskedAgain = true;
        return;
    }
    takeOldestInboxEntry(*m_inboxRoot);
}

// Any program of the user can fill the inbox: its files are never read on this thread.
QCoro::Task<> AppModel::takeOldestInboxEntry(QString root)
{
    // The root is a by-value parameter, so it lives in the coroutine's frame across the wait.
    m_isReadingInbox = true;
    auto oldestWork = offThread([root] { return ShareInbox::oldest(root); });
    auto oldest = co_await awaitFor(this, oldestWork);
    m_isReadingInbox = false;
    // A failed read counts as an empty inbox.
    const std::optional<ShareInbox::Entry> entry = oldest.failed() ? std::nullopt : oldest.take();
    const bool askedAgain = std::exchange(m_inboxAskedAgain, false);
    // Asked again because the user may have opened the panel or started a save during the read.
    // When an entry is taken, askedAgain can be dropped: dismissSaveSheet() checks the inbox again
    // after the attempt.
    if (entry && canTakeInboxEntry()) {
        setSaveSheetPresented(true);
        start(entry->source, true, entry->id);
    } else if (askedAgain) {
        checkShareInbox(); // an entry shared while the folder was read may not have been seen
    }
}

// The share command's request may come after the inbox was read and its link taken already:
// the request is then for the held attempt's own link, which keeps the panel.
QCoro::Task<> AppModel::giveWayToSharedLink()
{
    if (!m_inboxRoot)
        co_return;
    // Noted before the wait. If isCurrent() no longer accepts this run afterwards, the answer is
    // dropped, and an attempt begun meanwhile keeps its panel.
    const Run held = m_run;
    auto waitingWork =
        offThread([root = *m_inboxRoot, own = m_inboxEntryID] { return ShareInbox::oldest(root, own).has_value(); });
    auto waiting = co_await awaitFor(this, waitingWork);
    if (isCurrent(held) && !waiting.failed() && waiting.take())
        dismissSaveSheet(); // which takes the inbox's next link
}

// An empty id is allowed and does nothing, so endAttempt() can pass m_inboxEntryID for links that
// did not come from the inbox.
void AppModel::removeInboxEntry(std::optional<QUuid> id)
{
    if (!id || !m_inboxRoot)
        return;
    ShareInbox::remove(*id, *m_inboxRoot);
    if (m_inboxEntryID == id)
        m_inboxEntryID.reset();
}

void AppModel::agreeToTerms()
{
    if (m_hasAgreedToTerms)
        return;
    // Stored as seconds with a fraction: 1500 ms becomes 1.5. The early return above keeps the
    // time of the first agreement.
    m_defaults.setNumber(kTermsAcceptedKey, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    m_hasAgreedToTerms = true;
    emit hasAgreedToTermsChanged();
}

void AppModel::withdrawAgreement()
{
    // Removed before the flag is looked at, so the stored agreement goes even when the model
    // already counts as not agreed.
    m_defaults.remove(kTermsAcceptedKey);
    if (!m_hasAgreedToTerms)
        return;
    m_hasAgreedToTerms = false;
    emit hasAgreedToTermsChanged();
}

std::int64_t AppModel::handledClipboardChange() const
{
    // -1 stands for no change handled yet.
    return m_defaults.integer(kHandledChangeKey).value_or(-1);
}

void AppModel::setHandledClipboardChange(std::int64_t changeCount)
{
    m_defaults.setInteger(kHandledChangeKey, changeCount);
}

void AppModel::submitClipboardText(const QString &text)
{
    setSaveSheetPresented(true);
    submit(text, noLinkOnClipboardMessage());
}

// Starts an attempt from text, or shows why it cannot. The previous run is reset first, so it ends
// even when the new text holds no link; a save that is committing is left undisturbed.
// emptyMessage replaces the wording only for a missing link, as the clipboard needs another
// sentence than typed text.
void AppModel::submit(const QString &text, const std::optional<QString> &emptyMessage)
{
    if (m_saveState.is<SaveState::Committing>())
        return;
    resetRun();
    try {
        start(SourceLink::fromText(text), false);
    } catch (const SourceLinkError &error) {
        if (error.kind() == SourceLinkError::Case::MissingLink)
            setSaveState(SaveState::Entering{emptyMessage.value_or(notALinkMessage())});
        else
            setSaveState(SaveState::Entering{unsupportedLinkMessage()});
    } catch (...) {
        setSaveState(SaveState::Entering{unsupportedLinkMessage()});
    }
}

void AppModel::beginEntering()
{
    if (m_saveState.is<SaveState::Committing>() || m_isDismissingSaveSheet)
        return;
    resetRun();
    setSaveSheetPresented(true);
    setSaveState(SaveState::Entering{});
}

// Answers false, with nothing changed, when there is no library yet or a save is busy.
bool AppModel::quickSave(const SourceLink &link)
{
    if (!m_libraryStore || m_saveState.isBusy())
        return false;
    // Dismissing may set off a read of the inbox, but its result arrives through the event loop.
    // By then the panel is presented for this link, so canTakeInboxEntry() refuses and the shared
    // link stays in the inbox.
    dismissSaveSheet();
    setFormat(SavePipeline::Format::Video);
    setSaveSheetPresented(true);
    start(link, true);
    return true;
}

void AppModel::retry()
{
    const auto *failed = m_saveState.get<SaveState::Failed>();
    if (failed && failed->retry)
        start(*failed->retry, false, m_inboxEntryID); // the same link, so the same inbox entry
}

void AppModel::cancelSave()
{
    if (m_saveState.is<SaveState::Committing>())
        return;
    resetRun();
    // Goes back to Ready with the media already prepared, so the link need not be resolved again.
    // Other states are kept as they are.
    if (const auto *saving = m_saveState.get<SaveState::Saving>())
        setSaveState(SaveState::Ready{saving->prepared});
}

// Ends the attempt and then does what needs a closed panel. A busy save keeps the panel open.
void AppModel::dismissSaveSheet()
{
    if (!m_isSaveSheetPresented || m_saveState.isBusy())
        return;
    endAttempt();
    // A call made from within a dismissal finds endAttempt() refusing and the panel still
    // presented. It stops here and leaves the remaining steps to the outer call.
    if (m_isSaveSheetPresented)
        return;
    // Cleared before the inbox is checked, since canTakeInboxEntry() refuses while it is set.
    m_isDismissingSaveSheet = false;
    checkShareInbox();
    considerReviewPrompt();
}

// Records how the attempt ended, then puts the model back to Idle with default choices. The order
// matters: the outcome is worked out from the state, m_format and m_attempt, which the lines after
// it reset.
void AppModel::endAttempt()
{
    if (m_saveState.is<SaveState::Committing>() || m_isDismissingSaveSheet)
        return;
    // Still set when this function returns; dismissSaveSheet() clears it. Until then
    // beginEntering(), saveAgain() and the inbox hold back.
    m_isDismissingSaveSheet = true;
    resetRun();
    // The entry goes whether or not the link was saved, or the next check could offer the same
    // link again.
    removeInboxEntry(m_inboxEntryID);
    if (const auto *ready = m_saveState.get<SaveState::Ready>()) {
        const SavePipeline::Prepared &prepared = ready->prepared;
        const MediaKind kind = mediaKind(prepared, m_format);
        // Both identity and kind must agree: a post saved as Photos is no match when the chosen
        // format gives another kind, and is then recorded as notSaved.
        const auto match = std::find_if(m_library.items.cbegin(), m_library.items.cend(), [&](const SavedItem &item) {
            return item.source.identity() == prepared.source.identity() && item.kind == kind;
        });
        if (match != m_library.items.cend())
            recordOutcome(prepared.source, m_attempt, HistoryEntry::Outcome::saved, *match, itemTitle(*match),
                          std::nullopt);
        else
            recordOutcome(prepared.source, m_attempt, HistoryEntry::Outcome::notSaved, std::nullopt,
                          mediaTitle(prepared), std::nullopt);
    }
    m_attempt.reset();
    setSaveState(SaveState::Idle{});
    setFormat(SavePipeline::Format::Video);
    setQuality(std::nullopt);
    m_qualityWasPicked = false;
    setSaveSheetPresented(false);
}

void AppModel::considerReviewPrompt()
{
    // With the panel open the flag is kept, so the question waits for a later dismissal. Once past
    // this point it is used up, and the stored key keeps the question from being asked twice.
    if (!m_savedNewItem || m_isSaveSheetPresented)
        return;
    m_savedNewItem = false;
    if (m_defaults.boolean(kReviewAskedKey).value_or(false))
        return;
    m_defaults.setBoolean(kReviewAskedKey, true);
    m_wantsReview = true;
    emit wantsReviewChanged();
}

void AppModel::recordOutcome(const SourceLink &source, const std::optional<SourceLink> &attempted,
                             HistoryEntry::Outcome outcome, const std::optional<SavedItem> &item,
                             const std::optional<QString> &title, const std::optional<QString> &message)
{
    const std::optional<QUuid> itemID = item ? std::optional(item->id) : std::nullopt;
    // Captured by copy because the change runs later on another thread. Without an attempted link,
    // the source stands in for it.
    writeHistory([=, attempted = attempted.value_or(source)](HistoryStore &store) {
        store.record(source, attempted, outcome, itemID, title, message);
    });
}

// Queues a change to the stored history and then shows the list the store holds. Changes share
// m_historyQueue, and each raises the generation: if 5, 6 and 7 are queued before any result
// arrives, only the list read after 7 is shown. Before the history is open, the change is dropped.
void AppModel::writeHistory(HistoryChange change)
{
    if (!m_historyStore)
        return;
    const std::uint64_t generation = ++m_historyGeneration;
    publishHistory(offThread(
                       [store = m_historyStore, change = std::move(change)] {
                           try {
                               change(*store);
                           } catch (...) {
                               // The list is republished from the store either way.
                           }
                           return store->snapshot();
                       },
                       &m_historyQueue),
                   generation);
}

QCoro::Task<> AppModel::publishHistory(QFuture<WorkOutcome<QList<HistoryEntry>>> entries, std::uint64_t generation)
{
    auto outcome = co_await awaitFor(this, entries);
    // A failed read leaves the list on show as it is.
    if (generation == m_historyGeneration && !outcome.failed())
        setHistory(outcome.take());
}

void AppModel::deleteHistory(const QSet<QUuid> &ids)
{
    QList<HistoryEntry> kept = m_history;
    kept.removeIf([&](const HistoryEntry &entry) { return ids.contains(entry.id); });
    // The shown list shrinks at once, without waiting for the queue. The store's own list replaces
    // it afterwards, so an entry the store could not delete shows again.
    setHistory(std::move(kept));
    writeHistory([ids](HistoryStore &store) { store.deleteEntries(ids); });
}

void AppModel::clearHistory()
{
    setHistory({});
    writeHistory([](HistoryStore &store) { store.clear(); });
}

void AppModel::saveAgain(const SourceLink &link)
{
    if (m_isSaveSheetPresented || m_isDismissingSaveSheet || m_saveState.isBusy())
        return;
    setSaveSheetPresented(true);
    start(link, false);
}

void AppModel::copyLink(const WebUrl &url)
{
    copyString(url.toString());
}

void AppModel::copyString(const QString &text)
{
    // The count returned by the writer is stored as handled, so the program's own copy is not
    // taken for a new one.
    if (m_clipboardWriter)
        setHandledClipboardChange(m_clipboardWriter(text));
}

// Gives the store or throws the reason there is none; unavailable is tested before waiting. In the
// coroutines below the exception reaches whoever awaits them.
std::shared_ptr<LibraryStore> AppModel::libraryStoreToEdit() const
{
    if (m_libraryStore)
        return m_libraryStore;
    throw NoLibraryOpen(m_libraryUnavailable    ? NoLibraryOpen::Why::Unavailable
                        : m_isWaitingForLibrary ? NoLibraryOpen::Why::WaitingForAnotherCopy
                                                : NoLibraryOpen::Why::Loading);
}

std::optional<LibraryFiles> AppModel::libraryFiles() const
{
    if (!m_libraryStore)
        return std::nullopt;
    return LibraryFiles(m_libraryStore);
}

QStringList AppModel::fileURLs(const SavedItem &item) const
{
    if (!m_libraryStore)
        return {};
    if (item.kind == MediaKind::Photos)
        return m_libraryStore->photoURLs(item);
    return {m_libraryStore->fileURL(item)};
}

// Does the steps of editLibrary() itself, because the exporter is pruned between the edit and the
// refresh. The history lets go of the items last.
QCoro::Task<> AppModel::deleteItems(QSet<QUuid> itemIDs)
{
    const std::shared_ptr<LibraryStore> store = libraryStoreToEdit();
    auto deletedWork = offThread([store, itemIDs] { store->deleteItems(itemIDs); });
    auto deleted = co_await awaitFor(this, deletedWork);
    takeEdit(deleted);
    if (m_exporter)
        m_exporter->prune(itemIDs);
    // Ends this edit too when the model is gone before the refresh has finished.
    auto refresh = refreshLibrary();
    co_await refresh;
    writeHistory([itemIDs](HistoryStore &history) { history.removeItems(itemIDs); });
}

QCoro::Task<> AppModel::createCollection(QString name, QSet<QUuid> itemIDs)
{
    auto edit = editLibrary([name, itemIDs](LibraryStore &store) { store.createCollection(name, itemIDs); });
    co_await edit;
}

QCoro::Task<> AppModel::renameCollection(QUuid collectionID, QString name)
{
    auto edit = editLibrary([collectionID, name](LibraryStore &store) { store.renameCollection(collectionID, name); });
    co_await edit;
}

QCoro::Task<> AppModel::deleteCollection(QUuid collectionID)
{
    auto edit = editLibrary([collectionID](LibraryStore &store) { store.deleteCollection(collectionID); });
    co_await edit;
}

QCoro::Task<> AppModel::addToCollection(QSet<QUuid> itemIDs, QUuid collectionID)
{
    auto edit =
        editLibrary([itemIDs, collectionID](LibraryStore &store) { store.setMembership(itemIDs, collectionID, true); });
    co_await edit;
}

QCoro::Task<> AppModel::removeFromCollection(QSet<QUuid> itemIDs, QUuid collectionID)
{
    auto edit = editLibrary(
        [itemIDs, collectionID](LibraryStore &store) { store.setMembership(itemIDs, collectionID, false); });
    co_await edit;
}

// Uses neither takeEdit() nor refreshLibrary(), unlike the other edits here, so no new snapshot is
// published.
QCoro::Task<> AppModel::saveTranscript(Transcript transcript, QUuid itemID)
{
    const std::shared_ptr<LibraryStore> store = libraryStoreToEdit();
    auto savedWork = offThread([store, transcript, itemID] { store->setTranscript(transcript, itemID); });
    auto saved = co_await awaitFor(this, savedWork);
    saved.take();
}

QCoro::Task<> AppModel::writeLibraryBack()
{
    auto edit = editLibrary([](LibraryStore &store) { store.writeBack(); });
    co_await edit;
}

// The path shared by the collection edits and the write-back: the edit runs on a worker,
// takeEdit() gets its outcome, and a new snapshot is shown before the task ends. The local pointer
// keeps the store alive across the waits.
QCoro::Task<> AppModel::editLibrary(LibraryEdit edit)
{
    const std::shared_ptr<LibraryStore> store = libraryStoreToEdit();
    auto editWork = offThread([store, edit] { edit(*store); });
    auto edited = co_await awaitFor(this, editWork);
    takeEdit(edited);
    auto refresh = refreshLibrary();
    co_await refresh;
}

// Takes the result of an edit, with null for success. Other LibraryError kinds leave the library
// available.
void AppModel::noteEdit(const std::exception_ptr &failure)
{
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const LibraryError &error) {
            if (error.is(LibraryError::Case::LibraryUnavailable))
                setLibraryUnavailable(error.kind());
        } catch (...) {
            failedWithCopyElsewhere(failure);
        }
    }
    noteLibraryWrite(failure);
}

void AppModel::noteLibraryWrite(const std::exception_ptr &failure)
{
    // A null failure gives false here, so a successful write withdraws an earlier offer.
    const bool offers = m_libraryStore && offersWriteBack(failure);
    if (std::exchange(m_offersLibraryWriteBack, offers) != offers)
        emit offersLibraryWriteBackChanged();
}

QCoro::Task<> AppModel::refreshLibrary()
{
    const std::shared_ptr<LibraryStore> store = m_libraryStore;
    if (!store)
        co_return;
    auto publish = publishLibrary(store);
    co_await publish;
}

QCoro::Task<> AppModel::publishLibrary(std::shared_ptr<LibraryStore> store)
{
    // Counted before the wait, so numbers follow the order in which reads were asked for.
    const std::uint64_t generation = ++m_libraryGeneration;
    auto snapshotWork = offThread([store, read = m_readLibrary] { return read(*store); });
    auto snapshot = co_await awaitFor(this, snapshotWork);
    LibrarySnapshot library = snapshot.take();
    // Only a snapshot older than the one on show is dropped. With reads 4 and 5 under way, 4 is
    // discarded if 5 was shown first; if 4 arrives first, both are shown in turn. publishHistory()
    // is stricter and shows the newest alone.
    if (generation < m_shownLibraryGeneration)
        co_return;
    m_shownLibraryGeneration = generation;
    setLibrary(std::move(library));
}

} // namespace stashwick
