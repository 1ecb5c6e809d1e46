// What the tray panel, the save sheet, their cards and the tray icon read of the one save
// attempt on show and ask of it: its state with the format, quality and transfer of a save,
// whether the terms are accepted (nothing is saved before they are), and the calls that
// start, save, cancel, retry and end an attempt or import a file. The application model is
// the one implementation.
//
// It is a link in the model's one chain of interfaces (LibraryModel, this, HistoryModel,
// AppModel) rather than a plain interface beside them: the windows connect to the attempt's
// signals, which only a QObject declares with their types checked, and a class has one
// QObject base. Standing below HistoryModel, it lets the tray's views see the library and the
// attempt without the history or any library edit (LibraryWrites, LibraryEditing), while the
// history list and the library window, which end and start attempts themselves, see all of
// them. The save sheet is handed the writes beside it.
#pragma once

#include "core/SourceLink.h"
#include "model/LibraryModel.h"
#include "model/SaveState.h"
#include "pipeline/SavePipeline.h"
#include "pipeline/TransferMeter.h"
#include "platform/Cancellation.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace stashwick {

class SaveAttemptModel : public LibraryModel {
    Q_OBJECT

public:
    using LibraryModel::LibraryModel;

    // Places a chosen local file into the given staging folder and returns the staged
    // file's path; runs on a worker thread and may throw.
    using StageOperation = std::function<QString(const QString &stagingFolder, const CancellationToken &token)>;

    virtual const SaveState &saveState() const = 0;
    // The attempt is on show: the save sheet, or the panel's attempt card, follows it.
    virtual bool isSaveSheetPresented() const = 0;
    virtual SavePipeline::Format format() const = 0;
    virtual void setFormat(SavePipeline::Format format) = 0;
    virtual std::optional<std::int64_t> quality() const = 0;
    // The byte count and rate of the running download; a new meter for every save.
    virtual std::shared_ptr<const TransferMeter> transfer() const = 0;

    virtual bool hasAgreedToTerms() const = 0;
    virtual void agreeToTerms() = 0;
    // Forgets the acceptance, so the terms show again until accepted anew; the services stay
    // started.
    virtual void withdrawAgreement() = 0;

    // The save sheet's paste button.
    virtual void submitClipboardText(const QString &text) = 0;
    // The save sheet's link field: resolves the text's link and stops at ready. Text without a
    // link is refused with `emptyMessage`, or by default as not a link.
    virtual void submit(const QString &text, const std::optional<QString> &emptyMessage = std::nullopt) = 0;
    virtual void beginEntering() = 0;
    // Saves a link straight through; false when the library is not open or a save is busy.
    virtual bool quickSave(const SourceLink &link) = 0;
    virtual void retry() = 0;
    virtual void cancelSave() = 0;
    // Ends the attempt on show (recording a ready one) unless it is busy.
    virtual void dismissSaveSheet() = 0;
    // Saves the ready attempt.
    virtual void save() = 0;
    // Imports a local file; false when refused.
    virtual bool importFile(StageOperation stage) = 0;

signals:
    void saveStateChanged();
    void isSaveSheetPresentedChanged();
    void formatChanged();
    void qualityChanged();
    void transferChanged();
    void hasAgreedToTermsChanged();
};

} // namespace stashwick
