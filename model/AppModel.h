// The application model: the one save attempt on show, the library and history the
// windows read, and the edits they ask for. The windows see it through the narrower
// interfaces it implements: the viewer and the library window's panes through LibraryModel
// and, for every edit, LibraryEditing; the tray's views through SaveAttemptModel, with the
// save sheet's writes through LibraryWrites; the history list and the library window through
// HistoryModel. Only the tests reach its library store (test::ModelStore). Lives on
// the GUI thread; the pipeline's stages and every store call run on worker threads, and an
// attempt's coroutine resumes here.
#pragma once

#include "core/HistoryEntry.h"
#include "core/HistoryStore.h"
#include "core/LibraryLease.h"
#include "core/LibrarySnapshot.h"
#include "core/SourceLink.h"
#include "model/HistoryModel.h"
#include "model/OffThread.h"
#include "model/SaveFolder.h"
#include "model/SaveState.h"
#include "pipeline/SavePipeline.h"
#include "pipeline/TransferMeter.h"
#include "platform/Cancellation.h"
#include "platform/PreferencesStore.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace stashwick {

class LibraryStore;
namespace test {
struct ModelStore;
}

class AppModel : public HistoryModel {
    Q_OBJECT
    Q_PROPERTY(bool isSaveSheetPresented READ isSaveSheetPresented WRITE setSaveSheetPresented NOTIFY
                   isSaveSheetPresentedChanged)
    Q_PROPERTY(bool hasAgreedToTerms READ hasAgreedToTerms NOTIFY hasAgreedToTermsChanged)
    Q_PROPERTY(bool wantsReview READ wantsReview NOTIFY wantsReviewChanged)

public:
    // Where the model keeps its files; absent values take the user's folders.
    struct Places {
        // The library folder (library file, media, staging, history).
        std::optional<QString> libraryRoot;
        // The folder shared with the share command, whose "Inbox" the model drains.
        std::optional<QString> inboxRoot;
    };

    // Puts text on the clipboard and returns the clipboard's new change count.
    using ClipboardWriter = std::function<std::int64_t(const QString &text)>;

    static inline const QString kTermsAcceptedKey = QStringLiteral("terms.acceptedAt");
    static inline const QString kHandledChangeKey = QStringLiteral("clipboard.handledChange");
    static inline const QString kQualityKey = QStringLiteral("save.quality");
    static inline const QString kReviewAskedKey = QStringLiteral("review.askedAfterSave");

    AppModel(SavePipeline::Operations pipeline, PreferencesStore &defaults, Places places = {},
             QObject *parent = nullptr);
    ~AppModel() override;

    // This copy's lease on the library folder, before the library loads: settled before the
    // library opens, and confirmed before every commit.
    void setLibraryLease(std::shared_ptr<LibraryLease> lease) { m_lease = std::move(lease); }

    // What the windows read; each has its change signal below or in the interfaces.
    const SaveState &saveState() const override { return m_saveState; }
    const LibrarySnapshot &library() const override { return m_library; }
    const QList<HistoryEntry> &history() const override { return m_history; }
    bool libraryUnavailable() const override { return m_libraryUnavailable; }
    std::optional<CopyElsewhere> copyElsewhere() const override { return m_copyElsewhere; }
    std::optional<LibraryError::Case> libraryProblem() const override { return m_libraryProblem; }
    bool isLibraryLoaded() const override { return m_isLibraryLoaded; }
    bool isWaitingForLibrary() const override { return m_isWaitingForLibrary; }
    bool offersLibraryWriteBack() const override { return m_offersLibraryWriteBack; }
    bool isSaveSheetPresented() const override { return m_isSaveSheetPresented; }
    void setSaveSheetPresented(bool presented);
    SavePipeline::Format format() const override { return m_format; }
    void setFormat(SavePipeline::Format format) override;
    std::optional<std::int64_t> quality() const override { return m_quality; }
    // The user's own choice among the offered qualities; remembered for later saves.
    void pickQuality(std::int64_t quality);
    std::shared_ptr<const TransferMeter> transfer() const override { return m_transfer; }
    bool hasAgreedToTerms() const override { return m_hasAgreedToTerms; }
    bool wantsReview() const { return m_wantsReview; }
    std::optional<LibraryFiles> libraryFiles() const override;
    // The folder whose "Inbox" is drained; none when the user has no data folder.
    const std::optional<QString> &inboxRoot() const { return m_inboxRoot; }

    // The save folder, connected once at start-up; the model does not own it.
    void setExporter(ItemExporter *exporter) { m_exporter = exporter; }
    // How a refresh takes the library from its store, on a worker thread; the store's own
    // snapshot unless a test holds one refresh back to finish refreshes out of order.
    using LibraryReader = std::function<LibrarySnapshot(LibraryStore &store)>;
    void setLibraryReader(LibraryReader reader) { m_readLibrary = std::move(reader); }
    void setClipboardWriter(ClipboardWriter writer) { m_clipboardWriter = std::move(writer); }

