// The "Save from a link" sheet: the model's one save attempt, shown state by state with the
// actions that fit it (entering a link or choosing a file, the preview with its format
// choice, saving, cancelling, trying again, showing the saved file, adding it to a
// collection). Every action is one call on the model or the save folder; what it shows
// follows the model, so a save the tray started shows here unchanged.
//
// The sheet never closes by itself: "Close"/"Done" and Escape close it, and whoever presents
// it decides what closing does to the attempt. Each showing first aligns the model with it.
// The library window presents it while Presentation::isLinkSheetPresented holds (bindDialog
// does both directions); "Add File…" elsewhere goes through chooseFileToImport().
#pragma once

#include "menubar/AttemptDisplay.h"
#include "menubar/SheetRules.h"
#include "menubar/TapSound.h"
#include "menubar/TibbitStage.h"
#include "model/LibraryWrites.h"
#include "model/SaveAttemptModel.h"
#include "model/SaveFolder.h"
#include "platform/Clipboard.h"
#include "platform/FileChooser.h"
#include "platform/Random.h"
#include "platform/ResourceLocator.h"
#include "platform/Scheduler.h"
#include "platform/SystemSound.h"
#include "views/OptionalState.h"
#include "views/PreviewCover.h"

#include <QDialog>
#include <QSet>
#include <QUuid>

class QButtonGroup;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace stashwick {

class CollectionMenu;
class CollectionNameAlert;
class LinkEntry;
class Preview;
class ProgressBar;

class AddLinkSheet : public QDialog {
    Q_OBJECT

public:
    struct Services {
        SaveAttemptModel &model;
        // The same model's writes, for "Add to Collection" and the library error alert: the
        // one view in the tray that writes to the library.
        LibraryWrites &writes;
        SaveFolder &saveFolder;
        Clipboard &clipboard;
        FileChooser &chooser;
        Scheduler &scheduler;
        Random &random;
        SystemSound &sound;
        // Where the mascot's sheets and tap sound are.
        ResourceLocator resources;
        // The desktop's reduce-motion choice; motion stays on when unset.
        std::function<bool()> reducesMotion;
        // Fetches a prepared save's cover image on a worker.
        PreviewCover::Preview coverImage;
    };

    AddLinkSheet(Services services, QWidget *parent = nullptr);
    ~AddLinkSheet() override;

    OptionalState<QSet<QUuid>> &naming() { return m_naming; }
    OptionalState<QString> &errorMessage() { return m_errorMessage; }
    const std::optional<double> &walkStart() const { return m_walkStart.value(); }
    CollectionNameAlert &newCollectionAlert() { return *m_newCollectionAlert; }
    // The mascot's stage of the current state; null where the state shows none.
    TibbitStage *stage() const { return m_tibbit; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void paintSurface();
    void buildStack();
    void buildContent();
    void buildAlerts();
    void followModel();
    QWidget *buildFormatPicker();
    QWidget *buildSaveRow();
    QLabel *buildFailedMessage();
    QWidget *buildSavingRow();
    QWidget *buildSavedButtons();
    QPushButton *buildTryAgain();
    void alignModel();
    void follow();
    void showState(const SaveState &state);
    void showReady(const SavePipeline::Prepared &prepared);
    void showSaving(const AttemptDisplay &shown);
    void showSaved(const SavedItem &item);
    void showStage(const SaveState &state);
    void refreshFormat();
    void refreshRevealEnabled();
    void revealSavedItem();

    Services m_services;
    OptionalState<QSet<QUuid>> m_naming;
    OptionalState<QString> m_errorMessage;
    WalkStart m_walkStart;
    TapSound m_tapSound;

    QVBoxLayout *m_content = nullptr;
    QLabel *m_title = nullptr;
    LinkEntry *m_linkEntry = nullptr;
    Preview *m_preview = nullptr;
    QWidget *m_formatPicker = nullptr;
    QButtonGroup *m_formats = nullptr;
    QWidget *m_saveRow = nullptr;
    QPushButton *m_save = nullptr;
    QLabel *m_alreadySaved = nullptr;
    QWidget *m_savedRow = nullptr;
    // The item the saved row was made for.
    std::optional<SavedItem> m_savedItem;
    QLabel *m_failedMessage = nullptr;
    QWidget *m_stage = nullptr;
    TibbitStage *m_tibbit = nullptr;
    ProgressBar *m_progress = nullptr;
    QWidget *m_savingRow = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_cancel = nullptr;
    QWidget *m_savedButtons = nullptr;
    QPushButton *m_reveal = nullptr;
    CollectionMenu *m_collectionMenu = nullptr;
    QPushButton *m_tryAgain = nullptr;
    QPushButton *m_close = nullptr;
    CollectionNameAlert *m_newCollectionAlert = nullptr;
};

} // namespace stashwick