    // Start-up: opens the library and the history, then looks into the share inbox. Runs once.
    QCoro::Task<> loadLibrary();
    // Takes the oldest pending shared link when no attempt is on show or busy. The inbox is
    // read on a worker thread: the attempt starts once it has been read, unless another one
    // has been put on show meanwhile.
    void checkShareInbox();
    // Ends a finished attempt held for a look when the inbox holds a link other than its own.
    QCoro::Task<> giveWayToSharedLink();

    void agreeToTerms() override;
    void withdrawAgreement() override;
    // The clipboard change last handled; -1 when none is stored.
    std::int64_t handledClipboardChange() const;
    void setHandledClipboardChange(std::int64_t changeCount) override;

    // The attempt's calls, history and library edits, as their interfaces describe them.
    void submitClipboardText(const QString &text) override;
    void submit(const QString &text, const std::optional<QString> &emptyMessage = std::nullopt) override;
    void beginEntering() override;
    bool quickSave(const SourceLink &link) override;
    void retry() override;
    void cancelSave() override;
    void dismissSaveSheet() override;
    void save() override;
    bool importFile(StageOperation stage) override;
    void deleteHistory(const QSet<QUuid> &ids) override;
    void clearHistory() override;
    void saveAgain(const SourceLink &link) override;
    void copyLink(const WebUrl &url) override;
    void copyString(const QString &text) override;
    QStringList fileURLs(const SavedItem &item) const override;
    QCoro::Task<> deleteItems(QSet<QUuid> itemIDs) override;
    QCoro::Task<> createCollection(QString name, QSet<QUuid> itemIDs) override;
    QCoro::Task<> renameCollection(QUuid collectionID, QString name) override;
    QCoro::Task<> deleteCollection(QUuid collectionID) override;
    QCoro::Task<> addToCollection(QSet<QUuid> itemIDs, QUuid collectionID) override;
    QCoro::Task<> removeFromCollection(QSet<QUuid> itemIDs, QUuid collectionID) override;
    QCoro::Task<> saveTranscript(Transcript transcript, QUuid itemID) override;
    QCoro::Task<> writeLibraryBack() override;
    // Reads the library from its store and shows it.
    QCoro::Task<> refreshLibrary();

    // The quality the model picks for a prepared save: the remembered one or the nearest
    // below it, else the first offered; none for photo sets and sounds.
    std::optional<std::int64_t> preferredQuality(const SavePipeline::Prepared &prepared) const;

signals:
    void wantsReviewChanged();

private:
    // The tests seed and check the library beside the model; no window reaches the store.
    friend struct test::ModelStore;

    using HistoryChange = std::function<void(HistoryStore &store)>;
    using LibraryEdit = std::function<void(LibraryStore &store)>;

    // The open library, for an edit; throws NoLibraryOpen, saying why there is none yet or at all.
    std::shared_ptr<LibraryStore> libraryStoreToEdit() const;
    // Runs one store edit on a worker, takes its outcome and shows the library it left.
    QCoro::Task<> editLibrary(LibraryEdit edit);
    // Takes an edit's outcome; an edit that found the library folder gone marks the library
    // unavailable first, so that the windows stop showing items that are gone.
    template <typename Outcome> auto takeEdit(Outcome &outcome)
    {
        try {
            if constexpr (std::is_void_v<decltype(outcome.take())>) {
                outcome.take();
                noteEdit(nullptr);
            } else {
                auto result = outcome.take();
                noteEdit(nullptr);
                return result;
            }
        } catch (const LibraryError &) {
            noteEdit(std::current_exception());
            throw;
        } catch (const LibraryInUseElsewhere &) {
            noteEdit(std::current_exception());
            throw;
        }
    }
    // How an edit ended: nothing for a success, else the LibraryError (or LibraryInUseElsewhere)
    // it threw.
    void noteEdit(const std::exception_ptr &failure);

    // What one attempt's coroutine holds; it is current while its identifier is the model's.
    struct Run {
        QUuid id;
        CancellationToken token;
    };

    // What a save keeps from the moment it starts.
    struct SaveChoices {
        SavePipeline::Format format = SavePipeline::Format::Video;
        std::optional<std::int64_t> quality;
        std::optional<SourceLink> attempted;
        std::optional<QUuid> inboxEntryID;
    };

    Run resetRun();
    bool isCurrent(const Run &run) const { return run.id == m_run.id; }
    void start(const SourceLink &link, bool autoSave, std::optional<QUuid> inboxEntryID = std::nullopt);
    QCoro::Task<> resolve(SourceLink link, Run run, bool autoSave);
    QCoro::Task<> saveTask(SavePipeline::Prepared prepared, SaveChoices choices, std::shared_ptr<LibraryStore> store,
                           Run run, std::shared_ptr<TransferMeter> meter);
    // The three steps of a save. The existing-item check tells whether the save ended there:
    // with the item already in the library, with a failure or with the run superseded.
    QCoro::Task<bool> endedByExistingItem(SavePipeline::Prepared prepared, SaveChoices choices,
                                          std::shared_ptr<LibraryStore> store, Run run);
    // Nothing when the download failed; the failure is shown by then.
    QCoro::Task<std::optional<SavePipeline::Downloaded>> downloadForSave(SavePipeline::Prepared prepared,
                                                                         SaveChoices choices,
                                                                         std::shared_ptr<LibraryStore> store, Run run,
                                                                         std::shared_ptr<TransferMeter> meter);
    QCoro::Task<> commitSave(SavePipeline::Prepared prepared, SaveChoices choices, std::shared_ptr<LibraryStore> store,
                             Run run, SavePipeline::Downloaded result);
    void failSave(const std::exception_ptr &error, const SavePipeline::Prepared &prepared, const SaveChoices &choices,
                  const Run &run);
    QCoro::Task<> importTask(StageOperation stage, std::shared_ptr<LibraryStore> store, Run run);
    // Shows a newly committed item when its run is still current; tells whether it was.
    bool showNewItem(const SavedItem &item, const Run &run);
    void reportProgress(const Run &run, std::optional<double> fraction);
    void endAttempt();
    void considerReviewPrompt();
    void applyPreferredQuality(const SavePipeline::Prepared &prepared);
    void removeInboxEntry(std::optional<QUuid> id);
    bool canTakeInboxEntry() const;
    QCoro::Task<> takeOldestInboxEntry(QString root);
    void exportItem(const SavedItem &item);

    void writeHistory(HistoryChange change);
    // Records an ending of the attempt at `source`, which the user gave as `attempted`.
    void recordOutcome(const SourceLink &source, const std::optional<SourceLink> &attempted,
                       HistoryEntry::Outcome outcome, const std::optional<SavedItem> &item,
                       const std::optional<QString> &title, const std::optional<QString> &message);
    QCoro::Task<> publishHistory(QFuture<WorkOutcome<QList<HistoryEntry>>> entries, std::uint64_t generation);
    // Reads the library from the store and shows it, unless a later read is shown already.
    QCoro::Task<> publishLibrary(std::shared_ptr<LibraryStore> store);

    void setSaveState(SaveState::Storage state);
    void setLibrary(LibrarySnapshot library);
    void setHistory(QList<HistoryEntry> history);
    void setQuality(std::optional<std::int64_t> quality);

    const SavePipeline::Operations m_pipeline;
    PreferencesStore &m_defaults;
    const Places m_places;
    ItemExporter *m_exporter = nullptr;
    ClipboardWriter m_clipboardWriter;

    Run m_run;
    bool m_isDismissingSaveSheet = false;
    LibrarySnapshot m_library;
    QList<HistoryEntry> m_history;
    SaveState m_saveState;
    void setLibraryUnavailable(std::optional<LibraryError::Case> problem);
    // A save that failed because the library folder is gone is reported as that, not as the
    // download's or the import's own failure: the library is then marked unavailable.
    bool failedWithLibraryGone(const std::exception_ptr &error);
    // Marks the library unavailable once another copy holds it (LibraryInUseElsewhere).
    bool failedWithCopyElsewhere(const std::exception_ptr &error);
    std::optional<CopyElsewhere> m_copyElsewhere;
    std::shared_ptr<LibraryLease> m_lease;
    bool m_libraryUnavailable = false;
    std::optional<LibraryError::Case> m_libraryProblem;
    // Offers the write-back after a failure that allows it; ends the offer after a success.
    void noteLibraryWrite(const std::exception_ptr &failure);
    bool m_offersLibraryWriteBack = false;
    bool m_isLibraryLoaded = false;
    void setWaitingForLibrary(bool waiting, std::optional<CopyElsewhere> elsewhere = std::nullopt);
    bool m_isWaitingForLibrary = false;
    bool m_isSaveSheetPresented = false;
    SavePipeline::Format m_format = SavePipeline::Format::Video;
    std::optional<std::int64_t> m_quality;
    bool m_qualityWasPicked = false;
    std::shared_ptr<TransferMeter> m_transfer;
    std::shared_ptr<LibraryStore> m_libraryStore;
    std::shared_ptr<HistoryStore> m_historyStore;
    std::optional<SourceLink> m_attempt;
    std::optional<QString> m_root;
    std::optional<QString> m_inboxRoot;
    std::optional<QUuid> m_inboxEntryID;
    // The inbox is being read; another look was asked for while it was.
    bool m_isReadingInbox = false;
    bool m_inboxAskedAgain = false;
    bool m_hasAgreedToTerms = false;
    bool m_wantsReview = false;
    bool m_savedNewItem = false;
    bool m_loadStarted = false;
    // Stops a library load that is still reading when the model goes (the program quits).
    CancellationToken m_loadCancellation;
    std::uint64_t m_historyGeneration = 0;
    LibraryReader m_readLibrary;
    // Library reads are numbered as they start: one that finishes late never replaces the
    // library of a read that started after it, which saw every edit that it saw.
    std::uint64_t m_libraryGeneration = 0;
    std::uint64_t m_shownLibraryGeneration = 0;
    // History changes run one at a time, in the order they were queued.
    QThreadPool m_historyQueue;
};

} // namespace stashwick
